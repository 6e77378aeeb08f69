// Sound board example: plays the card's song (assets/BDAY.ogg) and three
// effects made at start-up with libsndfile, and shows the sync row the song's
// clock gives. Keys: 1, 2 and arrow up play the effects; e pauses and
// resumes the song, q turns looping on and off, the left and right arrows
// seek 5 seconds back and forth. The bar under the texts grows 4 pixels per
// second of song. Escape ends the program.
#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <vector>

#include "port/port-files.h"
#include "port/port-system.h"
#include "rocket/zarn-rocket.h"
#include "zarn-debugfont.h"
#include "zarn-gui.h"
#include "zarn-main.h"

using namespace zarn;

static Font* font = nullptr;
static Sound* song = nullptr;
static bool paused = false;
static const int kEffects = 3;
static Sound* effects[kEffects] = {};
static const char* const kEffectNames[kEffects] = {"1: beep", "2: noise", "up: drop"};
static const int kEffectKeys[kEffects] = {Button1, Button2, ButtonUp};
// M_PI is POSIX, not standard C++.
static const double kPi = 3.14159265358979323846;

// One second and a half of mono 16-bit sound: kind 0 a beep, 1 noise, 2 a
// falling tone.
static std::vector<short> Synthesise(int kind, int rate)
{
    std::vector<short> samples((size_t)(rate * 3 / 2));
    double phase = 0.0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double t = (double)i / rate;
        double fade = 1.0 - t / 1.5;
        double v = 0.0;
        if (kind == 0)
            v = std::sin(2.0 * kPi * 880.0 * t);
        else if (kind == 1)
            v = (double)(rand() % 2001 - 1000) / 1000.0;
        else
        {
            phase += 2.0 * kPi * (600.0 - 300.0 * t) / rate;
            v = std::sin(phase);
        }
        samples[i] = (short)(v * fade * 12000.0);
    }
    return samples;
}

// Writes the effect as a WAV file in a temporary folder and loads it.
static Sound* MakeEffect(int kind)
{
    const int rate = 22050;
    std::string path = port::MakeTemporaryFile("zarn-soundboard");
    if (path.empty())
        return nullptr;
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = port::OpenSoundFile(path.c_str(), SFM_WRITE, &info);
    Sound* sound = nullptr;
    if (file != nullptr)
    {
        std::vector<short> samples = Synthesise(kind, rate);
        sf_write_short(file, samples.data(), (sf_count_t)samples.size());
        sf_close(file);
        sound = LoadSound(path);
    }
    port::RemoveFile(path);
    return sound;
}

static void Init()
{
    font = LoadDebugFont();
    song = LoadOgg("assets/BDAY.ogg");
    for (int i = 0; i < kEffects; ++i)
        effects[i] = MakeEffect(i);
    if (song != nullptr)
    {
        RocketSync::InitRocket(song, 140.0f, 4);
        RocketSync::StartSync();
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0.05f, 0.05f, 0.1f, 1.0f);
}

static void Seek(float seconds)
{
    float to = song->GetElapsedSeconds() + seconds;
    song->SetElapsedSeconds(to < 0.0f ? 0.0f : to);
    printf("seek to %.1f s\n", song->GetElapsedSeconds());
    fflush(stdout);
}

static void Update()
{
    WiiController& pad = GetController(0);
    if (pad.ButtonPress(ButtonHome))
        DoProgramExit();
    for (int i = 0; i < kEffects; ++i)
        if (effects[i] != nullptr && pad.ButtonPress(kEffectKeys[i]))
            effects[i]->Play(1.0f, 1.0f);
    for (Sound* effect : effects)
        if (effect != nullptr)
            effect->UpdatePlay();
    if (song == nullptr)
        return;
    if (pad.ButtonPress(ButtonPlus))
    {
        paused = !paused;
        song->SetPaused(paused);
    }
    if (pad.ButtonPress(ButtonMinus))
    {
        song->SetLooping(!song->GetLooping());
        printf("loop %s\n", song->GetLooping() ? "on" : "off");
        fflush(stdout);
    }
    if (pad.ButtonPress(ButtonLeft))
        Seek(-5.0f);
    if (pad.ButtonPress(ButtonRight))
        Seek(5.0f);
    song->UpdatePlay();
    RocketSync::UpdateRow();
}

static const char* StatusName(SoundStatus status)
{
    switch (status)
    {
    case SoundPlaying: return "playing";
    case SoundPaused: return "paused";
    case SoundStopped: return "stopped";
    default: return "not started";
    }
}

// A lamp per effect, lit while it plays, and one for looping.
static void DrawLamp(short x, short y, bool lit, u32 colour, const char* label)
{
    DrawBoxF(x, y, (short)(x + 40), (short)(y + 40), lit ? colour : 0x404040FFu);
    font->Print(White, (float)x + 50.0f, (float)y + 28.0f, 16.0f, label);
}

static void Draw()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    font->Print(White, 20, 460, 16.0f, "zarn sound board");
    if (song == nullptr)
    {
        font->Print(LightRed, 20, 420, 16.0f, "assets/BDAY.ogg did not load: no sound");
        return;
    }
    font->Printf(LightGreen, 20, 420, 16.0f, "row %d", RocketSync::GetRowInt());
    font->Printf(White, 20, 396, 16.0f, "time %.1f s  %s", song->GetElapsedSeconds(), StatusName(song->GetStatus()));
    short bar = (short)(4.0f * song->GetElapsedSeconds());
    DrawBoxF(20, 340, (short)(20 + bar), 360, Yellow);
    DrawLamp(20, 260, song->GetLooping(), Green, "q: loop");
    for (int i = 0; i < kEffects; ++i)
    {
        bool lit = effects[i] != nullptr && effects[i]->GetStatus() == SoundPlaying;
        DrawLamp(20, (short)(200 - 60 * i), lit, LightBlue, kEffectNames[i]);
    }
    font->Print(White, 20, 30, 8.0f, "e: pause   left/right: seek 5 s   Escape: quit");
}

int main()
{
    InitSystem(Screen4x3, Init, Update, Draw, 0);
    return 0;
}
