// zarn-letterbox: the viewport that shows the program's picture as large as
// a surface allows, centred, with its shape kept. The window, the browser
// canvas and the recording all draw through it, so each shows the same
// picture at the same size. Depends only on OpenGL; the recorder module
// compiles it in too.
#pragma once

namespace zarn
{

// surface: the drawable's size in pixels; picture: the window size the
// program was opened with (640x480, or 854x480 for wide screens).
void SetLetterboxViewport(int surfaceWidth, int surfaceHeight, int pictureWidth, int pictureHeight);

} // namespace zarn
