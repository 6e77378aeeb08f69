// pc-record-pipeline: hands a recording's frames to the encoder on a thread
// of its own, so the program draws the next frame while this one is
// converted, encoded and written.
//
// A few slots (picture plus that frame's sound) go round between the
// drawing thread, which fills them, and the encoding thread, which empties
// them in the order they were handed over. Their buffers are reused, so
// memory does not grow with the recording. Depends on pc-record-encoder.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pc-record-encoder.h"

namespace zarn
{

class RecordPipelinePC
{
public:
    // One frame on its way: the picture as read back, and its sound.
    struct Slot
    {
        std::vector<unsigned char> picture;
        std::vector<short> sound;
    };

    ~RecordPipelinePC();

    // Starts the encoding thread with depth slots. Pictures go to the encoder
    // when withVideo is set, sound when withAudio is.
    void Start(RecordEncoderPC& encoder, int depth, bool withVideo, bool withAudio);
    // A free slot to fill, waiting for one if all are queued. Null, with the
    // encoder's message, once encoding has failed.
    Slot* Acquire(std::string& error);
    // Queues a slot from Acquire for encoding.
    void Submit(Slot* slot);
    // Encodes everything queued and stops the thread; false with the first
    // failure's message if any frame could not be encoded.
    bool Finish(std::string& error);
    // Stops the thread, dropping what is still queued (the recording is
    // being abandoned).
    void Stop();

private:
    RecordEncoderPC* encoder = nullptr;
    bool video = false;
    bool audio = false;
    std::vector<std::unique_ptr<Slot>> slots;
    std::deque<Slot*> freeSlots;
    std::deque<Slot*> queued;
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;
    bool closing = false;
    bool failed = false;
    std::string failure;

    void Work();
    bool Encode(Slot& slot, std::string& error);
};

} // namespace zarn
