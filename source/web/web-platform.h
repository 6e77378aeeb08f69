// The browser platform: the card's canvas through Emscripten's GLUT, the
// page's animation-frame loop, OpenAL on the page's audio context, and the
// opening screen that waits for the click or key the browser demands
// before any sound may start. Built on the platform core; shares the input
// mapping, letterbox and OpenAL opening with the desktop.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include "cross/zarn-platform-core.h"

namespace zarn
{

class PlatformWeb : public PlatformCore
{
public:
    PlatformWeb();

    ALCdevice* audioDevice = nullptr;
    ALCcontext* audioContext = nullptr;

    // A page cannot close itself: this stops the sound and the loop and
    // leaves the last frame on the canvas.
    void DoProgramExit() override;

    void InitAudio();
    void SuspendAudio();
    void ResumeAudio();

protected:
    void CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                    const PlatformCallback& drawCallback) override;
    void OpenDevices(u32 flags) override;
    void RunLoop() override;
};

// Until the first click, tap or key the canvas holds the application's
// first frame, drawn once (again after the canvas changes size); the page
// shows its prompt above it.
void DrawOpeningScreen(const PlatformCallback& drawCallback);
void RedrawOpeningScreen();

} // namespace zarn
