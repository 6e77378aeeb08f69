// zarn-platform: the host behind the library.
//
// One platform object opens the window, the OpenGL context and the audio
// device, runs the timer-driven loop that calls the application's init,
// update and draw callbacks, keeps frame time, owns the controller record
// and ends the program. Reach it through Platform::GetPlatform() or the
// front functions in zarn-main.h.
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

    Platform();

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
