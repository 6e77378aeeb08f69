// PlatformPC: the freeglut and OpenAL back end of the platform core.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include "cross/zarn-platform-core.h"

namespace zarn
{

class PlatformPC : public PlatformCore
{
public:
    PlatformPC();

    ALCdevice* audioDevice = nullptr;
    ALCcontext* audioContext = nullptr;
    // An A press that a tick cleared before the paused display could see it.
    // The window system may run the timer between the click and the next
    // display; without this the click that should start the program is lost.
    bool pausedAPressSeen = false;

    void DoProgramExit() override;
    void InitAudio();

protected:
    void CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                    const PlatformCallback& drawCallback) override;
    void OpenDevices(u32 flags) override;
    void RunLoop() override;
    void AfterUpdate() override;
};

// The loop's handlers, registered with freeglut by InitSystem.
void UpdateLoop(int value);
void RenderLoop();
void PauseLoop();
void onWindowSizeChange(int width, int height);

} // namespace zarn
