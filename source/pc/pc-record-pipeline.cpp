// The encoding thread of a recording and the slots it shares with drawing.
#include "pc-record-pipeline.h"

#include <csignal>
#include <pthread.h>

namespace zarn
{

// A std::thread destroyed while still joinable ends the program, so the worker is joined here.
// Stop drops queued frames; a caller that wants them encoded calls Finish first.
RecordPipelinePC::~RecordPipelinePC() { Stop(); }

// depth must be at least 1, or Acquire would wait forever for a slot. target is kept by pointer
// and must outlive the worker.
void RecordPipelinePC::Start(RecordEncoderPC& target, int depth, bool withVideo, bool withAudio)
{
    // With any earlier worker joined, the fields below can be reset without the lock.
    Stop();
    encoder = &target;
    video = withVideo;
    audio = withAudio;
    closing = false;
    failed = false;
    failure.clear();
    slots.clear();
    freeSlots.clear();
    queued.clear();
    for (int i = 0; i < depth; ++i)
    {
        slots.emplace_back(new Slot());
        freeSlots.push_back(slots.back().get());
    }
    // Ctrl-C and SIGTERM belong to the drawing thread, which finishes the
    // file; the new thread starts with them blocked so it is never the one
    // interrupted.
    sigset_t interrupt, previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigaddset(&interrupt, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    worker = std::thread(&RecordPipelinePC::Work, this);
    // The worker inherited the mask at its creation, so restoring the caller's mask leaves the
    // signals blocked there.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

RecordPipelinePC::Slot* RecordPipelinePC::Acquire(std::string& error)
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return failed || !freeSlots.empty(); });
    if (failed)
    {
        error = failure;
        return nullptr;
    }
    Slot* slot = freeSlots.front();
    freeSlots.pop_front();
    return slot;
}

// Between Acquire and Submit the slot is in neither list, so the caller fills it without the lock.
void RecordPipelinePC::Submit(Slot* slot)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        queued.push_back(slot);
    }
    changed.notify_all();
}

// closing does not cut the queue short: Work returns only once queued is empty. With no worker
// running there is nothing to report and the result is true.
bool RecordPipelinePC::Finish(std::string& error)
{
    if (!worker.joinable())
        return true;
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
    }
    changed.notify_all();
    worker.join();
    if (failed)
        error = failure;
    return !failed;
}

// Emptying the queue makes Work return at its next check; a frame already being encoded is still
// completed before the join.
void RecordPipelinePC::Stop()
{
    if (!worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(lock);
        closing = true;
        while (!queued.empty())
        {
            freeSlots.push_back(queued.front());
            queued.pop_front();
        }
    }
    changed.notify_all();
    worker.join();
}

void RecordPipelinePC::Work()
{
    while (true)
    {
        Slot* slot = nullptr;
        bool skip = false;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [this] { return closing || !queued.empty(); });
            // The wait ends on closing or a queued slot, so an empty queue here means closing.
            if (queued.empty())
                return;
            slot = queued.front();
            queued.pop_front();
            skip = failed;
        }
        // After a failure the rest is only handed back: the recording is lost.
        std::string error;
        // Encoding runs outside the lock, so drawing can acquire and submit meanwhile.
        const bool ok = skip || Encode(*slot, error);
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!ok && !failed)
            {
                failed = true;
                failure = error;
            }
            freeSlots.push_back(slot);
        }
        changed.notify_all();
    }
}

bool RecordPipelinePC::Encode(Slot& slot, std::string& error)
{
    if (video && !encoder->AddVideoFrame(slot.picture.data(), error))
        return false;
    // Stereo is interleaved, so 1600 shorts are 800 sound frames.
    return !audio || encoder->AddAudio(slot.sound.data(), (int)(slot.sound.size() / 2), error);
}

} // namespace zarn
