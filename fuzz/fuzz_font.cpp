// Font bindings with any cell size, first character, characters per row and
// character list on the debug font's sheet, then any text through Print:
// no binding may make a lookup or a print read outside the glyph table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_context.h"
#include "zarn-debugfont.h"
#include "zarn-font.h"

// One debug font is loaded at start-up, and its image backs the font under test in each run. Bytes
// are consumed in a fixed order: mode, cell sizes, first character, row length, two strings, then
// spacing and icon values. The mode's low two bits pick the binding call and its higher bits the
// alignments. The bound font then prints, is looked up, draws an icon and is copied.
static zarn::Font* sheet = nullptr;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarn_fuzz::QuietStdout();
    zarn_fuzz::MakeGLContext();
    sheet = zarn::LoadDebugFont();
    if (sheet == nullptr)
        abort();
    return 0;
}

namespace
{

// Reading past the end gives zero or an empty string, so an input of any length, even none, still
// drives a full run.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    short Short()
    {
        // The low byte is read in its own statement because the operands of | have no fixed order;
        // bytes 34 12 (hex) give 0x1234.
        uint8_t lo = Byte();
        return (short)(uint16_t)(lo | (Byte() << 8));
    }
    // Bytes up to a zero or the end.
    std::string Text()
    {
        std::string s;
        while (pos < size && data[pos] != 0)
            s += (char)data[pos++];
        if (pos < size)
            ++pos;
        return s;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    uint8_t mode = in.Byte();
    short cellWidth = in.Short();
    short cellHeight = in.Short();
    char first = (char)in.Byte();
    short perRow = in.Short();
    std::string characters = in.Text();
    std::string text = in.Text();

    zarn::Font font;
    switch (mode % 4)
    {
    case 0:
        font.LoadFromImage(sheet->fontImage, cellWidth, cellHeight, first);
        break;
    case 1:
        font.LoadFromImage(sheet->fontImage, 8, 8, ' ');
        font.Bind(cellWidth, cellHeight, first, perRow);
        break;
    case 2:
        font.LoadFromImage(sheet->fontImage, 8, 8, ' ');
        font.Bind(cellWidth, cellHeight, characters.c_str(), perRow);
        break;
    default:
        font.LoadFromImage(sheet->fontImage, 8, 8, ' ');
        font.Bind(cellWidth, cellHeight, first);
        break;
    }
    zarn::AlignmentModes modes[] = {zarn::LJustify, zarn::Centered, zarn::RJustify};
    font.SetSpacingOnce((float)(int8_t)in.Byte(), (float)(int8_t)in.Byte());
    // Mode 22 shows the split: 22 % 4 picks case 2, (22 >> 2) % 3 = 2 gives RJustify and (22 >> 4)
    // % 3 = 1 gives Centered.
    font.Print(0xFFFFFFFFu, 10.0f, 400.0f, 16.0f, modes[(mode >> 2) % 3], modes[(mode >> 4) % 3], text.c_str());
    volatile float sink = 0.0f;
    // Corners -1 and 4 lie just outside 0 to 3, to probe both edges of the lookup.
    for (char c : text)
        for (int corner = -1; corner <= 4; ++corner)
            sink = sink + font.GetTextureCoordinate(c, corner).x;
    font.Icon(0xFF00FF00u, 20.0f, 20.0f, 8.0f, zarn::LJustify, zarn::LJustify, (zarn::DOSAscii)in.Byte());
    zarn::Font copy(font);
    copy.Print(0xFF0000FFu, 16.0f, zarn::Centered, zarn::Centered, text.c_str());
    (void)sink;
    return 0;
}
