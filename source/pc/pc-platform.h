// PlatformPC: the freeglut and OpenAL implementation of Platform.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include "zarn-platform.h"

namespace zarn
{

class PlatformPC : public Platform
{
public:
    ALCdevice* audioDevice = nullptr;
    ALCcontext* audioContext = nullptr;

    void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                    PlatformCallback drawCallback, u32 flags) override;
    WiiController& GetController(int channel) override;
    void DoProgramExit() override;
    float GetElapsedSeconds() override;
    float GetDeltaTime() override;

    void InitAudio();
};

// The loop's handlers, registered with freeglut by InitSystem.
void UpdateLoop(int value);
void RenderLoop();
void PauseLoop();
void onWindowSizeChange(int width, int height);

} // namespace zarn
