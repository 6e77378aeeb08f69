// zarn-transform: where a scene node sits relative to its parent.
//
// A translation, three rotation angles in degrees (applied about X, then Y,
// then Z by the scene graph) and a per-axis scale. Depends on zarn-types.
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
