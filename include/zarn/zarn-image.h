// zarn-image: Image, a GL texture with its size, and the ways to draw it.
//
// An Image comes from PNG data (a file, a buffer or an already decoded
// PNGFile) or adopts a texture name the caller made. It draws as a single
// textured quad: on the 2D screen between two corners, or at a point with a
// scale and a horizontal and vertical alignment; or in 3D, flat in the
// model-view's z = 0 plane around its origin. Copying an Image shares its
// texture, and nothing here deletes one. Uses zarn-png and OpenGL.
#pragma once

#include <cstddef>

#include <GL/gl.h>

#include "zarn-types.h"

namespace zarn
{

class PNGFile;

class Image
{
public:
    PNGFile* pngFile = nullptr;   // the decoder, only during LoadFile / LoadBuffer
    float aspectRatio = 0.0f;     // width / height once a PNG is loaded
    float red = 1.0f;             // tint
    float green = 1.0f;
    float blue = 1.0f;
    GLsizei width = 0;
    GLsizei height = 0;
    ColorFormats colorFormat = Gray;
    GLuint textureId = 0;

    bool LoadFile(const char* path, TextureFilterModes filter);
    bool LoadBuffer(const u8* bytes, size_t length, TextureFilterModes filter);
    // False, with no texture made, for a null or empty decoder.
    bool LoadPNG(PNGFile* png, TextureFilterModes filter);
    bool LoadGLName(GLuint name, GLsizei width, GLsizei height, ColorFormats format);

    // (x, y) is the anchor; the alignments say which edge or centre lies on it.
    void Draw2DAligned(short x, short y, float scale, AlignmentModes alignX, AlignmentModes alignY);
    // (x0, y0) is the bottom-left corner, (x1, y1) the top-right one.
    void Draw2DAbsolute(short x0, short y0, short x1, short y1);
    // A quad `scale` units high in the z = 0 plane of the model-view matrix.
    void Draw3D(float scale, AlignmentModes alignX, AlignmentModes alignY);
    void SetTint(float red, float green, float blue);

    short GetWidth() const { return (short)width; }
    short GetHeight() const { return (short)height; }
    float GetAspectRatio() const { return aspectRatio; }
    ColorFormats GetColorFormat() const { return colorFormat; }
    GLuint GetTextureId() const { return textureId; }

    static GLint TextureFilterToGLFilter(TextureFilterModes filter);
};

} // namespace zarn
