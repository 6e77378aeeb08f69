// The card program: hands the card's three callbacks to the library's loop.
#include <GL/gl.h>

#include "example.h"
#include "zarn-main.h"

using namespace zarn;

// Sets up the OpenGL state, then passes setup, updating and drawing on to one static Example,
// shared this way because the callbacks take no arguments.
static Example example;

void init()
{
    glViewport(0, 0, GetScreenWidth(), GetScreenHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Modelview stays selected, so later matrix calls leave the projection alone.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Pale yellow: 247, 255, 174.
    glClearColor(0.96862745f, 1.0f, 0.68235296f, 0.0f);
    example.Init();
}

void update()
{
    // No return follows the exit request, so Update still runs if that call comes back.
    if (GetController(0).ButtonPress(ButtonHome))
        Platform::GetPlatform().DoProgramExit();
    example.Update();
}

void render()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    example.Draw();
}

// Debugging aids, not called by the card.
void Cross3D()
{
    glBegin(GL_LINES);
    glColor3f(0.0f, 0.0f, 0.0f);
    glVertex3f(-1.0f, -1.0f, -1.0f);
    glVertex3f(1.0f, 1.0f, -1.0f);
    glVertex3f(-1.0f, 1.0f, -1.0f);
    glVertex3f(1.0f, -1.0f, -1.0f);
    glEnd();
}

void Cross2D()
{
    // Corners are in pixels, so the current matrices must map them; under init's identity matrices
    // only -1 to 1 is visible.
    float w = (float)GetScreenWidth();
    float h = (float)GetScreenHeight();
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex2f(0.0f, 0.0f);
    glVertex2f(w, h);
    glVertex2f(0.0f, h);
    glVertex2f(w, 0.0f);
    glEnd();
}

int main()
{
    InitSystem(Screen4x3, init, update, render, FlagFullScreen);
    return 0;
}
