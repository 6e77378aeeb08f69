// zarn-material: what a scene mesh is drawn with.
//
// A Material is a name and a texture pointer; drawing uses the texture and
// nothing else. Shininess and the emissive colour are kept only so an
// application can read them. The texture belongs to someone else and is
// never freed here. Uses zarn-image and OpenGL.
#pragma once

#include <string>

#include "zarn-types.h"

namespace zarn
{

class Image;

class Material
{
public:
    std::string name;
    float shininess;
    vec3 emissiveColor;
    Image* texture;

    Material();
    Material(std::string name, Image* texture);

    // Binds the texture with texturing on; without a texture, texturing is
    // switched off so the mesh never shows whatever was bound before.
    void Apply();
};

} // namespace zarn
