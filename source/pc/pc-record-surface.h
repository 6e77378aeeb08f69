// pc-record-surface: an OpenGL context with no window, for recordings.
//
// Mesa's EGL on its surfaceless platform gives a desktop OpenGL context
// with the fixed-function pipeline and needs no display server; the
// program draws into a framebuffer object of the recording's size, read
// back after every frame. Depends on EGL and OpenGL.
#pragma once

#include <string>
#include <vector>

#include <EGL/egl.h>
#include <GL/gl.h>

namespace zarn
{

class RecordSurfacePC
{
public:
    int width = 0;
    int height = 0;
    bool bgra = false;   // pictures come in the order OpenGL reads fastest

    // Creates the context and a width x height framebuffer with depth, and
    // leaves them current and bound. On failure returns false with the reason.
    bool Open(int width, int height, std::string& error);
    // Waits for drawing to finish and copies the picture, RGBA (BGRA when
    // bgra is set), bottom row first.
    void ReadPixels(std::vector<unsigned char>& rgba);
    void Close();

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
};

} // namespace zarn
