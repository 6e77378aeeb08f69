// zarn-platform-core: what every back end of Platform does alike.
//
// The window, the recording and the browser each keep the program's three
// callbacks, size the screen and window from its ScreenAspect, start a
// clean input frame and run init once before their loop, and tick alike:
// the clock moves, update sees this frame's input, a new input frame
// starts. A back end adds only its own checks, devices and loop through
// the three hooks below. The input record is reached through
// PlatformInput, never directly, so the core holds nothing of the
// program's and can be compiled into the recorder module as well.
// Depends only on zarn-platform.h.
#pragma once

#include "zarn-platform.h"

namespace zarn
{

// The controller record and its two operations. A program hands over its
// own; the recorder module passes on those of its host record, since it
// may not link the program's copy.
struct PlatformInput
{
    WiiController* controller;
    void (*clearInputs)();
    void (*startInputFrame)();
};

class PlatformCore : public Platform
{
public:
    explicit PlatformCore(const PlatformInput& inputRecord) : input(inputRecord) {}

    PlatformCallback initCall;
    PlatformCallback updateCall;
    PlatformCallback drawCall;
    // The size the program was opened with; letterboxing keeps its shape.
    int windowWidth = 0;
    int windowHeight = 0;
    // The window system's clock at this tick and at the one before.
    int glutElapsedMS = 0;
    int glutElapsedStartMS = 0;

    // Checks, stores the callbacks, sizes, opens the back end's devices,
    // runs init and then the back end's loop.
    void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                    PlatformCallback drawCallback, u32 flags) final;
    WiiController& GetController(int channel) override;
    float GetElapsedSeconds() override;
    float GetDeltaTime() override;

    // One tick on the window system's clock; the delta then restarts from it.
    void Tick(int elapsedMS);
    void DrawFrame();

protected:
    PlatformInput input;

    // What must hold before anything else of the start, the callbacks first
    // of all; a failed check does not return unless the user ignores it.
    virtual void CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                            const PlatformCallback& drawCallback) = 0;
    // Sound, the window or surface, and the input handlers; init runs next.
    virtual void OpenDevices(u32 flags) = 0;
    virtual void RunLoop() = 0;
    // The last moment in a tick at which this frame's presses can be seen.
    virtual void AfterUpdate() {}

    // A tick without the clock, for a back end that keeps time itself.
    void UpdateFrame();

private:
    void SetSizes(ScreenAspect aspect);
    void StartProgram();
};

} // namespace zarn
