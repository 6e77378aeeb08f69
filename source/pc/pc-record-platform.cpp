// The recording platform: virtual clock, off-screen drawing, loopback
// sound, and the encoder, frame by frame.
#include "pc-record-platform.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "pc-input.h"
#include "pc-letterbox.h"
#include "pc-music.h"
#include "rocket/zarn-rocket.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

PlatformCallback initCall;
PlatformCallback updateCall;
PlatformCallback drawCall;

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

void Invoke(const PlatformCallback& callback)
{
    if (callback)
        callback();
}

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

} // namespace

bool RecordingRequested()
{
    const char* output = std::getenv("ZARN_RECORD");
    return output != nullptr && *output != '\0';
}

void PlatformRecordPC::Fail(const std::string& message)
{
    // The progress bar has no line end of its own.
    if (lastProgressAt >= 0.0)
        fprintf(stderr, "\n");
    fprintf(stderr, "zarn record: %s\n", message.c_str());
    Abandon();
    recordingClosed = true;
    // Closed here too, so OpenAL has no open device to complain about at exit.
    CloseDevices();
    exit(1);
}

void PlatformRecordPC::InitSystem(ScreenAspect aspect, PlatformCallback initCallback,
                                  PlatformCallback updateCallback, PlatformCallback drawCallback, u32 flags)
{
    (void)flags;  // neither full screen nor pausing for a click means anything here
    std::string error;
    if (!ParseRecordSettings([](const char* name) { return std::getenv(name); }, settings, error) ||
        !CheckRecordOutputPlace(settings, error))
        Fail(error);

    ZARN_ASSERT(static_cast<bool>(initCallback), "Need to provide init callback before system init on PC");
    ZARN_ASSERT(static_cast<bool>(updateCallback), "Need to provide update callback before system init on PC");
    ZARN_ASSERT(static_cast<bool>(drawCallback), "Need to provide draw callback before system init on PC");
    initCall = initCallback;
    updateCall = updateCallback;
    drawCall = drawCallback;

    screenWidth = 640;
    screenHeight = 480;
    aspectRatio = aspect == Screen4x3 ? 4.0f / 3.0f : 16.0f / 9.0f;

    InstallHandlers();
    if (!audio.Open(RecordSettingsPC::kSampleRate, error))
        Fail(error);
    audioDevice = audio.device;
    audioContext = audio.context;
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

    glutController.ZeroAllInputs();
    glutController.StartFrame();
    SetLetterboxViewport();
    Invoke(initCall);
    // The window platform's first reshape replaces whatever viewport init set.
    SetLetterboxViewport();
    fflush(stdout);
    Run();
}

void PlatformRecordPC::SetLetterboxViewport()
{
    zarn::SetLetterboxViewport(settings.width, settings.height, aspectRatio > 1.5f ? 854 : 640, 480);
}

void PlatformRecordPC::Run()
{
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
    Invoke(updateCall);
    glutController.StartFrame();

    Invoke(drawCall);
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
    // has stopped, its rows would start again from 0.
    if (frame == 0)
        return false;
    RocketSync& sync = RocketSync::GetSingleton();
    if (sync.syncState != SyncPlay || sync.music == nullptr)
        return false;
    if (sync.music->GetStatus() == SoundStopped)
        return true;
    // OpenAL marks the source stopped only on the mix after its last sample,
    // which would add one frame past the song; a whole song that has less
    // than half a frame left has ended too.
    MusicPC* music = dynamic_cast<MusicPC*>(sync.music);
    if (music == nullptr || music->source == 0 || music->GetLooping())
        return false;
    ALint type = 0, buffer = 0, offset = 0, size = 0, channels = 0, bits = 0, rate = 0;
    alGetSourcei(music->source, AL_SOURCE_TYPE, &type);
    alGetSourcei(music->source, AL_BUFFER, &buffer);
    alGetSourcei(music->source, AL_SAMPLE_OFFSET, &offset);
    if (type != AL_STATIC || buffer == 0)
        return false;
    alGetBufferi((ALuint)buffer, AL_SIZE, &size);
    alGetBufferi((ALuint)buffer, AL_CHANNELS, &channels);
    alGetBufferi((ALuint)buffer, AL_BITS, &bits);
    alGetBufferi((ALuint)buffer, AL_FREQUENCY, &rate);
    if (channels <= 0 || bits < 8 || rate <= 0)
        return false;
    const long long frames = (long long)size / (channels * (bits / 8));
    return (frames - offset) * 2LL * settings.fps < (long long)rate;
}

void PlatformRecordPC::ShowProgress(bool force)
{
    const double now = WallSeconds();
    if (!force && now - lastProgressAt < 0.25)
        return;
    lastProgressAt = now;
    const double done = (double)frame / settings.fps;
    const double wall = now - startedAt;
    const double speed = wall > 0.0 ? done / wall : 0.0;
    const long long total = settings.TotalFrames();
    if (total > 0)
    {
        const int width = 30;
        const int filled = (int)(width * frame / total);
        char bar[width + 1];
        for (int i = 0; i < width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[width] = '\0';
        fprintf(stderr, "\r[%s] %7.2f / %.2f s  %5.2fx real time", bar, done, (double)total / settings.fps, speed);
    }
    else
    {
        fprintf(stderr, "\r%7.2f s  %5.2fx real time", done, speed);
    }
    fflush(stderr);
}

void PlatformRecordPC::FinishAndExit(int status, const char* reason)
{
    ShowProgress(true);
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
    audioDevice = nullptr;
    audioContext = nullptr;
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

float PlatformRecordPC::GetElapsedSeconds() { return (float)((double)frame / settings.fps); }

float PlatformRecordPC::GetDeltaTime() { return (float)(1.0 / settings.fps); }

} // namespace zarn
