// Helpers shared by the 2D graphics tests: those of picture_helpers.h, a
// 2D pixel projection on the test window, and finding what a draw covered.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "picture_helpers.h"
#include "support/gl_context.h"

// From GL/glx.h, whose X11 names (Button1, ...) would clash with ours.
extern "C" void (*glXGetProcAddress(const GLubyte* name))(void);

namespace gfx_test
{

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
