// zarn-transform: a scene node's position, rotation and scale.
//
// Translation and per-axis scale as vectors, rotation as three angles in
// degrees; the scene graph decides how they combine. Uses zarn-types.
#pragma once

#include "zarn-types.h"

namespace zarn
{

class Transform
{
public:
    vec3 position;
    vec3 rotationDegrees;
    vec3 scale;

    Transform();

    void Translate(const vec3& v);
    // axis 0, 1 or 2 adds to x, y or z; any other axis changes nothing.
    void Rotate(short axis, float degrees);
    void SetScalef(float s);
    void SetScale3f(const vec3& s);
};

} // namespace zarn
