// Material: sets up texturing for the mesh that is about to be drawn.
#include "zarn-material.h"

#include <GL/gl.h>

#include "zarn-image.h"

namespace zarn
{

Material::Material() : shininess(1.0f), emissiveColor(0.0f, 0.0f, 0.0f), texture(nullptr)
{
}

Material::Material(std::string name, Image* texture)
    : name(std::move(name)), shininess(1.0f), emissiveColor(0.0f, 0.0f, 0.0f), texture(texture)
{
}

void Material::Apply()
{
    if (texture == nullptr)
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->GetTextureId());
}

} // namespace zarn
