// The test page's program: a ring from the assets folder on a colour that
// starts black and changes with the clock, so its first frame is dark and
// every later frame differs from it.
#include <cmath>
#include <cstdio>

#include "zarn-image.h"
#include "zarn-main.h"

using namespace zarn;

static Image* ring = nullptr;

static void Init()
{
    ring = LoadImage("assets/ring.png", Nearest);
    if (ring != nullptr)
        printf("loaded assets/ring.png %dx%d\n", ring->GetWidth(), ring->GetHeight());
}

static void Update()
{
    if (GetController(0).ButtonPress(ButtonHome))
        DoProgramExit();
}

static void Draw()
{
    const float t = GetElapsedSeconds();
    glClearColor(std::fmod(t * 0.37f, 1.0f), std::fmod(t * 0.23f, 1.0f), std::fmod(t * 0.61f, 1.0f), 1.0f);
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    InitOrthoProjection();
    if (ring != nullptr)
        ring->Draw2DAligned((short)(GetScreenWidth() / 2), (short)(GetScreenHeight() / 2), 8.0f, Centered, Centered);
}

int main()
{
    InitSystem(Screen4x3, Init, Update, Draw, 0);
    return 0;
}
