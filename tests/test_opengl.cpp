// Projection and camera helpers, checked by matrices and by pixels drawn
// in a real context.
#include <cmath>
#include <gtest/gtest.h>

#include "support/gl_context.h"
#include "zarn-main.h"
#include "zarn-opengl.h"

using namespace zarn;
using namespace zarn_test;

namespace
{
GLint MatrixMode()
{
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

// OpenGL returns matrices column by column, so m[12], m[13] and m[14] hold the translation.
void Matrix(GLenum which, float m[16]) { glGetFloatv(which, m); }

// Drawn through whatever matrices are current; under the orthographic projection it should light
// exactly one pixel.
void WhiteSquare(float x, float y)
{
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + 1, y);
    glVertex2f(x + 1, y + 1);
    glVertex2f(x, y + 1);
    glEnd();
}
} // namespace

TEST(Projection, OrthoCoversTheLogicalScreenFromTheBottomLeft)
{
    EnsureGLContext();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    InitOrthoProjection();
    EXPECT_EQ(GL_MODELVIEW, MatrixMode());
    float mv[16];
    Matrix(GL_MODELVIEW_MATRIX, mv);
    // The shift keeps edges off pixel centres: the square at 0 spans 0.375 to 1.375, which takes
    // in centre 0.5 but not 1.5.
    EXPECT_FLOAT_EQ(0.375f, mv[12]);
    EXPECT_FLOAT_EQ(0.375f, mv[13]);

    WhiteSquare(0, 0);
    WhiteSquare(639, 479);
    EXPECT_EQ(255, ReadPixel(0, 0).r);
    EXPECT_EQ(0, ReadPixel(1, 1).r);
    EXPECT_EQ(255, ReadPixel(639, 479).r);
    EXPECT_EQ(0, ReadPixel(638, 478).r);
}

TEST(Projection, PerspectiveUsesThePlatformAspectRatio)
{
    EnsureGLContext();
    for (float aspect : {4.0f / 3.0f, 16.0f / 9.0f})
    {
        // The platform object is shared and nothing restores it, so a test that depends on the
        // ratio sets its own.
        Platform::GetPlatform().aspectRatio = aspect;
        InitPerspectiveProjection(75.0f, 0.1f, 100.0f);
        EXPECT_EQ(GL_PROJECTION, MatrixMode());
        float p[16];
        Matrix(GL_PROJECTION_MATRIX, p);
        // Dividing by 360 halves the angle while converting to radians: f = 1 / tan(37.5 degrees),
        // about 1.303, so p[0] is about 0.977 at 4:3.
        float f = 1.0f / std::tan(75.0f * 3.14159265f / 360.0f);
        EXPECT_NEAR(f, p[5], 1e-4f);
        EXPECT_NEAR(f / aspect, p[0], 1e-4f);
        EXPECT_FLOAT_EQ(-1.0f, p[11]);
    }
}

TEST(Projection, CameraLooksFromTheEyeAtTheTarget)
{
    EnsureGLContext();
    // Start in the other mode, so the check below shows that InitCamera itself switches to
    // modelview.
    glMatrixMode(GL_PROJECTION);
    InitCamera(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    EXPECT_EQ(GL_MODELVIEW, MatrixMode());
    float mv[16];
    Matrix(GL_MODELVIEW_MATRIX, mv);
    EXPECT_FLOAT_EQ(-5.0f, mv[14]);
    EXPECT_FLOAT_EQ(1.0f, mv[0]);
    EXPECT_FLOAT_EQ(1.0f, mv[5]);

    // A point straight ahead lands in the middle of the viewport.
    Platform::GetPlatform().aspectRatio = 4.0f / 3.0f;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // This leaves projection mode current; InitCamera must follow to select modelview before the
    // vertices are drawn.
    InitPerspectiveProjection(75.0f, 0.1f, 100.0f);
    InitCamera(vec3(0, 0, 5), vec3(0, 0, 0), vec3(0, 1, 0));
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    // At distance 5 the half-width of 0.1 projects to about 6 pixels on a 640x480 viewport, far
    // from the corner sampled below.
    glVertex3f(-0.1f, -0.1f, 0);
    glVertex3f(0.1f, -0.1f, 0);
    glVertex3f(0.1f, 0.1f, 0);
    glVertex3f(-0.1f, 0.1f, 0);
    glEnd();
    EXPECT_EQ(255, ReadPixel(320, 240).r);
    EXPECT_EQ(0, ReadPixel(10, 10).r);
}

TEST(Projection, ClearUsesTheGivenBuffers)
{
    EnsureGLContext();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    cross_glClear(GL_COLOR_BUFFER_BIT);
    Pixel p = ReadPixel(5, 5);
    EXPECT_EQ(0, p.r);
    EXPECT_EQ(255, p.g);
}
