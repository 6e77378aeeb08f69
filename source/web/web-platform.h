// The browser platform: the card's canvas through Emscripten's GLUT, the
// page's animation-frame loop, OpenAL on the page's audio context, and the
// opening screen that waits for the click or key the browser demands
// before any sound may start.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include "zarn-platform.h"

namespace zarn
{

class PlatformWeb : public Platform
{
public:
    ALCdevice* audioDevice = nullptr;
    ALCcontext* audioContext = nullptr;

    void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                    PlatformCallback drawCallback, u32 flags) override;
    WiiController& GetController(int channel) override;
    // A page cannot close itself: this stops the sound and the loop and
    // leaves the last frame on the canvas.
    void DoProgramExit() override;
    float GetElapsedSeconds() override;
    float GetDeltaTime() override;

    void InitAudio();
    void SuspendAudio();
    void ResumeAudio();
};

// Until the first click, tap or key the canvas holds the application's
// first frame, drawn once (again after the canvas changes size); the page
// shows its prompt above it.
void DrawOpeningScreen(const PlatformCallback& drawCallback);
void RedrawOpeningScreen();

} // namespace zarn
