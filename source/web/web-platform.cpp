// The browser's main loop. The page calls Frame on every animation frame;
// a frame runs one update tick when at least 16 ms have passed since the
// last one and then draws, so the card keeps the desktop's tick rate.
// Until the first click, tap or key the audio context stays suspended and the
// opening screen (the application's first frame under the page's prompt)
// stands still; a gesture the page took while the program loaded opens it
// as soon as it is ready. Escape
// (through DoProgramExit) stops sound and loop and keeps the last frame.
#include "web-platform.h"

#include <cstdio>

#include <GL/glut.h>
#include <emscripten.h>

#include "cross/zarn-audio-device.h"
#include "cross/zarn-input.h"
#include "cross/zarn-letterbox.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

const int kTickMilliseconds = 16;
const char* const kWindowTitle = "Press 2 to write Rocket tracks";

// GLUT's handlers and the page's loop are plain functions; this is the
// platform they drive.
PlatformWeb* page = nullptr;
int lastTickMS = 0;
bool opened = false;
bool stopped = false;

// The first click, tap or key opens the program; it is the page's user
// gesture, so the audio context may start from inside its handler.
bool OpenOnGesture()
{
    if (opened)
        return false;
    opened = true;
    // The program's first tick measures from here, not from the page's
    // load: the wait at the opening screen is no part of its time.
    page->glutElapsedStartMS = glutGet(GLUT_ELAPSED_TIME);
    page->ResumeAudio();
    EM_ASM({
        if (Module['onOpened'])
            Module['onOpened']();
    });
    printf("Page opened\n");
    return true;
}

// Whether the page took a click, tap or key before the program was ready.
bool OpenedWhileLoading()
{
    return EM_ASM_INT({ return Module['zarnOpenRequested'] ? 1 : 0; }) != 0;
}

// From here on the program's own handlers take the gestures.
void TellPageReady()
{
    EM_ASM({
        Module['zarnReady'] = true;
        if (Module['onProgramReady'])
            Module['onProgramReady']();
    });
}

void WebKeyboardDown(unsigned char key, int x, int y)
{
    if (!OpenOnGesture())
        keyboardDown(key, x, y);
}

void WebSpecialKeyDown(int key, int x, int y)
{
    if (!OpenOnGesture())
        specialKeyDown(key, x, y);
}

// A tap is a gesture that may start sound only when the finger lifts, so a
// button opens the card on its release (a mouse click's release still falls
// within the gesture its press began). Only a press on the canvas counts,
// and until the card opens its buttons go nowhere.
void WebMouseKey(int button, int state, int x, int y)
{
    static bool pressedOnOpening = false;
    if (opened)
    {
        mouseKey(button, state, x, y);
        return;
    }
    if (button > GLUT_RIGHT_BUTTON)
        return;
    if (state == GLUT_DOWN)
        pressedOnOpening = true;
    else if (pressedOnOpening)
        OpenOnGesture();
}

// Emscripten's GLUT cancels touches (so no mouse events follow them and the
// page does not scroll under the finger) from listeners on the window that
// do not say so, which the browser then treats as passive: each touchstart
// is warned about and the cancel ignored. Listening again, declared
// active, lets the cancel hold.
void ListenToTouchesActively()
{
    EM_ASM({
        if (!("ontouchstart" in document.documentElement) || typeof GLUT === "undefined")
            return;
        "touchstart touchmove touchend".split(" ").forEach(function(type) {
            window.removeEventListener(type, GLUT.touchHandler, true);
            window.addEventListener(type, GLUT.touchHandler, {capture : true, passive : false});
        });
    });
}

void Frame()
{
    if (stopped)
        return;
    if (!opened)
    {
        DrawOpeningScreen(page->drawCall);
        return;
    }
    const int now = glutGet(GLUT_ELAPSED_TIME);
    if (now - lastTickMS < kTickMilliseconds)
        return;
    lastTickMS = now;
    page->Tick(now);
    if (stopped)
        return;
    page->DrawFrame();
    glFlush();
    // The page's count of drawn frames, for measuring the frame rate.
    EM_ASM({ Module['framesDrawn'] = (Module['framesDrawn'] || 0) + 1; });
}

// Keeps the first window's aspect ratio and centres the picture, as the
// desktop does when its window changes size.
void onWindowSizeChange(int width, int height)
{
    SetLetterboxViewport(width, height, page->windowWidth, page->windowHeight);
    RedrawOpeningScreen();
}

} // namespace

PlatformWeb::PlatformWeb() : PlatformCore(GlutInput()) {}

void PlatformWeb::CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                             const PlatformCallback& drawCallback)
{
    ZARN_ASSERT(static_cast<bool>(initCallback), "Need to provide init callback before system init in the browser");
    ZARN_ASSERT(static_cast<bool>(updateCallback), "Need to provide update callback before system init in the browser");
    ZARN_ASSERT(static_cast<bool>(drawCallback), "Need to provide draw callback before system init in the browser");
}

void PlatformWeb::OpenDevices(u32 flags)
{
    page = this;
    InitAudio();
    // Nothing may sound before the page's first click or key.
    if (!OpenedWhileLoading())
        SuspendAudio();

    int argc = 0;
    glutInit(&argc, nullptr);
    ListenToTouchesActively();
    glutInitDisplayMode(GLUT_DEPTH);
    glutInitWindowSize(windowWidth, windowHeight);
    if (glutCreateWindow(kWindowTitle) == 0)
    {
        printf("No WebGL: the program cannot be drawn in this browser\n");
        EM_ASM({
            if (Module['showMessage'])
                Module['showMessage']('This browser cannot show the page: WebGL is not available.');
        });
        emscripten_exit_with_live_runtime();
    }
    // A page may only go full screen from a click; the page's own control
    // asks for it, so the start-up request is left to that.
    (void)flags;

    glutKeyboardFunc(WebKeyboardDown);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(WebSpecialKeyDown);
    glutSpecialUpFunc(specialKeyUp);
    glutMouseFunc(WebMouseKey);
    glutMotionFunc(mouseMove);
    glutPassiveMotionFunc(mouseMove);
    glutReshapeFunc(onWindowSizeChange);
}

void PlatformWeb::RunLoop()
{
    printf("glutMainLoop\n");
    glutElapsedStartMS = 0;
    lastTickMS = glutGet(GLUT_ELAPSED_TIME);
    TellPageReady();
    if (OpenedWhileLoading())
        OpenOnGesture();
    // Returns to the page; Frame then runs on each animation frame.
    emscripten_set_main_loop(Frame, 0, 1);
}

// A context the page started inside an early gesture may play at once;
// one made now, outside any gesture, would have to wait for the next. So
// the page's context, when there is one, is the one OpenAL takes.
void PlatformWeb::InitAudio()
{
    EM_ASM({
        var given = Module['zarnGestureAudio'];
        if (!given)
            return;
        var original = window.AudioContext;
        window.AudioContext = function() {
            window.AudioContext = original;
            return given;
        };
        Module['zarnAudioConstructor'] = original;
    });
    OpenDefaultAudio(audioDevice, audioContext);
    EM_ASM({
        if (Module['zarnAudioConstructor'])
            window.AudioContext = Module['zarnAudioConstructor'];
    });
}

// The page's audio clock stands still while suspended, and the music's
// position with it, so the tracks wait for the opening too.
void PlatformWeb::SuspendAudio()
{
    if (audioContext == nullptr)
        return;
    EM_ASM({
        if (typeof AL !== 'undefined' && AL.currentCtx)
            AL.currentCtx.audioCtx.suspend();
    });
}

void PlatformWeb::ResumeAudio()
{
    if (audioContext == nullptr)
        return;
    EM_ASM({
        if (typeof AL !== 'undefined' && AL.currentCtx)
            AL.currentCtx.audioCtx.resume();
    });
}

void PlatformWeb::DoProgramExit()
{
    printf("DoProgramExit\n");
    stopped = true;
    SuspendAudio();
    emscripten_cancel_main_loop();
    // Nothing after the caller's exit request may run, as on the desktop;
    // the page keeps its last frame.
    emscripten_exit_with_live_runtime();
}

} // namespace zarn
