// A program on zarn that knows nothing of editing: it plays three tracks of
// its own against a silent clock and fills its window with the colour they
// give. "fill:red" and "fill:green" are read every frame, in that order;
// "late" only from frame 30 on; "never" is compiled in but never read. Each
// frame prints what it read and the centre pixel of what it drew. It ends,
// with status 0, when a file named "stop" appears in its working folder.
#include <GL/gl.h>
#include <cstdio>
#include <unistd.h>

#include "rocket/zarn-rocket.h"
#include "zarn-clock-sound.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

track_key redKeys[] = {{0, 0.25f, KEY_STEP}};
track_key greenKeys[] = {{0, 0.5f, KEY_STEP}};
track_key lateKeys[] = {{0, 2.0f, KEY_STEP}};
track_key neverKeys[] = {{0, 3.0f, KEY_STEP}};
const sync_track fillRed = {"fill:red", redKeys, 1};
const sync_track fillGreen = {"fill:green", greenKeys, 1};
const sync_track late = {"late", lateKeys, 1};
const sync_track never = {"never", neverKeys, 1};

ClockSound song;
int frame = 0;
float red = 0.0f, green = 0.0f, lateValue = 0.0f;

void Init()
{
    RocketSync::InitRocket(&song, 120.0f, 4);
    RocketSync::StartSync();
    printf("compiled-in: %s %s %s %s\n", fillRed.name, fillGreen.name, late.name, never.name);
    fflush(stdout);
}

void Update()
{
    if (access("stop", F_OK) == 0)
        Platform::GetPlatform().DoProgramExit();
    RocketSync::UpdateRow();
    red = RocketSync::GetFloat(fillRed);
    green = RocketSync::GetFloat(fillGreen);
    if (frame >= 30)
        lateValue = RocketSync::GetFloat(late);
}

void Draw()
{
    glClearColor(red, green, 0.0f, 1.0f);
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glReadPixels(GetScreenWidth() / 2, GetScreenHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    printf("frame %d red %.3f green %.3f late %.3f pixel %d %d %d\n", frame, red, green, lateValue, pixel[0],
           pixel[1], pixel[2]);
    fflush(stdout);
    ++frame;
}

} // namespace

int main()
{
    InitSystem(Screen4x3, Init, Update, Draw, 0);
    return 3; // never reached
}
