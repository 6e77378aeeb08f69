// zarn-clock-sound: a silent Sound timed by the steady clock.
#include "zarn-clock-sound.h"

namespace zarn
{

// Keeps a playback position without audio data: while playing, the position is the steady clock
// minus startedAt, and otherwise it is heldSeconds, with play, pause and seek converting between
// the two.
bool ClockSound::LoadFile(const char*) { return true; }
bool ClockSound::LoadBuffer(const u8*, size_t) { return true; }
void ClockSound::UnloadData() {}

void ClockSound::Play(float, float)
{
    // As a source does: resume when paused, else start from the beginning.
    if (status != SoundPaused)
        heldSeconds = 0.0f;
    // Backdating the start makes the position continue: with 2.5 s held, startedAt lies 2.5 s in
    // the past and the next reading begins at 2.5.
    startedAt = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(heldSeconds));
    status = SoundPlaying;
}

void ClockSound::SetPaused(bool paused)
{
    if (paused && status == SoundPlaying)
    {
        // Read before status changes, since GetElapsedSeconds returns the old heldSeconds once the
        // sound is not playing.
        heldSeconds = GetElapsedSeconds();
        status = SoundPaused;
    }
    else if (!paused && status == SoundPaused)
    {
        Play(1.0f, 100.0f);
    }
}

void ClockSound::SetLooping(bool loop) { looping = loop; }

void ClockSound::Stop()
{
    heldSeconds = 0.0f;
    status = SoundStopped;
}

float ClockSound::GetElapsedSeconds()
{
    if (status != SoundPlaying)
        return heldSeconds;
    return std::chrono::duration<float>(Clock::now() - startedAt).count();
}

void ClockSound::SetElapsedSeconds(float seconds)
{
    heldSeconds = seconds < 0.0f ? 0.0f : seconds;
    if (status == SoundPlaying)
        startedAt = Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(heldSeconds));
}

SoundStatus ClockSound::GetStatus() { return status; }
void ClockSound::UpdatePlay() {}

} // namespace zarn
