// zarn-debugfont: an 8 x 8 font that ships inside the library.
//
// The glyph sheet (128 x 64 pixels, 16 columns of 8 rows) lives in the
// binary: ASCII 32 to 126, one blank cell, then the 32 DOSAscii icons.
// LoadDebugFont turns it into a texture and a Font, so a program can show
// text before it has any files of its own. Needs a GL context; built on
// zarn-font.
#pragma once

#include "zarn-font.h"
#include "zarn-types.h"

namespace zarn
{

// One colour-map index per pixel, top row first: 0 ground, 1 glyph.
extern const u8 header_data[128 * 64];
// RGB triples: index 0 black, index 1 white.
extern const u8 header_data_cmap[2][3];

// A new Font the caller owns, cells 8 x 8 from character 32, filters
// GL_NEAREST. Needs a current OpenGL context.
Font* LoadDebugFont();

} // namespace zarn
