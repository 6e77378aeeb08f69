// Helpers shared by the 2D graphics tests: writing small PNG pictures,
// capturing what the library prints, a 2D pixel projection on the test
// window, and finding what a draw covered.
#pragma once

#include <png.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "support/gl_context.h"

// From GL/glx.h, whose X11 names (Button1, ...) would clash with ours.
extern "C" void (*glXGetProcAddress(const GLubyte* name))(void);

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
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Everything written to standard output while fn runs.
inline std::string CaptureStdout(const std::function<void()>& fn)
{
    fflush(stdout);
    int saved = dup(1);
    FILE* tmp = tmpfile();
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

// The test window's context drawing into a 640 x 480 offscreen target, so
// what is read back cannot be touched by other windows on the shared display.
inline void Context()
{
    zarn_test::EnsureGLContext();
    static GLuint framebuffer = 0;
    auto proc = [](const char* name) { return glXGetProcAddress((const GLubyte*)name); };
    static auto bindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)proc("glBindFramebuffer");
    if (framebuffer == 0)
    {
        auto genFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)proc("glGenFramebuffers");
        auto genRenderbuffers = (PFNGLGENRENDERBUFFERSPROC)proc("glGenRenderbuffers");
        auto bindRenderbuffer = (PFNGLBINDRENDERBUFFERPROC)proc("glBindRenderbuffer");
        auto storage = (PFNGLRENDERBUFFERSTORAGEPROC)proc("glRenderbufferStorage");
        auto attach = (PFNGLFRAMEBUFFERRENDERBUFFERPROC)proc("glFramebufferRenderbuffer");
        GLuint buffers[2] = {0, 0};
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        genRenderbuffers(2, buffers);
        bindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
        storage(GL_RENDERBUFFER, GL_RGBA8, 640, 480);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
        bindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
        storage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 640, 480);
        attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
        bindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, 640, 480);
}

// One pixel per unit, origin bottom-left, no offset: a quad from a to b
// covers the pixels a to b - 1.
inline void PixelProjection()
{
    Context();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

struct Box
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // covers x0..x1-1, y0..y1-1; empty when x0 == x1
    bool operator==(const Box& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

inline std::ostream& operator<<(std::ostream& os, const Box& b)
{
    return os << "x " << b.x0 << ".." << b.x1 << " y " << b.y0 << ".." << b.y1;
}

// The smallest box holding every pixel of the colour (or, without one,
// every pixel that is not black) within a region.
inline Box DrawnBox(int rx = 0, int ry = 0, int rw = 640, int rh = 480, const zarn_test::Pixel* colour = nullptr)
{
    std::vector<zarn_test::Pixel> px = zarn_test::ReadPixels(rx, ry, rw, rh);
    Box b;
    bool any = false;
    for (int y = 0; y < rh; ++y)
    {
        for (int x = 0; x < rw; ++x)
        {
            const zarn_test::Pixel& p = px[(size_t)y * rw + x];
            if (colour != nullptr ? !(p == *colour) : (p.r == 0 && p.g == 0 && p.b == 0))
                continue;
            if (!any)
            {
                b = Box{rx + x, ry + y, rx + x + 1, ry + y + 1};
                any = true;
            }
            b.x0 = std::min(b.x0, rx + x);
            b.y0 = std::min(b.y0, ry + y);
            b.x1 = std::max(b.x1, rx + x + 1);
            b.y1 = std::max(b.y1, ry + y + 1);
        }
    }
    return b;
}

inline int UnpackAlignment()
{
    GLint a = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &a);
    return a;
}

} // namespace gfx_test
