// Transform: a node's placement and its four small mutators.
#include "zarn-transform.h"

namespace zarn
{

// Keeps position, rotation in degrees and scale, starting at zero, zero and one; Translate and
// Rotate add to them, with no wrap at 360, while the scale setters replace the old scale.
Transform::Transform() : position(0.0f, 0.0f, 0.0f), rotationDegrees(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f)
{
}

void Transform::Translate(const vec3& v)
{
    position.x += v.x;
    position.y += v.y;
    position.z += v.z;
}

void Transform::Rotate(short axis, float degrees)
{
    switch (axis)
    {
    case 0:
        rotationDegrees.x += degrees;
        break;
    case 1:
        rotationDegrees.y += degrees;
        break;
    case 2:
        rotationDegrees.z += degrees;
        break;
    // Another axis number leaves the rotation as it was.
    default:
        break;
    }
}

void Transform::SetScalef(float s)
{
    scale = vec3(s, s, s);
}

void Transform::SetScale3f(const vec3& s)
{
    scale = s;
}

} // namespace zarn
