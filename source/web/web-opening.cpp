// The opening screen of the browser build: the application's background
// (its clear colour), its chosen picture and one line of text asking for
// the click or key that lets the page start the sound.
#include "web-platform.h"

#include <GL/gl.h>

#include "zarn-debugfont.h"
#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-main.h"
#include "zarn-opengl.h"

namespace zarn
{

namespace
{

const char* const kOpeningLine = "Click or press a key to open";
Image* openingPicture = nullptr;
Font* openingFont = nullptr;

} // namespace

void SetOpeningPicture(Image* picture)
{
    openingPicture = picture;
}

void DrawOpeningScreen()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const short centreX = (short)(GetScreenWidth() / 2);
    const short centreY = (short)(GetScreenHeight() / 2);
    if (openingPicture != nullptr)
        openingPicture->Draw2DAligned(centreX, (short)(centreY + 40), 2.0f, Centered, Centered);
    if (openingFont == nullptr)
        openingFont = LoadDebugFont();
    if (openingFont != nullptr)
        openingFont->Print(Black, (float)centreX, (float)(centreY - 140), 16.0f, Centered, Centered, kOpeningLine);
}

} // namespace zarn
