// The start and the tick shared by every back end, and the one home of
// Platform's size queries.
#include "zarn-platform-core.h"

#include <utility>

namespace zarn
{

namespace
{

// A callback whose assertion was ignored stays empty and is skipped.
void Invoke(const PlatformCallback& callback)
{
    if (callback)
        callback();
}

} // namespace

u16 Platform::GetScreenWidth() { return screenWidth; }
u16 Platform::GetScreenHeight() { return screenHeight; }
float Platform::GetAspectRatio() { return aspectRatio; }

void PlatformCore::InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                              PlatformCallback drawCallback, u32 flags)
{
    CheckStart(initCallback, updateCallback, drawCallback);
    initCall = std::move(initCallback);
    updateCall = std::move(updateCallback);
    drawCall = std::move(drawCallback);
    SetSizes(aspect);
    OpenDevices(flags);
    StartProgram();
    RunLoop();
}

void PlatformCore::SetSizes(ScreenAspect aspect)
{
    screenWidth = 640;
    screenHeight = 480;
    // Any aspect but 4:3 gets the wide window, as ScreenAuto does.
    if (aspect == Screen4x3)
    {
        windowWidth = 640;
        windowHeight = 480;
        aspectRatio = 4.0f / 3.0f;
    }
    else
    {
        windowWidth = 854;
        windowHeight = 480;
        aspectRatio = 16.0f / 9.0f;
    }
}

// Init sees an empty record with a frame already begun, whatever arrived
// while the devices opened.
void PlatformCore::StartProgram()
{
    input.clearInputs();
    input.startInputFrame();
    Invoke(initCall);
}

void PlatformCore::Tick(int elapsedMS)
{
    glutElapsedMS = elapsedMS;
    UpdateFrame();
    glutElapsedStartMS = glutElapsedMS;
}

void PlatformCore::UpdateFrame()
{
    Invoke(updateCall);
    AfterUpdate();
    input.startInputFrame();
}

void PlatformCore::DrawFrame() { Invoke(drawCall); }

WiiController& PlatformCore::GetController(int channel)
{
    (void)channel;  // one controller, whichever is asked for
    return *input.controller;
}

float PlatformCore::GetElapsedSeconds() { return (float)glutElapsedMS / 1000.0f; }

float PlatformCore::GetDeltaTime() { return (float)(glutElapsedMS - glutElapsedStartMS) / 1000.0f; }

} // namespace zarn
