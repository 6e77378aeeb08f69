// PNG decoding through libpng into 8-bit texels, top row first, no row gaps.
//
// libpng reports errors by long-jumping back into ReadPNG, so everything
// ReadPNG allocates is reachable from the object or from volatile locals and
// is released on that path. Depends on libpng, zarn-types and port-files.
#include "zarn-png.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "port/port-files.h"
#include "zarn-assert.h"

namespace zarn
{

namespace
{

// With at most 4 bytes per texel, this caps a decoded picture at 1024 * 1024 * 4 = 4194304 bytes.
const int kMaxSide = 1024;
const size_t kSignatureBytes = 8;

// Which transforms libpng should apply so every texel ends up 8 bits per
// channel without a palette; prints the header's description as it goes.
void RequestTransforms(png_structp png, png_infop info)
{
    // Has to run after png_read_info, which fills in the header queried here, and before
    // png_read_update_info, which puts the requests into effect.
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);

    printf("\tColor: ");
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
        printf("grayscale ");
        // Expansion also scales the value, so a 1-bit white becomes 255. Packing alone would leave
        // it as 1, almost black.
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        printf("RGB ");
        break;
    case PNG_COLOR_TYPE_PALETTE:
        printf("palette ");
        // The palette type is gone after this, which is why ReadTextureInfo needs no case for it.
        png_set_palette_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        printf("grayscale with alpha ");
        if (bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        printf("RGBA ");
        break;
    default:
        break;
    }

    printf("Alpha: ");
    // Transparency stored beside the pixels becomes a real alpha channel, so an RGB picture grows
    // from 3 to 4 bytes per texel.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
    {
        printf("YES ");
        png_set_tRNS_to_alpha(png);
    }
    else
    {
        printf("NO ");
    }

    printf("Bit depth: ");
    if (bitDepth == 16)
    {
        printf("16 ");
        // Keeps the high byte of each sample: 0xABCD becomes 0xAB.
        png_set_strip_16(png);
    }
    else if (bitDepth >= 8)
    {
        printf("%d ", bitDepth);
    }
    else
    {
        printf("<8 ");
        png_set_packing(png);
    }
    printf("\n");

    // png_read_image only repairs a missing request by itself in some libpng
    // releases; asking keeps interlaced pictures right everywhere.
    png_set_interlace_handling(png);
}

} // namespace

PNGFile::~PNGFile()
{
    DeleteData();
}

// Leaves a null pointer behind, so calling it again, as the destructor may after a failed read,
// does nothing.
void PNGFile::DeleteData()
{
    free(texels);
    texels = nullptr;
}

// The stream belongs to this method and is closed whether or not the decoding worked; ReadPNG
// leaves it open.
bool PNGFile::ReadFile(const char* path)
{
    FILE* stream = port::OpenFile(path, "rb");
    if (stream == nullptr)
    {
        printf("[NOT FOUND!]\n");
        return false;
    }
    bool result = ReadPNG(stream);
    fclose(stream);
    return result;
}

bool PNGFile::ReadBuffer(const u8* bytes, size_t length)
{
    u8* copy = (u8*)AllocateAlignedMemory(length);
    if (copy == nullptr)
    {
        ZARN_ASSERT_AT(336, false, "Cannot allocate enough memory for image buffer.");
        return false;
    }
    // memcpy needs valid pointers even for zero bytes, so an empty buffer skips it.
    if (length > 0)
        memcpy(copy, bytes, length);
    CacheFlushRange(copy, length);

    FILE* stream = BufferOpen(copy, length, "rb");
    if (stream == nullptr)
    {
        printf("Image buffer failed to open\n");
        free(copy);
        return false;
    }
    bool result = ReadPNG(stream);
    // BufferOpen has already written the bytes to a temporary file, so the copy can go before the
    // stream is closed.
    free(copy);
    fclose(stream);
    return result;
}

// Checks the signature, lets libpng read the header, requests the transforms, allocates for the
// transformed size and then decodes. The caller keeps ownership of the stream. After a failure
// texels is null, though width, height and the format fields may already have changed.
bool PNGFile::ReadPNG(FILE* stream)
{
    // A second read replaces the picture; on failure the object holds none.
    DeleteData();
    u8 signature[kSignatureBytes];
    // Testing the signature first turns away short files and other formats before any libpng
    // structure exists.
    if (fread(signature, 1, kSignatureBytes, stream) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0)
    {
        printf("\t[INVALID PNG]\n");
        return false;
    }

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
    {
        printf("\t[FAILED TO READ]\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        printf("\t[FAILED TO GET INFO]\n");
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }

    // Written between setjmp and a possible longjmp, so kept volatile. The
    // new texels join the object only once decoded, so a failure cannot
    // leave it holding half a picture.
    GLubyte* volatile fresh = nullptr;
    png_bytep* volatile rows = nullptr;
    // setjmp returns 0 when first called and nonzero when libpng reports an error in any call
    // below. Both pointers start null, and freeing null is harmless, so this branch works however
    // far the read had got.
    if (setjmp(*png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf))))
    {
        free(fresh);
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_init_io(png, stream);
    // The signature has already been consumed; without this libpng would look for it again in the
    // bytes that follow and fail.
    png_set_sig_bytes(png, (int)kSignatureBytes);
    png_read_info(png, info);
    RequestTransforms(png, info);
    // From here the info describes the transformed picture. A 4-bit palette picture with
    // transparency now reports 8-bit RGBA, and the sizes below rely on that.
    png_read_update_info(png, info);

    png_uint_32 w = 0;
    png_uint_32 h = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    bool ok = true;
    if (w > (png_uint_32)kMaxSide || h > (png_uint_32)kMaxSide)
    {
        printf("\t[TOO LARGE: MAX 1024]\n");
        ok = false;
    }
    if (ok)
    {
        printf("\tSize: %u x %u\n", (unsigned)w, (unsigned)h);
        width = (GLsizei)w;
        height = (GLsizei)h;
        // Sets bytesPerPixel, which the row size below is computed from.
        if (!ReadTextureInfo(colorType))
        {
            printf("\t[STRANGE PNG COLOR TYPE]\n");
            ok = false;
        }
    }
    size_t rowBytes = 0;
    if (ok)
    {
        // A 100 x 50 RGBA picture has rows of 400 bytes and 20000 bytes in total.
        rowBytes = (size_t)w * (size_t)bytesPerPixel;
        size_t total = (uint64_t)rowBytes * (uint64_t)h;
        printf("\tAllocating %zu bytes\n", total);
        fresh = (GLubyte*)AllocateAlignedMemory(total);
        if (fresh == nullptr)
        {
            printf("\t[OUT OF MEMORY]\n");
            ok = false;
        }
    }
    if (ok)
    {
        rows = (png_bytep*)AllocateAlignedMemory(sizeof(png_bytep) * h);
        if (rows == nullptr)
        {
            free(fresh);
            ok = false;
        }
    }
    if (!ok)
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // libpng writes each row through its own pointer. With 400-byte rows, row 2 starts at byte
    // 800, directly after row 1.
    for (png_uint_32 i = 0; i < h; ++i)
        rows[i] = fresh + (size_t)i * rowBytes;
    CacheFlushRange(rows, sizeof(png_bytep) * h);

    png_read_image(png, rows);
    // Reading the trailing chunks can still raise an error, so the texels are handed to the object
    // only after this has returned.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    free(rows);
    rows = nullptr;
    texels = fresh;

    printf("\tPNG read done\n");
    CacheFlushRange(texels, rowBytes * h);
    return true;
}

// Takes the colour type as it stands after the transforms. pngFormat is stored even when the type
// is refused; the getters then reach their default cases.
bool PNGFile::ReadTextureInfo(int colorType)
{
    pngFormat = colorType;
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
        bytesPerPixel = 1;
        return true;
    case PNG_COLOR_TYPE_RGB:
        bytesPerPixel = 3;
        return true;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        bytesPerPixel = 2;
        return true;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        bytesPerPixel = 4;
        return true;
    default:
        printf("\tUnsupported PNG COLOR TYPE!\n");
        return false;
    }
}

GLenum PNGFile::GetGLFormat() const
{
    switch (pngFormat)
    {
    case PNG_COLOR_TYPE_GRAY:
        return GL_LUMINANCE;
    case PNG_COLOR_TYPE_RGB:
        return GL_RGB;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return GL_LUMINANCE_ALPHA;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return GL_RGBA;
    default:
        printf("\tUnsupported PNG COLOR TYPE!\n");
        return 0;
    }
}

// Returns the data type of one channel rather than an internal format; it is the same for all four
// colour types because every channel is a byte.
GLenum PNGFile::GetGLInternalFormat() const
{
    switch (pngFormat)
    {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return GL_UNSIGNED_BYTE;
    default:
        printf("\tUnsupported PNG COLOR TYPE!\n");
        return 0;
    }
}

// Packs red into the top byte and alpha into the lowest: RGB texel 11 22 33 (hex) gives
// 0x112233FF. The coordinates are not checked, so they must lie inside a loaded picture. At width
// 10 with 3 bytes per texel, (2, 1) starts at byte 3 * (2 + 10) = 36.
u32 PNGFile::GetRGBA(int x, int y) const
{
    const GLubyte* t = texels + (size_t)bytesPerPixel * ((size_t)x + (size_t)y * (size_t)width);
    switch (pngFormat)
    {
    case PNG_COLOR_TYPE_GRAY:
        // Grey goes to all three colour channels; nothing past the texel is read.
        return ((u32)t[0] << 24) | ((u32)t[0] << 16) | ((u32)t[0] << 8) | 0xFFu;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return ((u32)t[0] << 24) | ((u32)t[0] << 16) | ((u32)t[0] << 8) | (u32)t[1];
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return ((u32)t[0] << 24) | ((u32)t[1] << 16) | ((u32)t[2] << 8) | (u32)t[3];
    case PNG_COLOR_TYPE_RGB:
        break;
    default:
        printf("\tUnsupported PNG COLOR TYPE!\n");
        break;
    }
    return ((u32)t[0] << 24) | ((u32)t[1] << 16) | ((u32)t[2] << 8) | 0xFFu;
}

// Uses the first channel alone, so a colour picture yields its red. The factor is 1/256: 128 gives
// 0.5 and 255 gives 0.99609375, so 1.0 is never reached. As in GetRGBA, the coordinates must be
// inside the picture.
float PNGFile::GetGrayscale(int x, int y) const
{
    const GLubyte* t = texels + (size_t)bytesPerPixel * ((size_t)x + (size_t)y * (size_t)width);
    return (float)t[0] * 0.00390625f;
}

} // namespace zarn
