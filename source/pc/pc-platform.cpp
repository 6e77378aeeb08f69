// PlatformPC: opens the freeglut window and the OpenAL device, runs the
// timer and display callbacks, keeps the clock, letterboxes on resize, and
// shuts everything down on exit.
#include "pc-platform.h"

#include <cstdio>
#include <cstdlib>

#include <GL/freeglut.h>

#include "pc-audio-device.h"
#include "pc-input.h"
#include "pc-letterbox.h"
#include "pc-recorder.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

const unsigned int kTickMilliseconds = 16;
const char* const kWindowTitle = "Press 2 to write Rocket tracks";

PlatformCallback initCall;
PlatformCallback updateCall;
PlatformCallback drawCall;
int glutElapsedMS = 0;
int glutElapsedStartMS = 0;
int windowWidth = 0;
int windowHeight = 0;
// An A press that a tick cleared before the paused display could see it.
// The window system may run the timer between the click and the next
// display; without this the click that should start the program is lost.
bool pausedAPressSeen = false;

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

Platform& Platform::GetPlatform()
{
    // A function-local static is initialised exactly once, even when
    // several threads arrive together.
    // ZARN_RECORD swaps the window for a recording; the choice is made once.
    static Platform* instance = RecordingRequested() ? OpenRecordingPlatform() : new PlatformPC();
    return *instance;
}

void PlatformPC::InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                            PlatformCallback drawCallback, u32 flags)
{
    ZARN_ASSERT(static_cast<bool>(initCallback), "Need to provide init callback before system init on PC");
    ZARN_ASSERT(static_cast<bool>(updateCallback), "Need to provide update callback before system init on PC");
    ZARN_ASSERT(static_cast<bool>(drawCallback), "Need to provide draw callback before system init on PC");

    initCall = initCallback;
    updateCall = updateCallback;
    drawCall = drawCallback;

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

    InitAudio();

    printf("GlutInit\n");
    int argc = 0;
    glutInit(&argc, nullptr);

    printf("glutInitDisplayMode\n");
    glutInitDisplayMode(GLUT_DEPTH);

    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow(kWindowTitle);

    if (flags & FlagFullScreen)
        glutFullScreen();

    glutKeyboardFunc(keyboardDown);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(specialKeyDown);
    glutSpecialUpFunc(specialKeyUp);
    glutMouseFunc(mouseKey);
    glutMotionFunc(mouseMove);
    glutPassiveMotionFunc(mouseMove);
    glutReshapeFunc(onWindowSizeChange);

    if (flags & FlagPauseUntilA)
        glutDisplayFunc(PauseLoop);
    else
        glutDisplayFunc(RenderLoop);

    glutController.ZeroAllInputs();
    glutController.StartFrame();

    Invoke(initCall);

    printf("glutMainLoop\n");
    fflush(stdout);
    glutTimerFunc(kTickMilliseconds, UpdateLoop, 0);
    glutElapsedStartMS = 0;
    glutMainLoop();
}

void PlatformPC::InitAudio()
{
    OpenDefaultAudio(audioDevice, audioContext);
}

WiiController& PlatformPC::GetController(int channel)
{
    (void)channel;
    return glutController;
}

void PlatformPC::DoProgramExit()
{
    printf("DoProgramExit\n");
    fflush(stdout);
    if (audioContext != nullptr || audioDevice != nullptr)
        alcMakeContextCurrent(nullptr);
    if (audioContext != nullptr)
        alcDestroyContext(audioContext);
    if (audioDevice != nullptr)
        alcCloseDevice(audioDevice);
    audioContext = nullptr;
    audioDevice = nullptr;
    exit(0);
}

float PlatformPC::GetElapsedSeconds()
{
    return (float)glutElapsedMS / 1000.0f;
}

float PlatformPC::GetDeltaTime()
{
    return (float)(glutElapsedMS - glutElapsedStartMS) / 1000.0f;
}

void UpdateLoop(int)
{
    glutElapsedMS = glutGet(GLUT_ELAPSED_TIME);
    Invoke(updateCall);
    // Re-armed only now, so a slow update delays the next tick; there is
    // no catching up.
    glutTimerFunc(kTickMilliseconds, UpdateLoop, 0);
    if (glutController.ButtonPress(ButtonA))
        pausedAPressSeen = true;
    glutController.StartFrame();
    glutElapsedStartMS = glutElapsedMS;
    glutPostRedisplay();
}

void RenderLoop()
{
    Invoke(drawCall);
    glFlush();
    glutSwapBuffers();
}

void PauseLoop()
{
    if (glutController.ButtonPress(ButtonA) || pausedAPressSeen)
        glutDisplayFunc(RenderLoop);
    glFlush();
    glutSwapBuffers();
    glutPostRedisplay();
}

void onWindowSizeChange(int width, int height)
{
    SetLetterboxViewport(width, height, windowWidth, windowHeight);
}

} // namespace zarn
