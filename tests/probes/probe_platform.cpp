// Runs the platform loop with a small application that prints what it sees:
// timing in init, update and draw, the controller record each tick, and the
// viewport in each draw. Options:
//   aspect=auto|16x9|4x3   full   pause   ticks=N (exit after N ticks)
//   noinit | noupdate | nodraw (pass an empty callback)   quiet (no per-tick lines)
//   slow=MS (each update sleeps that long)
//   clickintick=N (tick N hands the window system's left-button handler a
//   press, tick N+1 a release: the press then lands after the update has
//   looked but before the tick ends, the order in which a paused display
//   would miss it if the tick alone kept it)
#include <GL/freeglut.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cross/zarn-input.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{
int ticks = 0;
int maxTicks = -1;
int slowMs = 0;
int clickTick = -1;
bool quiet = false;

void Init()
{
    printf("init elapsed=%.3f\n", GetElapsedSeconds());
    fflush(stdout);
}

void Update()
{
    ++ticks;
    WiiController& c = GetController(0);
    if (!quiet)
    {
        printf("tick %d elapsed=%.3f delta=%.3f pressed=%x released=%x held=%x stick=%g,%g cursor=%g,%g same=%d\n",
               ticks, GetElapsedSeconds(), GetDeltaTime(), c.pressedButtons, c.releasedButtons, c.heldButtons,
               c.nunchukJoystickDirectionX, c.nunchukJoystickDirectionY, c.cursorX, c.cursorY,
               &GetController(3) == &c ? 1 : 0);
        fflush(stdout);
    }
    if (c.ButtonPress(ButtonHome) || (maxTicks >= 0 && ticks >= maxTicks))
        DoProgramExit();
    if (ticks == clickTick)
        mouseKey(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 100);
    else if (ticks == clickTick + 1)
        mouseKey(GLUT_LEFT_BUTTON, GLUT_UP, 100, 100);
    if (slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
}

void Draw()
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!quiet)
    {
        printf("draw delta=%.3f viewport=%d,%d,%d,%d aspect=%.7f screen=%dx%d\n", GetDeltaTime(), viewport[0],
               viewport[1], viewport[2], viewport[3], GetAspectRatio(), GetScreenWidth(), GetScreenHeight());
        fflush(stdout);
    }
}
} // namespace

int main(int argc, char** argv)
{
    ScreenAspect aspect = Screen4x3;
    u32 flags = 0;
    PlatformCallback init = Init, update = Update, draw = Draw;
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        if (a == "aspect=auto")
            aspect = ScreenAuto;
        else if (a == "aspect=16x9")
            aspect = Screen16x9;
        else if (a == "aspect=4x3")
            aspect = Screen4x3;
        else if (a == "full")
            flags |= FlagFullScreen;
        else if (a == "pause")
            flags |= FlagPauseUntilA;
        else if (a.rfind("ticks=", 0) == 0)
            maxTicks = atoi(a.c_str() + 6);
        else if (a.rfind("clickintick=", 0) == 0)
            clickTick = atoi(a.c_str() + 12);
        else if (a.rfind("slow=", 0) == 0)
            slowMs = atoi(a.c_str() + 5);
        else if (a == "noinit")
            init = nullptr;
        else if (a == "noupdate")
            update = nullptr;
        else if (a == "nodraw")
            draw = nullptr;
        else if (a == "quiet")
            quiet = true;
    }
    InitSystem(aspect, init, update, draw, flags);
    return 3; // never reached
}
