// zarn-material: a named texture binding for scene meshes.
//
// Only the texture takes part in drawing; shininess and the emissive colour
// are carried for the application. The texture is borrowed, never freed.
// Depends on zarn-image and OpenGL.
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
