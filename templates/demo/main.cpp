// @NAME@: a demo on zarn. A short song drives three sync tracks: how light
// the sky is, and where and how big the face is. Escape ends it.
#include <GL/gl.h>
#include <cstdio>

#include "demo_tracks.h"
#include "rocket/zarn-rocket.h"
#include "zarn-clock-sound.h"
#include "zarn-image.h"
#include "zarn-main.h"

using namespace zarn;

static Sound* song;
static Image* face;
static float skyLight, faceX, faceSize;

void init()
{
    face = LoadImage("assets/face.png", Linear);
    if (face == nullptr)
        printf("@NAME@: assets/face.png did not load; the demo runs without the face\n");
    song = LoadOgg("assets/song.ogg");
    if (song == nullptr)
    {
        // Without the song the tracks still move, timed by a clock.
        printf("@NAME@: assets/song.ogg did not load; the demo plays in silence\n");
        song = new ClockSound();
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The song's tempo, 140 beats a minute, at four rows a beat: the rows
    // the sync editor shows.
    RocketSync::InitRocket(song, 140.0f, 4);
    RocketSync::StartSync();
}

void update()
{
    if (GetController(0).ButtonPress(ButtonHome))
        Platform::GetPlatform().DoProgramExit();
    RocketSync::UpdateRow();
    skyLight = RocketSync::GetFloat(sky);
    faceX = RocketSync::GetFloat(face_x);
    faceSize = RocketSync::GetFloat(face_size);
}

void draw()
{
    glClearColor(0.4f * skyLight, 0.6f * skyLight, skyLight, 1.0f);
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    InitOrthoProjection();
    if (face != nullptr)
        face->Draw2DAligned((short)(320.0f + faceX), 240, faceSize, Centered, Centered);
}

int main()
{
    InitSystem(Screen4x3, init, update, draw, 0);
    return 0;
}
