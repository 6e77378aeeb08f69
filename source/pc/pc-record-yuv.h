// pc-record-yuv: turns a picture read back from OpenGL into the 4:2:0 planes
// the video encoders take (BT.709, studio range), in one pass.
//
// Done here rather than with swscale: its general path took about a
// seventh of a 1080p recording's processor time, this pass about a quarter
// of that.
#pragma once

#include <cstdint>

namespace zarn
{

// pixels: width x height four-byte pixels, bottom row first, as
// glReadPixels gives them; blue first when bgra is set, else red first.
// width and height must be even. planes/strides: Y, then Cb and Cr at half
// size; row 0 of each is the top of the picture. Every chroma sample is the
// mean of the 2x2 pixels it covers.
void PictureToYuv420(const uint8_t* pixels, int width, int height, bool bgra, uint8_t* const planes[3],
                     const int strides[3]);

} // namespace zarn
