// The recording platform: virtual clock, off-screen drawing, loopback
// sound, and the encoder, frame by frame.
#include "pc-record-platform.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cross/zarn-letterbox.h"

namespace zarn
{

namespace
{

// Frames that may wait for the encoder while the next one is drawn: enough
// to even out frames that cost more, few enough to keep memory small.
const int kPipelineDepth = 3;

// The signal that asked the recording to stop, or 0.
volatile sig_atomic_t interrupted = 0;
// The temporary file to remove if the program dies; a fixed buffer so the
// crash handler needs no allocation.
char partialFile[4096] = {0};
PlatformRecordPC* recording = nullptr;
bool recordingClosed = false;

double WallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void OnInterrupt(int signal) { interrupted = signal; }

void OnCrash(int signal)
{
    if (partialFile[0] != '\0')
        unlink(partialFile);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// A program that leaves through exit() without DoProgramExit did not
// finish its recording: what was written is removed, not renamed.
void AbandonAtExit()
{
    if (recording != nullptr && !recordingClosed)
        recording->Abandon();
}

// Installed before the temporary output exists, so a stop asked for while
// it is being made still finishes it.
void InstallHandlers()
{
    // Ctrl-C, and a polite kill or shutdown, finish the file alike.
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    for (int crash : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(crash, OnCrash);
    std::atexit(AbandonAtExit);
}

void RememberPartialFile(const std::string& partial)
{
    if (partial.size() < sizeof partialFile)
        std::memcpy(partialFile, partial.c_str(), partial.size() + 1);
}

// Seconds between progress lines written to a log rather than a terminal.
const double kLoggedProgressSeconds = 5.0;

} // namespace

void PlatformRecordPC::Fail(const std::string& message)
{
    // The progress bar has no line end of its own.
    if (progressOnOneLine && lastProgressAt >= 0.0)
        fprintf(stderr, "\n");
    fprintf(stderr, "zarn record: %s\n", message.c_str());
    Abandon();
    recordingClosed = true;
    // Closed here too, so OpenAL has no open device to complain about at exit.
    CloseDevices();
    exit(1);
}

PlatformRecordPC::PlatformRecordPC(const RecordHostPC& hostRecord)
    : PlatformCore(PlatformInput{hostRecord.controller, hostRecord.clearInputs, hostRecord.startInputFrame}),
      host(hostRecord)
{
}

void PlatformRecordPC::CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                                  const PlatformCallback& drawCallback)
{
    std::string error;
    if (!ParseRecordSettings([](const char* name) { return std::getenv(name); }, settings, error) ||
        !CheckRecordOutputPlace(settings, error))
        Fail(error);

    static bool ignoreInit = false, ignoreUpdate = false, ignoreDraw = false;
    RequireCallback(initCallback, ignoreInit, "Need to provide init callback before system init on PC");
    RequireCallback(updateCallback, ignoreUpdate, "Need to provide update callback before system init on PC");
    RequireCallback(drawCallback, ignoreDraw, "Need to provide draw callback before system init on PC");
}

void PlatformRecordPC::OpenDevices(u32 flags)
{
    (void)flags;  // neither full screen nor pausing for a click means anything here
    std::string error;
    InstallHandlers();
    if (!audio.Open(RecordSettingsPC::kSampleRate, error))
        Fail(error);
    if (!surface.Open(settings.width, settings.height, error))
        Fail(error);
    if (!encoder.Open(settings, surface.bgra, error))
        Fail(error);
    pipeline.Start(encoder, kPipelineDepth, settings.HasVideo(), settings.audio);
    recording = this;
    if (settings.kind != RecordFrames)
        RememberPartialFile(encoder.PartialPath());

    if (settings.seconds > 0.0)
        fprintf(stderr, "Recording %s: %dx%d at %d fps, %g s\n", settings.output.c_str(), settings.width,
                settings.height, settings.fps, settings.seconds);
    else
        fprintf(stderr, "Recording %s: %dx%d at %d fps, until the program or its song ends (Ctrl-C stops it)\n",
                settings.output.c_str(), settings.width, settings.height, settings.fps);

    progressOnOneLine = isatty(STDERR_FILENO) == 1;
    SetLetterboxViewport();
}

void PlatformRecordPC::SetLetterboxViewport()
{
    zarn::SetLetterboxViewport(settings.width, settings.height, windowWidth, windowHeight);
}

void PlatformRecordPC::RunLoop()
{
    // The window platform's first reshape replaces whatever viewport init set.
    SetLetterboxViewport();
    fflush(stdout);
    const long long total = settings.TotalFrames();
    startedAt = WallSeconds();
    std::string error;
    while (true)
    {
        if (interrupted)
            FinishAndExit(128 + interrupted, interrupted == SIGTERM ? "terminated" : "interrupted");
        if (total >= 0 ? frame >= total : SongHasEnded())
            FinishAndExit(0, nullptr);
        if (!StepFrame(error))
            Fail(error);
        ShowProgress(false);
    }
}

bool PlatformRecordPC::StepFrame(std::string& error)
{
    UpdateFrame();
    DrawFrame();
    glFlush();
    RecordPipelinePC::Slot* slot = pipeline.Acquire(error);
    if (slot == nullptr)
        return false;
    if (settings.HasVideo())
        surface.ReadPixels(slot->picture);

    // Exactly this frame's share of sound, so the music's clock (and every
    // row it drives) is where the next frame's time says.
    const long long samples = RecordSamplesAfter(frame + 1, settings.fps) - RecordSamplesAfter(frame, settings.fps);
    slot->sound.resize((size_t)samples * 2);
    audio.Render(slot->sound.data(), (int)samples);
    pipeline.Submit(slot);
    ++frame;
    return true;
}

bool PlatformRecordPC::SongHasEnded()
{
    // A demo is as long as the song its sync tracks follow: once that song
    // has stopped, its rows would start again from 0. Less than half a
    // frame of it left counts as stopped, or the recording would run one
    // frame past the song.
    if (frame == 0)
        return false;
    Sound* song = host.drivingSong();
    return song != nullptr && song->EndsWithin(0.5f / (float)settings.fps);
}

void PlatformRecordPC::ShowProgress(bool force)
{
    const double now = WallSeconds();
    if (!force && now - lastProgressAt < (progressOnOneLine ? 0.25 : kLoggedProgressSeconds))
        return;
    lastProgressAt = now;
    const double done = (double)frame / settings.fps;
    const double wall = now - startedAt;
    const double speed = wall > 0.0 ? done / wall : 0.0;
    // A terminal shows one line redrawn in place; a log gets whole lines.
    const char* lead = progressOnOneLine ? "\r" : "";
    const char* end = progressOnOneLine ? "" : "\n";
    const long long total = settings.TotalFrames();
    if (total > 0)
    {
        const int width = 30;
        const int filled = (int)(width * frame / total);
        char bar[width + 1];
        for (int i = 0; i < width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[width] = '\0';
        fprintf(stderr, "%s[%s] %7.2f / %.2f s  %5.2fx real time%s", lead, bar, done,
                (double)total / settings.fps, speed, end);
    }
    else
    {
        fprintf(stderr, "%s%7.2f s  %5.2fx real time%s", lead, done, speed, end);
    }
    fflush(stderr);
}

void PlatformRecordPC::FinishAndExit(int status, const char* reason)
{
    ShowProgress(true);
    if (progressOnOneLine)
        fprintf(stderr, "\n");
    if (reason != nullptr)
        fprintf(stderr, "Recording %s: finishing %s with the %lld frames recorded so far\n", reason,
                settings.FinalPath().c_str(), frame);
    std::string error;
    const bool encoded = pipeline.Finish(error);
    if (!encoded)
        encoder.Abandon();
    const bool finished = encoded && encoder.Finish(error);
    recordingClosed = true;
    partialFile[0] = '\0';
    CloseDevices();
    if (!finished)
    {
        fprintf(stderr, "zarn record: %s\n", error.c_str());
        exit(1);
    }
    fprintf(stderr, "Recorded %lld frames, %.3f s, to %s, %lld bytes\n", frame, (double)frame / settings.fps,
            settings.FinalPath().c_str(), encoder.FinishedSize());
    fflush(stdout);
    exit(status);
}

void PlatformRecordPC::CloseDevices()
{
    audio.Close();
    surface.Close();
}

void PlatformRecordPC::DoProgramExit()
{
    printf("DoProgramExit\n");
    fflush(stdout);
    FinishAndExit(0, nullptr);
}

void PlatformRecordPC::Abandon()
{
    pipeline.Stop();
    encoder.Abandon();
}

void PlatformRecordPC::RequireCallback(const PlatformCallback& callback, bool& ignoreFlag, const char* message)
{
    if (!callback && !ignoreFlag)
        host.assertFailed(__FILE__, __LINE__, ignoreFlag, message);
}

float PlatformRecordPC::GetElapsedSeconds() { return (float)((double)frame / settings.fps); }

float PlatformRecordPC::GetDeltaTime() { return (float)(1.0 / settings.fps); }

} // namespace zarn

extern "C" __attribute__((visibility("default"))) zarn::Platform* zarn_record_create_platform(
    const zarn::RecordHostPC* host)
{
    if (host == nullptr || host->version != zarn::kRecordModuleVersion)
        return nullptr;
    return new zarn::PlatformRecordPC(*host);
}
