// PlatformPC: opens the freeglut window and the OpenAL device, runs the
// timer and display callbacks on the platform core's tick, letterboxes on
// resize, and shuts everything down on exit.
#include "pc-platform.h"

#include <cstdio>
#include <cstdlib>

#include <GL/freeglut.h>

#include "cross/zarn-audio-device.h"
#include "cross/zarn-input.h"
#include "cross/zarn-letterbox.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

// freeglut owns the loop once RunLoop enters glutMainLoop, and control comes back only through
// plain handlers that reach the platform by the window pointer, so OpenDevices has to set it
// first. A timer tick steps the core and posts a redisplay, and the display handler of the moment
// then draws. A start with FlagPauseUntilA shows PauseLoop until an A press puts RenderLoop in its
// place.
const unsigned int kTickMilliseconds = 16;
const char* const kWindowTitle = "Press 2 to write Rocket tracks";

// freeglut's handlers are plain functions; this is the platform they drive.
PlatformPC* window = nullptr;

} // namespace

PlatformPC::PlatformPC() : PlatformCore(GlutInput()) {}

void PlatformPC::CheckStart(const PlatformCallback& initCallback, const PlatformCallback& updateCallback,
                            const PlatformCallback& drawCallback)
{
    ZARN_ASSERT(static_cast<bool>(initCallback), "Need to provide init callback before system init on PC");
    ZARN_ASSERT(static_cast<bool>(updateCallback), "Need to provide update callback before system init on PC");
    ZARN_ASSERT(static_cast<bool>(drawCallback), "Need to provide draw callback before system init on PC");
}

void PlatformPC::OpenDevices(u32 flags)
{
    window = this;
    InitAudio();

    printf("GlutInit\n");
    // With a count of zero freeglut has no arguments to parse, so it takes no options from the
    // program's command line.
    int argc = 0;
    glutInit(&argc, nullptr);

    printf("glutInitDisplayMode\n");
    glutInitDisplayMode(GLUT_DEPTH);

    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow(kWindowTitle);

    if (flags & FlagFullScreen)
        glutFullScreen();

    // Handlers attach to the current window, so glutCreateWindow has to come before them.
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
}

void PlatformPC::RunLoop()
{
    printf("glutMainLoop\n");
    fflush(stdout);
    // freeglut timers fire once. This arms the first tick, and AfterUpdate arms each later one.
    glutTimerFunc(kTickMilliseconds, UpdateLoop, 0);
    glutElapsedStartMS = 0;
    glutMainLoop();
}

void PlatformPC::AfterUpdate()
{
    // Re-armed only now, so a slow update delays the next tick; there is
    // no catching up.
    glutTimerFunc(kTickMilliseconds, UpdateLoop, 0);
    if (GetController(0).ButtonPress(ButtonA))
        pausedAPressSeen = true;
}

void PlatformPC::InitAudio()
{
    OpenDefaultAudio(audioDevice, audioContext);
}

void PlatformPC::DoProgramExit()
{
    printf("DoProgramExit\n");
    fflush(stdout);
    // The context is released, then destroyed, and the device closed last, because a device should
    // not be closed while it still has a context.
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

void UpdateLoop(int)
{
    window->Tick(glutGet(GLUT_ELAPSED_TIME));
    glutPostRedisplay();
}

void RenderLoop()
{
    window->DrawFrame();
    glFlush();
    glutSwapBuffers();
}

void PauseLoop()
{
    // The swap takes effect from the next display, which the redisplay posted below brings on.
    // Until then nothing calls DrawFrame.
    if (window->GetController(0).ButtonPress(ButtonA) || window->pausedAPressSeen)
        glutDisplayFunc(RenderLoop);
    glFlush();
    glutSwapBuffers();
    glutPostRedisplay();
}

void onWindowSizeChange(int width, int height)
{
    SetLetterboxViewport(width, height, window->windowWidth, window->windowHeight);
}

} // namespace zarn
