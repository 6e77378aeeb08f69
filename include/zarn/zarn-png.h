// zarn-png: PNG decoding into a tightly packed texel buffer.
//
// One PNGFile decodes one picture, from a file or from bytes in memory,
// through libpng: palettes become RGB, transparency chunks become alpha,
// 16-bit samples are cut to 8 and small grey depths spread to 8 bits, so the
// texels are always 8 bits per channel in PNG order, top row first, rows
// without gaps. Pictures above 1024 pixels on a side are refused. Decoding
// prints its progress lines to standard output. Depends on libpng, OpenGL's
// format constants and the memory and stream helpers of zarn-types.
#pragma once

#include <cstddef>
#include <cstdio>

#include <GL/gl.h>

#include "zarn-types.h"

namespace zarn
{

class PNGFile
{
public:
    GLsizei width = 0;
    GLsizei height = 0;
    int pngFormat = 0;        // PNG colour type after the transforms: 0, 2, 4 or 6
    GLint bytesPerPixel = 0;  // 1, 3, 2 or 4 for colour types 0, 2, 4, 6
    GLubyte* texels = nullptr; // owned; from AllocateAlignedMemory

    PNGFile() = default;
    ~PNGFile();
    // The texels have one owner.
    PNGFile(const PNGFile&) = delete;
    PNGFile& operator=(const PNGFile&) = delete;

    bool ReadFile(const char* path);
    bool ReadBuffer(const u8* bytes, size_t length);
    void DeleteData();

    GLsizei GetWidth() const { return width; }
    GLsizei GetHeight() const { return height; }
    GLint GetBytesPerPixel() const { return bytesPerPixel; }
    GLubyte* GetTexels() const { return texels; }
    GLenum GetGLFormat() const;
    // The data type of one channel, as glTexImage2D takes it.
    GLenum GetGLInternalFormat() const;
    // 0xRRGGBBAA; x and y must lie inside the picture.
    u32 GetRGBA(int x, int y) const;
    // First channel scaled by 1/256.
    float GetGrayscale(int x, int y) const;

    // Decodes from an open stream, which it never closes.
    bool ReadPNG(FILE* stream);
    // Records the colour type and its texel size; false for unknown types.
    bool ReadTextureInfo(int colorType);
};

} // namespace zarn
