// Projection and camera set-up in the library's 2D and 3D conventions.
#include "zarn-opengl.h"

#include "zarn-main.h"

namespace zarn
{

void InitPerspectiveProjection(float fovDegrees, float nearDistance, float farDistance)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovDegrees, GetAspectRatio(), nearDistance, farDistance);
}

void InitOrthoProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, GetScreenWidth(), 0, GetScreenHeight());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Puts integer coordinates on pixel centres.
    glTranslatef(0.375f, 0.375f, 0.0f);
}

void InitCamera(vec3 eye, vec3 target, vec3 up)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
}

} // namespace zarn
