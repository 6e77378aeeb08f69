// A real OpenGL context for tests: a 640 x 480 freeglut window on the
// virtual display, made once per test program.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace zarn_test
{

struct Pixel
{
    uint8_t r, g, b, a;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Opens the window on first use; fails the calling test when no display
// is reachable. Sets the viewport to the whole window.
void EnsureGLContext(int width = 640, int height = 480);

// Reads one pixel of the back-buffer-less single window (origin bottom-left).
Pixel ReadPixel(int x, int y);
// The whole width x height area as RGBA rows, bottom row first.
std::vector<Pixel> ReadPixels(int x, int y, int width, int height);

} // namespace zarn_test
