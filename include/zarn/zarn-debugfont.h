// zarn-debugfont: the built-in 8 x 8 font.
//
// A 128 x 64 picture of 16 x 8 cells compiled into the library: the
// printable characters from space to tilde, an empty cell, then the 32
// DOSAscii icons. LoadDebugFont uploads it and binds a Font to it, so a
// program can print without any asset file. Depends on zarn-font and OpenGL.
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
