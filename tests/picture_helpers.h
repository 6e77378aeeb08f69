// Window-free helpers of the picture tests: writing small PNG pictures and
// capturing what the library prints.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "port/port-system.h"

namespace gfx_test
{

// Encodes a picture (rows top first, tightly packed) as PNG bytes.
inline std::string EncodePNG(int width, int height, int colorType, int bitDepth, const std::vector<unsigned char>& rows)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))->append((const char*)data, length);
        },
        nullptr);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, (png_bytep)&rows[(size_t)y * rowBytes]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A picture of one RGBA colour.
inline std::string SolidRGBA(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                             unsigned char a = 255)
{
    std::vector<unsigned char> rows;
    for (int i = 0; i < width * height; ++i)
    {
        rows.push_back(r);
        rows.push_back(g);
        rows.push_back(b);
        rows.push_back(a);
    }
    return EncodePNG(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 8, rows);
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return; // the read that follows fails and names the file
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Everything written to standard output while fn runs. The temporary file
// is the library's own: Windows' tmpfile() makes its file in the drive's
// root under names that programs running side by side can both take.
inline std::string CaptureStdout(const std::function<void()>& fn)
{
    fflush(stdout);
    FILE* tmp = zarn::port::OpenTemporaryStream();
    if (tmp == nullptr)
    {
        fn();
        return "(standard output not captured: no temporary file)";
    }
    int saved = dup(1);
    dup2(fileno(tmp), 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    rewind(tmp);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), tmp)) > 0)
        text.append(buffer, n);
    fclose(tmp);
    return text;
}

} // namespace gfx_test
