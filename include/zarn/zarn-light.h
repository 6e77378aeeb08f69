// zarn-light: the light records a scene can hold.
//
// Plain values that the FBX importer fills in and an application may read;
// the library never lights anything with them. Uses zarn-types.
#pragma once

#include <string>

#include "zarn-types.h"

namespace zarn
{

enum LightType
{
    Point = 0,
    Spot = 1,
    Directional = 2
};

// A light made by hand starts as a white, unattenuated point light.
class Light
{
public:
    vec3 color = vec3(1.0f, 1.0f, 1.0f);
    float intensity = 1.0f;
    LightType type = Point;
    float spotHalfAngle = 180.0f;
    float constantAttenuation = 1.0f;
    float LinearAttenuation = 0.0f;
    float QuadraticAttenuation = 0.0f;
    std::string name;
};

} // namespace zarn
