// A Sound that plays nothing: its position is the time since Play, so the
// card's rows still advance when the song could not be loaded or there is
// no audio device.
#pragma once

#include <chrono>

#include "zarn-sound.h"

class ClockSound : public zarn::Sound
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
    zarn::SoundStatus GetStatus() override;
    void UpdatePlay() override;

private:
    typedef std::chrono::steady_clock Clock;
    zarn::SoundStatus status = zarn::SoundInitial;
    Clock::time_point startedAt;   // when position 0 was, while playing
    float heldSeconds = 0.0f;      // the position while not playing
};
