// zarn-platform: Platform, the one object that talks to the host system.
//
// It brings up the GL context and OpenAL, then drives the program: init
// once, then update and draw in turn, with the clock, the input record and
// the exit kept here. Which back end does this is fixed at start-up: the
// desktop one opens a window and ticks on a timer; the recording one (chosen
// by ZARN_RECORD) draws off-screen on a virtual clock, frame by frame; the
// browser one ticks on the page's animation frames. Get it with
// Platform::GetPlatform(), or use the wrappers in zarn-main.h.
#pragma once

#include <functional>

#include "zarn-controller.h"
#include "zarn-types.h"

namespace zarn
{

typedef std::function<void()> PlatformCallback;

class Platform
{
public:
    u16 screenWidth;
    u16 screenHeight;
    float aspectRatio;

    Platform() : screenWidth(640), screenHeight(480), aspectRatio(0.0f) {}

    virtual void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                            PlatformCallback drawCallback, u32 flags) = 0;
    virtual WiiController& GetController(int channel) = 0;
    virtual void DoProgramExit() = 0;
    virtual float GetElapsedSeconds() = 0;
    virtual float GetDeltaTime() = 0;

    u16 GetScreenWidth();
    u16 GetScreenHeight();
    float GetAspectRatio();

    // Created on first use, never destroyed.
    static Platform& GetPlatform();
};

} // namespace zarn
