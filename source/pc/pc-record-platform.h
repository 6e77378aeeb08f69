// pc-record-platform: the platform that records a program to a file.
//
// Chosen in place of the window platform when ZARN_RECORD names an output.
// It steps the program on a virtual clock (one update and one draw per
// frame, exactly 1/fps apart, never waiting for the wall clock), draws off
// screen at ZARN_RECORD_SIZE with the window's letterboxing, mixes exactly
// one frame of sound after each frame on OpenAL's loopback device, and
// hands both to the encoder, which works on its own thread. It lives in
// the recorder module and reaches the program's own state only through the
// host record (pc-record-module). Depends on pc-record-settings,
// pc-record-surface, pc-record-audio, pc-record-encoder, pc-record-pipeline
// and pc-letterbox.
#pragma once

#include <string>

#include "pc-record-module.h"
#include "pc-record-audio.h"
#include "pc-record-encoder.h"
#include "pc-record-pipeline.h"
#include "pc-record-settings.h"
#include "pc-record-surface.h"

namespace zarn
{

class PlatformRecordPC : public Platform
{
public:
    explicit PlatformRecordPC(const RecordHostPC& hostRecord) : host(hostRecord) {}

    RecordHostPC host;
    RecordSettingsPC settings;
    RecordSurfacePC surface;
    RecordAudioPC audio;
    RecordEncoderPC encoder;
    RecordPipelinePC pipeline;    // after the encoder: stopped before it goes
    long long frame = 0;          // frames finished so far; the one being made has this number

    void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                    PlatformCallback drawCallback, u32 flags) override;
    WiiController& GetController(int channel) override;
    void DoProgramExit() override;
    float GetElapsedSeconds() override;
    float GetDeltaTime() override;
    // Stops encoding and removes what was written.
    void Abandon();

private:
    double startedAt = 0.0;       // wall clock when the first frame began
    double lastProgressAt = -1.0;
    bool progressOnOneLine = false;   // redrawn in place on a terminal

    void Fail(const std::string& message);
    void RequireCallback(const PlatformCallback& callback, bool& ignoreFlag, const char* message);
    void CloseDevices();
    void SetLetterboxViewport();
    void Run();
    bool StepFrame(std::string& error);
    bool SongHasEnded();
    void ShowProgress(bool force);
    [[noreturn]] void FinishAndExit(int status, const char* reason);
};

} // namespace zarn
