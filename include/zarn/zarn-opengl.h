// zarn-opengl: OpenGL headers and the projection and camera helpers.
//
// 2D drawing addresses the 640 x 480 logical screen with the origin at the
// bottom-left and y growing upwards; 3D drawing uses a perspective with the
// platform's display aspect ratio. None of these touch the viewport, which
// the platform owns.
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
