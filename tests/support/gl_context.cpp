/*
 * Opens one freeglut window per test program and reads its pixels back; EnsureGLContext has to run
 * before either read function, since both need a current context.
 */
#include "support/gl_context.h"

#include <GL/freeglut.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zarn_test
{

void EnsureGLContext(int width, int height)
{
    static bool made = false;
    // `made` is set only after the window exists, so a call that finds no display fails and the
    // next one tries again. Later calls change the viewport alone; the window keeps its first
    // size.
    if (!made)
    {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display != nullptr && *display != 0)
            << "No DISPLAY: these tests need a virtual display (run them through scripts/test.sh, "
               "or start Xvfb and set DISPLAY)";
        int argc = 1;
        char name[] = "zarn-test";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_DEPTH);
        glutInitWindowSize(width, height);
        glutCreateWindow("zarn test");
        made = true;
    }
    glViewport(0, 0, width, height);
}

Pixel ReadPixel(int x, int y)
{
    glFinish();
    Pixel p{0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

std::vector<Pixel> ReadPixels(int x, int y, int width, int height)
{
    glFinish();
    std::vector<Pixel> pixels((size_t)width * (size_t)height);
    // Rows follow each other without padding: pixel (i, j) of the area is at j * width + i.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace zarn_test
