// zarn-opengl: the GL headers and three helpers that set up the matrices.
//
// InitOrthoProjection maps 640 x 480 units onto the view with y pointing up
// from the lower-left corner; InitPerspectiveProjection takes its aspect
// from the platform; InitCamera places the eye. The viewport is left alone:
// the platform sets it when the window changes size.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>

#include "zarn-types.h"

namespace zarn
{

// Leaves the projection matrix selected.
void InitPerspectiveProjection(float fovDegrees, float nearDistance, float farDistance);
// 0..640 by 0..480 with a 0.375 pixel offset; leaves the modelview matrix selected.
void InitOrthoProjection();
// Leaves the modelview matrix selected.
void InitCamera(vec3 eye, vec3 target, vec3 up);

} // namespace zarn
