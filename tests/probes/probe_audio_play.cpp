// Plays one sound on whatever output OpenAL is configured for (the tests
// point it at the wave-file writer), so that what was heard can be checked.
//
//   probe_audio_play effect|preload|stream FILE SECONDS [stop-at SECONDS]
//
// "stream" calls UpdatePlay every few milliseconds and reports how often it
// came too late to keep the source fed; with "stop-at" it also
// stops the song at that time and keeps calling UpdatePlay, which must not
// start it again. "starve MS" withholds refills once, for that long, one
// second in, so that the streamed source runs dry.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "pc/pc-music.h"
#include "pc/pc-sound.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Sleep(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Plays channels straight to the speakers, so the recording holds the
// samples unchanged.
void PlayDirect(ALuint source)
{
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        fprintf(stderr, "usage: %s effect|preload|stream FILE SECONDS [stop-at S | starve MS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const char* path = argv[2];
    const double seconds = atof(argv[3]);
    double stopAt = -1.0;
    double starve = 0.0;
    if (argc >= 6 && strcmp(argv[4], "stop-at") == 0)
        stopAt = atof(argv[5]);
    if (argc >= 6 && strcmp(argv[4], "starve") == 0)
        starve = atof(argv[5]) / 1000.0;

    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
    {
        fprintf(stderr, "probe: no OpenAL device\n");
        return 3;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);

    Sound* sound = nullptr;
    ALuint source = 0;
    if (mode == "effect")
    {
        sound = LoadSound(path);
        if (sound)
            source = static_cast<SoundPC*>(sound)->source;
    }
    else
    {
        MusicPC* music = new MusicPC();
        bool ok = mode == "stream" ? music->LoadFileStreaming(path) : music->LoadFile(path);
        if (ok)
        {
            sound = music;
            source = music->source;
        }
        else
            delete music;
    }
    if (!sound)
    {
        fprintf(stderr, "probe: load failed\n");
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        return 4;
    }
    PlayDirect(source);
    sound->Play(1.0f, 100.0f);

    const double start = Now();
    bool stopped = false;
    // Refills that came too late: every queued buffer had been played, so
    // the recording holds a gap that is this program's doing, not the song's.
    int starved = 0;
    while (Now() - start < seconds)
    {
        if (stopAt >= 0.0 && !stopped && Now() - start >= stopAt)
        {
            sound->Stop();
            stopped = true;
        }
        if (starve > 0.0 && Now() - start > 1.0)
        {
            Sleep(starve);
            starve = 0.0;
        }
        else
            Sleep(0.003);
        if (mode == "stream" && !stopped)
        {
            ALint processed = 0;
            ALint queued = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
            // A queue that shrank is the player's fault and is not counted.
            starved += queued == MusicPC::kBufferCount && processed == queued;
        }
        sound->UpdatePlay();
    }
    printf("status %d\nstarved %d\n", (int)sound->GetStatus(), starved);
    fflush(stdout);

    delete sound;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return 0;
}
