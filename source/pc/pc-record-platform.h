// pc-record-platform: the platform that records a program to a file.
//
// Chosen in place of the window platform when ZARN_RECORD names an output.
// It steps the program on a virtual clock (one update and one draw per
// frame, exactly 1/fps apart, never waiting for the wall clock), draws off
// screen at ZARN_RECORD_SIZE with the window's letterboxing, mixes exactly
// one frame of sound after each frame on OpenAL's loopback device, and
// hands both to the encoder, which works on its own thread. It lives in
// the recorder module and reaches the program's own state only through the
// host record (pc-record-module). Depends on the platform core (its own
// copy, fed from the host record), pc-record-settings, pc-record-surface,
// pc-record-audio, pc-record-encoder, pc-record-pipeline and zarn-letterbox.
#pragma once

#include <string>

#include "cross/zarn-platform-core.h"
#include "pc-record-module.h"
#include "pc-record-audio.h"
#include "pc-record-encoder.h"
#include "pc-record-pipeline.h"
#include "pc-record-settings.h"
#include "pc-record-surface.h"

namespace zarn
{

class PlatformRecordPC : public PlatformCore
{
public:
    explicit PlatformRecordPC(const RecordHostPC& hostRecord);

    RecordHostPC host;
    RecordSettingsPC settings;
    RecordSurfacePC surface;
    RecordAudioPC audio;
    RecordEncoderPC encoder;
    RecordPipelinePC pipeline;    // after the encoder: stopped before it goes
    long long frame = 0;          // frames finished so far; the one being made has this number

    void DoProgramExit() override;
    // The virtual clock: frame / fps, whatever the wall clock says.
    float GetElapsedSeconds() override;
    float GetDeltaTime() override;
    // Stops encoding and removes what was written.
    void Abandon();

protected:
    void CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                    const PlatformCallback& drawCallback) override;
    void OpenDevices(u32 flags) override;
    void RunLoop() override;

private:
    double startedAt = 0.0;       // wall clock when the first frame began
    double lastProgressAt = -1.0;
    bool progressOnOneLine = false;   // redrawn in place on a terminal

    void Fail(const std::string& message);
    void RequireCallback(const PlatformCallback& callback, bool& ignoreFlag, const char* message);
    void CloseDevices();
    void SetLetterboxViewport();
    bool StepFrame(std::string& error);
    bool SongHasEnded();
    void ShowProgress(bool force);
    [[noreturn]] void FinishAndExit(int status, const char* reason);
};

} // namespace zarn
