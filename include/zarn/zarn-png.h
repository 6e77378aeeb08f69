// zarn-png: PNGFile, a PNG decoded by libpng into a packed texel block.
//
// Whatever the file stores, the result is 8 bits per channel in the file's
// channel order, top row first, rows back to back: palettes are expanded to
// RGB, tRNS chunks to an alpha channel, 16-bit samples shortened and grey
// below 8 bits widened. Input comes from a file or a memory buffer; sides
// over 1024 pixels are rejected, and progress is printed to standard output.
// Uses libpng, the GL format constants and zarn-types' memory and stream
// helpers.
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
    GLint bytesPerPixel = 0;  // grey 1, grey and alpha 2, RGB 3, RGBA 4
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
