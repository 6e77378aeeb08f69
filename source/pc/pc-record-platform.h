// pc-record-platform: the platform that records a program to a file.
//
// Chosen in place of the window platform when ZARN_RECORD names an output.
// It steps the program on a virtual clock (one update and one draw per
// frame, exactly 1/fps apart, never waiting for the wall clock), draws off
// screen at ZARN_RECORD_SIZE with the window's letterboxing, mixes exactly
// one frame of sound after each frame on OpenAL's loopback device, and
// hands both to the encoder, which works on its own thread. Depends on
// pc-platform, pc-record-settings, pc-record-surface, pc-record-audio,
// pc-record-encoder, pc-record-pipeline and the sync driver (to notice the
// end of the song that drives it).
#pragma once

#include "pc-platform.h"
#include "pc-record-audio.h"
#include "pc-record-encoder.h"
#include "pc-record-pipeline.h"
#include "pc-record-settings.h"
#include "pc-record-surface.h"

namespace zarn
{

class PlatformRecordPC : public PlatformPC
{
public:
    RecordSettingsPC settings;
    RecordSurfacePC surface;
    RecordAudioPC audio;
    RecordEncoderPC encoder;
    RecordPipelinePC pipeline;    // after the encoder: stopped before it goes
    long long frame = 0;          // frames finished so far; the one being made has this number

    void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                    PlatformCallback drawCallback, u32 flags) override;
    void DoProgramExit() override;
    float GetElapsedSeconds() override;
    float GetDeltaTime() override;
    // Stops encoding and removes what was written.
    void Abandon();

private:
    double startedAt = 0.0;       // wall clock when the first frame began
    double lastProgressAt = -1.0;

    void Fail(const std::string& message);
    void CloseDevices();
    void SetLetterboxViewport();
    void Run();
    bool StepFrame(std::string& error);
    bool SongHasEnded();
    void ShowProgress(bool force);
    [[noreturn]] void FinishAndExit(int status, const char* reason);
};

// True when the environment asks for a recording.
bool RecordingRequested();

} // namespace zarn
