// Image: PNG data to GL texture, and the quads that show it.
//
// Corners are always sent anticlockwise in a y-up frame, so a picture is not
// culled away when back faces are. After drawing, texturing is off and no
// texture is bound. Uses zarn-png and OpenGL.
#ifdef __EMSCRIPTEN__
// glGenerateMipmap is declared only among the extensions there.
#define GL_GLEXT_PROTOTYPES
#endif
#include "zarn-image.h"

// GL_GENERATE_MIPMAP is OpenGL 1.4; some systems' gl.h stops at 1.1.
#include <GL/glext.h>
#include <cstdio>

#include "zarn-png.h"

namespace zarn
{

namespace
{

bool IsMipmapFilter(GLint filter)
{
    return filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_NEAREST ||
           filter == GL_NEAREST_MIPMAP_LINEAR || filter == GL_LINEAR_MIPMAP_LINEAR;
}

// Magnification has no mipmaps: it takes the filter the mipmap mode uses
// within one level.
GLint MagnifyingFilter(GLint filter)
{
    if (filter == GL_NEAREST_MIPMAP_NEAREST || filter == GL_NEAREST_MIPMAP_LINEAR)
        return GL_NEAREST;
    if (filter == GL_LINEAR_MIPMAP_NEAREST || filter == GL_LINEAR_MIPMAP_LINEAR)
        return GL_LINEAR;
    return filter;
}

ColorFormats FormatOfPNG(int pngFormat)
{
    switch (pngFormat)
    {
    case 4:
        return GrayAlpha;
    case 2:
        return RGB;
    case 6:
        return RGBA;
    default:
        return Gray;
    }
}

// half() of the placement rules: the size as a 16-bit value, halved toward zero.
int Half(int v)
{
    return (short)v / 2;
}

} // namespace

GLint Image::TextureFilterToGLFilter(TextureFilterModes filter)
{
    switch (filter)
    {
    case Nearest:
        return GL_NEAREST;
    case Linear:
        return GL_LINEAR;
    case NR_MM_NR:
        return GL_NEAREST_MIPMAP_NEAREST;
    case LN_MM_NR:
        return GL_LINEAR_MIPMAP_NEAREST;
    case NR_MM_LN:
        return GL_NEAREST_MIPMAP_LINEAR;
    case LN_MM_LN:
        return GL_LINEAR_MIPMAP_LINEAR;
    default:
        return GL_LINEAR;
    }
}

bool Image::LoadFile(const char* path, TextureFilterModes filter)
{
    printf("Loading image %s\n", path);
    pngFile = new PNGFile();
    bool decoded = pngFile->ReadFile(path);
    if (decoded)
        LoadPNG(pngFile, filter);
    delete pngFile;
    pngFile = nullptr;
    return decoded;
}

bool Image::LoadBuffer(const u8* bytes, size_t length, TextureFilterModes filter)
{
    printf("zarn:: Loading image buffer\n");
    pngFile = new PNGFile();
    bool decoded = pngFile->ReadBuffer(bytes, length);
    if (decoded)
        LoadPNG(pngFile, filter);
    delete pngFile;
    pngFile = nullptr;
    return decoded;
}

bool Image::LoadPNG(PNGFile* png, TextureFilterModes filter)
{
    // LoadImage(LoadPNG(path)) hands over null when the file did not decode.
    if (png == nullptr || png->GetTexels() == nullptr)
        return false;
    GLint glFilter = TextureFilterToGLFilter(filter);
    glGenTextures(1, &textureId);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagnifyingFilter(glFilter));
    // Without the smaller levels a mipmap filter leaves the texture incomplete.
    // WebGL has no automatic generation; there the levels are made after the
    // upload instead.
#ifndef __EMSCRIPTEN__
    if (IsMipmapFilter(glFilter))
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
#endif

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The internal format is given as the format enum, not as a component
    // count: desktop GL reads both alike, WebGL accepts only the enum.
    const GLenum format = png->GetGLFormat();
    glTexImage2D(GL_TEXTURE_2D, 0, (GLint)format, png->GetWidth(), png->GetHeight(), 0, format,
                 png->GetGLInternalFormat(), png->GetTexels());
#ifdef __EMSCRIPTEN__
    if (IsMipmapFilter(glFilter))
        glGenerateMipmap(GL_TEXTURE_2D);
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    width = png->GetWidth();
    height = png->GetHeight();
    colorFormat = FormatOfPNG(png->pngFormat);
    aspectRatio = height > 0 ? (float)width / (float)height : 0.0f;
    return true;
}

bool Image::LoadGLName(GLuint name, GLsizei w, GLsizei h, ColorFormats format)
{
    textureId = name;
    width = w;
    height = h;
    colorFormat = format;
    return true;
}

void Image::SetTint(float r, float g, float b)
{
    red = r;
    green = g;
    blue = b;
}

void Image::Draw2DAbsolute(short x0, short y0, short x1, short y1)
{
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glColor3f(red, green, blue);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x1, y0);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x1, y1);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void Image::Draw2DAligned(short x, short y, float scale, AlignmentModes alignX, AlignmentModes alignY)
{
    int w = (int)((float)width * scale);
    int h = (int)((float)height * scale);

    int x0 = x;
    int x1 = x + w;
    if (alignX == RJustify)
    {
        x0 = x - w;
        x1 = x;
    }
    else if (alignX == Centered)
    {
        x0 = x - Half(w);
        x1 = x0 + w;
    }

    // RJustify puts the far (top) edge on y, as it puts the right edge on x.
    int y0 = y;
    int y1 = y + h;
    if (alignY == RJustify)
    {
        y0 = y - h;
        y1 = y;
    }
    else if (alignY == Centered)
    {
        y0 = y - Half(h);
        y1 = y0 + h;
    }

    Draw2DAbsolute((short)x0, (short)y0, (short)x1, (short)y1);
}

void Image::Draw3D(float scale, AlignmentModes alignX, AlignmentModes alignY)
{
    float a = (float)width / (float)height;
    float hw = a * scale * 0.5f;
    float hh = scale * 0.5f;

    // Centred on the origin, except RJustify, which puts the right or top
    // edge there.
    float cx = alignX == RJustify ? -hw : 0.0f;
    float cy = alignY == RJustify ? -hh : 0.0f;

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId);
    glColor3f(red, green, blue);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(cx - hw, cy - hh, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(cx + hw, cy - hh, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(cx + hw, cy + hh, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(cx - hw, cy + hh, 0.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

} // namespace zarn
