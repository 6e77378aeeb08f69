// The opening screen of the browser build: the application's own first
// frame, before any update has run, under the page's prompt for the click
// or key that lets the sound start. The page paints its backdrop and prompt
// before the program has loaded; the frame replaces the backdrop once drawn.
#include "web-platform.h"

#include <GL/gl.h>
#include <emscripten.h>

#include "zarn-main.h"

namespace zarn
{

namespace
{

bool openingDrawn = false;

} // namespace

// Drawn once rather than on every animation frame: the canvas keeps what
// was last drawn, and a program's draw may not expect to run many times
// over the same state.
void DrawOpeningScreen(const PlatformCallback& drawCallback)
{
    if (openingDrawn)
        return;
    openingDrawn = true;
    if (drawCallback)
        drawCallback();
    else
        cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glFlush();
    EM_ASM({
        if (Module['onOpeningDrawn'])
            Module['onOpeningDrawn']();
    });
}

// A canvas that changes size loses its picture.
void RedrawOpeningScreen()
{
    openingDrawn = false;
}

} // namespace zarn
