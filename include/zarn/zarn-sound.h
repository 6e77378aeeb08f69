// zarn-sound: Sound, the abstract player behind effects and music.
//
// Effects and songs both derive from it, so the track driver and the
// application can start, stop, pause, loop and move the position without
// caring which kind they have. All of them expect the platform's OpenAL
// context to be the current one.
#pragma once

#include <cstddef>

#include "zarn-types.h"

namespace zarn
{

enum SoundStatus
{
    SoundStopped = 0,
    SoundPlaying = 1,
    SoundPaused = 2,
    SoundInitial = 3
};

class Sound
{
public:
    bool looping = false;

    // The order of these operations is part of the interface.
    virtual bool LoadFile(const char* path) = 0;
    virtual bool LoadBuffer(const u8* data, size_t size) = 0;
    virtual void UnloadData() = 0;
    virtual void Play(float a, float b) = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual bool GetLooping() { return looping; }
    virtual void Stop() = 0;
    virtual float GetElapsedSeconds() = 0;
    virtual void SetElapsedSeconds(float seconds) = 0;
    virtual SoundStatus GetStatus() = 0;
    virtual void UpdatePlay() = 0;
    virtual ~Sound() {}
    // True once the sound has stopped, or when it plays once and less than
    // the given seconds of it remain. A recording ends with its song by
    // this, a frame early rather than one past the last sample. Added after
    // the others so every existing Sound keeps its layout.
    virtual bool EndsWithin(float seconds)
    {
        (void)seconds;
        return GetStatus() == SoundStopped;
    }
};

} // namespace zarn
