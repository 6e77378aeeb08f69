// Fixed-point RGB to Y'CbCr, BT.709 studio range (Y 16-235, Cb/Cr 16-240).
// The loops are kept plain so the compiler can vectorise them; the file is
// built for the baseline processor and again for AVX2, chosen at load time.
#include "pc-record-yuv.h"

#include <cstddef>

namespace zarn
{

namespace
{

// Weights scaled by 2^16 (luma, of one pixel) and 2^18 (chroma, of the sum
// of four pixels). The chroma rows sum to exactly zero, so greys give 128.
const int kYr = 11966, kYg = 40254, kYb = 4064;
const int kUr = -6596, kUg = -22189, kUb = 28785;
const int kVr = 28785, kVg = -26145, kVb = -2640;

// R and B: byte offsets of red and blue within a pixel.
template <int R, int B>
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void RowPair(const uint8_t* top, const uint8_t* below, int width, uint8_t* lumaTop, uint8_t* lumaBelow, uint8_t* cb,
             uint8_t* cr)
{
    for (int x = 0; x < width; ++x)
    {
        lumaTop[x] = (uint8_t)((kYr * top[4 * x + R] + kYg * top[4 * x + 1] + kYb * top[4 * x + B] + (16 << 16) +
                                (1 << 15)) >> 16);
        lumaBelow[x] = (uint8_t)((kYr * below[4 * x + R] + kYg * below[4 * x + 1] + kYb * below[4 * x + B] +
                                  (16 << 16) + (1 << 15)) >> 16);
    }
    for (int i = 0; i < width / 2; ++i)
    {
        const uint8_t* p = top + 8 * i;
        const uint8_t* q = below + 8 * i;
        const int r = p[R] + p[4 + R] + q[R] + q[4 + R];
        const int g = p[1] + p[5] + q[1] + q[5];
        const int b = p[B] + p[4 + B] + q[B] + q[4 + B];
        cb[i] = (uint8_t)((kUr * r + kUg * g + kUb * b + (128 << 18) + (1 << 17)) >> 18);
        cr[i] = (uint8_t)((kVr * r + kVg * g + kVb * b + (128 << 18) + (1 << 17)) >> 18);
    }
}

} // namespace

void PictureToYuv420(const uint8_t* pixels, int width, int height, bool bgra, uint8_t* const planes[3],
                     const int strides[3])
{
    const size_t rowBytes = (size_t)width * 4;
    for (int y = 0; y + 1 < height; y += 2)
    {
        // Output row y is input row height - 1 - y.
        const uint8_t* top = pixels + rowBytes * (size_t)(height - 1 - y);
        const uint8_t* below = top - rowBytes;
        uint8_t* lumaTop = planes[0] + (ptrdiff_t)strides[0] * y;
        uint8_t* cb = planes[1] + (ptrdiff_t)strides[1] * (y / 2);
        uint8_t* cr = planes[2] + (ptrdiff_t)strides[2] * (y / 2);
        if (bgra)
            RowPair<2, 0>(top, below, width, lumaTop, lumaTop + strides[0], cb, cr);
        else
            RowPair<0, 2>(top, below, width, lumaTop, lumaTop + strides[0], cb, cr);
    }
}

} // namespace zarn
