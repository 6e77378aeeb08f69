// zarn-clock-sound: a Sound that plays nothing and keeps time.
//
// Its position is the time since Play, paused and moved like a song's, so a
// program's rows still advance when its song could not be loaded or there
// is no audio device. Depends on zarn-sound and the standard clock.
#pragma once

#include <chrono>

#include "zarn-sound.h"

namespace zarn
{

class ClockSound : public Sound
{
public:
    bool LoadFile(const char* path) override;
    bool LoadBuffer(const u8* data, size_t size) override;
    void UnloadData() override;
    void Play(float a, float b) override;
    void SetPaused(bool paused) override;
    void SetLooping(bool looping) override;
    void Stop() override;
    float GetElapsedSeconds() override;
    void SetElapsedSeconds(float seconds) override;
    SoundStatus GetStatus() override;
    void UpdatePlay() override;

private:
    typedef std::chrono::steady_clock Clock;
    SoundStatus status = SoundInitial;
    Clock::time_point startedAt;   // when position 0 was, while playing
    float heldSeconds = 0.0f;      // the position while not playing
};

} // namespace zarn
