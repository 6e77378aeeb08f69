// Bitmap fonts and the debug font: glyph tables, text placement and
// spacing checked by pixels read back from a real OpenGL context, the
// debug font's picture against its artwork, and the failure reports.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "gfx_helpers.h"
#include "support/fixtures.h"
#include "support/gl_context.h"
#include "support/process.h"
#include "zarn-debugfont.h"
#include "zarn-font.h"
#include "zarn-main.h"

using gfx_test::Box;
using gfx_test::CaptureStdout;
using gfx_test::DrawnBox;
using namespace zarn;

namespace
{

typedef std::vector<std::string> Glyph; // 8 rows of 8 '#' or '.'

// Rows are filed under the code of the latest '=' line, so "=65" sends the following rows to 'A'.
// Rows before the first '=' line would land under -1, and a code given twice would collect more
// than eight rows; PictureIsTheArtwork's size checks catch both, as well as the empty map that a
// missing file leaves.
std::map<int, Glyph> ReadArtwork()
{
    std::ifstream in(std::string(ZARN_SOURCE_DIR) + "/tools/debugfont/glyphs.txt");
    std::map<int, Glyph> glyphs;
    std::string line;
    int code = -1;
    while (std::getline(in, line))
    {
        if (line.empty() || line.compare(0, 2, "//") == 0)
            continue;
        if (line[0] == '=')
            code = std::stoi(line.substr(1));
        else
            glyphs[code].push_back(line);
    }
    return glyphs;
}

// A font whose every cell is opaque white, so each glyph quad shows whole.
Font SolidFont(int sheetW, int sheetH, short cw, short ch, char first)
{
    std::string bytes = gfx_test::SolidRGBA(sheetW, sheetH, 255, 255, 255);
    Font font;
    // Loading prints progress text, which the capture keeps out of the test output. Uploading the
    // sheet needs a current GL context, so callers set one up first.
    CaptureStdout([&] { EXPECT_TRUE(font.LoadFromBuffer((const u8*)bytes.data(), bytes.size(), cw, ch, first)); });
    return font;
}

// Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
// Coordinates are fractions of the sheet, with the vertical one growing downwards from the
// picture's top row, so top is the smaller number.
void ExpectCorners(const Font& font, char c, float left, float top, float right, float bottom)
{
    SCOPED_TRACE(std::string("character ") + c);
    EXPECT_FLOAT_EQ(left, font.GetTextureCoordinate(c, 0).x);
    EXPECT_FLOAT_EQ(top, font.GetTextureCoordinate(c, 0).y);
    EXPECT_FLOAT_EQ(right, font.GetTextureCoordinate(c, 1).x);
    EXPECT_FLOAT_EQ(top, font.GetTextureCoordinate(c, 1).y);
    EXPECT_FLOAT_EQ(right, font.GetTextureCoordinate(c, 2).x);
    EXPECT_FLOAT_EQ(bottom, font.GetTextureCoordinate(c, 2).y);
    EXPECT_FLOAT_EQ(left, font.GetTextureCoordinate(c, 3).x);
    EXPECT_FLOAT_EQ(bottom, font.GetTextureCoordinate(c, 3).y);
}

// Loaded at the first call and then shared for the rest of the run, so tests must not delete it or
// rebind it. The first caller needs a current GL context, which is why tests set up the projection
// before asking for the font.
Font* DebugFont()
{
    static Font* font = nullptr;
    if (font == nullptr)
        CaptureStdout([&] { font = LoadDebugFont(); });
    return font;
}

// Runs one named scenario in a process of its own, because a failed assertion can abort the
// program and would take the test runner with it. The input answers the assertion prompts: "i"
// ignores one and lets the probe go on, while an empty line lets it abort.
zarn_test::ProcessResult RunProbe(const std::string& which, const std::string& input)
{
    zarn_test::ProcessOptions options;
    options.input = input;
    return zarn_test::RunProcess({zarn_test::ProbePath("gfx_probe"), which}, options);
}

} // namespace

// Debug font ------------------------------------------------------------------

TEST(DebugFont, PictureIsTheArtwork)
{
    std::map<int, Glyph> art = ReadArtwork();
    ASSERT_EQ(128u, art.size()) << "every code from 32 to 159 is drawn";
    for (int code = 32; code <= 159; ++code)
    {
        const Glyph& glyph = art[code];
        ASSERT_EQ(8u, glyph.size()) << code;
        // The picture is 128 pixels wide and holds 16 cells a row. 'A' is code 65, so cell 33,
        // which is row 2, column 1: its pixels start at x 8, y 16, at index 16 * 128 + 8 = 2056.
        int cell = code - 32;
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                int pixel = header_data[((cell / 16) * 8 + y) * 128 + (cell % 16) * 8 + x];
                ASSERT_EQ(glyph[y][x] == '#' ? 1 : 0, pixel) << "code " << code << " row " << y << " column " << x;
            }
        }
    }
    // The OR is 0 only when all three channels are 0, and the AND below is 255 only when all three
    // are 255, so entry 0 must be pure black and entry 1 pure white.
    EXPECT_EQ(0, header_data_cmap[0][0] | header_data_cmap[0][1] | header_data_cmap[0][2]);
    EXPECT_EQ(255, header_data_cmap[1][0] & header_data_cmap[1][1] & header_data_cmap[1][2]);
}

TEST(DebugFont, GlyphsAreDistinctAndKeepToTheirRows)
{
    std::map<int, Glyph> art = ReadArtwork();
    const std::string descenders = ",;gjpqy_";
    std::set<Glyph> seen;
    for (int code = 33; code <= 126; ++code)
    {
        const Glyph& g = art[code];
        SCOPED_TRACE(std::string("character ") + (char)code);
        // A set refuses a duplicate, so a glyph with the same eight rows as an earlier one fails
        // here. The loop starts at 33 because the blank space glyph is checked separately below.
        EXPECT_TRUE(seen.insert(g).second) << "looks like another glyph";
        bool bottomRow = g[7].find('#') != std::string::npos;
        // This works both ways: the listed characters must have ink in the bottom row, and the
        // others must leave it empty so that lines of text stay apart.
        EXPECT_EQ(descenders.find((char)code) != std::string::npos, bottomRow);
        // The underscore is let off, as it may run the full width of its cell and join up with the
        // next one.
        if (code != '_')
        {
            for (const std::string& row : g)
                EXPECT_EQ('.', row[7]) << "the right column keeps glyphs apart";
        }
    }
    EXPECT_EQ(Glyph(8, "........"), art[32]);
    EXPECT_EQ(Glyph(8, "........"), art[127]);
    // The set still holds the characters from 33 to 126, so an icon must differ from those as well
    // as from the other icons.
    for (int code = 128; code <= 159; ++code)
        EXPECT_TRUE(seen.insert(art[code]).second) << "icon " << code;
}

TEST(DebugFont, BindsAnEightPixelGridOverItsOwnTexture)
{
    gfx_test::Context();
    // GL's default alignment is 4, so 8 shows whether the loader puts back the caller's setting or
    // merely resets it to the default.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    Font* font = nullptr;
    std::string out = CaptureStdout([&] { font = LoadDebugFont(); });
    EXPECT_EQ(8, gfx_test::UnpackAlignment());
    // Back to GL's default, so that the odd alignment does not leak into later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ("\tCreating font/sprite coordinates\n", out);

    EXPECT_EQ(8, font->GetCharacterWidth());
    EXPECT_EQ(8, font->GetCharacterHeight());
    EXPECT_FLOAT_EQ(1.0f, font->aspect);
    EXPECT_EQ(' ', font->firstIndex);
    // 'A' is in column 1, row 2 of the 128 x 64 sheet: left 8/128, top 16/64, right 16/128, bottom
    // 24/64.
    ExpectCorners(*font, 'A', 0.0625f, 0.25f, 0.125f, 0.375f);
    EXPECT_FLOAT_EQ(0.125f, font->GetTextureCoordinate(Heart, 0).x);   // cell 98: column 2, row 6
    EXPECT_FLOAT_EQ(0.75f, font->GetTextureCoordinate(Heart, 0).y);
    EXPECT_FLOAT_EQ(0.1875f, font->GetTextureCoordinate(Heart, 2).x);
    EXPECT_FLOAT_EQ(0.875f, font->GetTextureCoordinate(Heart, 2).y);

    // The state is read back from GL rather than from the Font, so this checks what was really
    // uploaded. Nearest filtering matters because blending between texels would blur the glyphs
    // and mix in neighbouring cells.
    GLint min = 0, mag = 0, w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, font->textureName);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(GL_NEAREST, min);
    EXPECT_EQ(GL_NEAREST, mag);
    EXPECT_EQ(128, w);
    EXPECT_EQ(64, h);
    std::vector<unsigned char> texels(128 * 64 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const unsigned char* t = &texels[((size_t)y * 128 + x) * 4];
            // The OR over four channels is 0 only if each one is, so the ground must be
            // transparent as well as black.
            EXPECT_EQ(0, t[0] | t[1] | t[2] | t[3]) << "space cell pixel " << x << "," << y;
        }
    }
    // A's cell: ground transparent black, strokes opaque white.
    int strokes = 0;
    for (int y = 16; y < 24; ++y)
    {
        for (int x = 8; x < 16; ++x)
        {
            const unsigned char* t = &texels[((size_t)y * 128 + x) * 4];
            bool on = header_data[y * 128 + x] != 0;
            // Counted so that the check after the loop can rule out an empty cell, which would
            // otherwise match an empty picture without proving anything.
            strokes += on;
            EXPECT_EQ(on ? 255 : 0, t[0]);
            EXPECT_EQ(on ? 255 : 0, t[3]);
        }
    }
    EXPECT_GT(strokes, 10);
    // LoadDebugFont hands over a new font that the caller has to delete.
    delete font;
}

TEST(DebugFont, PrintsSharpGlyphsAtEightAndSixteenPixels)
{
    gfx_test::PixelProjection();
    std::map<int, Glyph> art = ReadArtwork();
    Font* font = DebugFont();
    struct Case
    {
        int code;
        float height;
    } cases[] = {{'A', 8}, {'g', 8}, {'A', 16}, {'&', 16}, {Heart, 8}, {Heart, 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string((int)c.height));
        glClear(GL_COLOR_BUFFER_BIT);
        // Codes from 128 up have to go through Icon, since Print treats such bytes as blank steps.
        if (c.code >= 128)
        {
            font->Icon(White, 100, 200, c.height, LJustify, LJustify, (DOSAscii)c.code);
        }
        else
        {
            char text[2] = {(char)c.code, 0};
            font->Print(White, 100, 200, c.height, text);
        }
        // Each artwork pixel becomes a block of scale x scale screen pixels: 1 at height 8, 2 at
        // height 16.
        int scale = (int)c.height / 8;
        // With LJustify in both directions the point is the glyph's top left corner, so the square
        // to read starts one glyph height below y 200.
        std::vector<zarn_test::Pixel> px = zarn_test::ReadPixels(100, 200 - (int)c.height, (int)c.height, (int)c.height);
        for (int y = 0; y < (int)c.height; ++y)
        {
            for (int x = 0; x < (int)c.height; ++x)
            {
                // Rows read back bottom first; artwork rows top first.
                bool on = art[c.code][7 - y / scale][x / scale] == '#';
                EXPECT_EQ(on ? 255 : 0, px[(size_t)y * (int)c.height + x].r) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(DebugFont, QuadEdgesOnPixelCentresShowNothingOfTheNeighbouringCells)
{
    // The cells below the spaces hold '0'..'3', whose top rows are drawn; a
    // height of 13.5 puts the quads' bottom edges on pixel centres.
    gfx_test::PixelProjection();
    Font* font = DebugFont();
    // At y 100 the bottom edge lies at 86.5, a pixel centre. At 100.5 it lies at 87 and the top
    // edge takes the pixel centre instead, so both ends of the quad are tried. The x of 10.5 does
    // the same for the left side.
    for (float y : {100.0f, 100.5f})
    {
        SCOPED_TRACE(y);
        glClear(GL_COLOR_BUFFER_BIT);
        font->Print(White, 10.5f, y, 13.5f, "    ");
        // The area read leaves a margin around the four quads, which span 10.5 to 64.5 across and
        // at most 86.5 to 100.5 up, so stray pixels outside them count too.
        std::vector<zarn_test::Pixel> px = zarn_test::ReadPixels(0, 70, 120, 50);
        EXPECT_EQ(0, std::count_if(px.begin(), px.end(), [](const zarn_test::Pixel& p) { return p.r != 0; }));
    }
}

// Glyph tables ------------------------------------------------------------------

TEST(Font, NewFontAndGridTable)
{
    // A font that has loaded nothing has no table and no texture, and a neutral aspect of 1.
    Font fresh;
    EXPECT_EQ(1.0f, fresh.aspect);
    EXPECT_EQ(nullptr, fresh.tList);
    EXPECT_EQ(1.0f, fresh.fontImage.red);
    EXPECT_EQ(0u, fresh.textureName);

    gfx_test::Context();
    Font font = SolidFont(32, 16, 8, 4, 'A'); // 4 rows of 4
    EXPECT_FLOAT_EQ(2.0f, font.aspect);
    ExpectCorners(font, 'A', 0.0f, 0.0f, 0.25f, 0.25f);
    // 'G' is cell 6, so column 2, row 1 of the 4 x 4 grid: left 16/32, top 4/16.
    ExpectCorners(font, 'G', 0.5f, 0.25f, 0.75f, 0.5f);
    ExpectCorners(font, 'P', 0.75f, 0.75f, 1.0f, 1.0f);
    // Codes outside the table have no glyph to lend.
    EXPECT_FLOAT_EQ(0.0f, font.GetTextureCoordinate('Q', 2).x);
    // 'Q' is one past the last glyph 'P' and '@' one before the first, so both ends of the table
    // are tried. Corner 2 is the one to ask for: it is above zero in every real cell, so a zero
    // can only mean there is no glyph.
    EXPECT_FLOAT_EQ(0.0f, font.GetTextureCoordinate('@', 2).x);

    Font copy = font; // its own table
    ExpectCorners(copy, 'G', 0.5f, 0.25f, 0.75f, 0.5f);
}

TEST(Font, CharactersPerRowAndRebinding)
{
    gfx_test::Context();
    Font font = SolidFont(16, 16, 8, 8, 'A'); // 4 glyphs
    EXPECT_EQ(4, font.glyphCount);
    // The row length limits the columns, not the cell width: 'B' drops to the second row yet still
    // spans 8/16 of the sheet. Two rows of one cell leave two glyphs.
    font.Bind(8, 8, 'A', 1); // one column: A, B down the left
    ExpectCorners(font, 'B', 0.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(2, font.glyphCount);
    font.SetSpacingOnce(3, 3);
    font.Bind(4, 4, 'A'); // needs 16 glyphs: a bigger table replaces the old one
    EXPECT_EQ(16, font.glyphCount);
    // Bind drops the spacing set just before it, so a rebound font starts with none pending.
    EXPECT_EQ(0.0f, font.spacingX);
    ExpectCorners(font, 'P', 0.75f, 0.75f, 1.0f, 1.0f);
}

// A characters-per-row far past the sheet used to size the table by
// rows x columns (up to a billion glyphs); cells past the last code a
// lookup can reach are not kept.
TEST(Font, HugeCharactersPerRowKeepsOnlyReachableGlyphs)
{
    gfx_test::Context();
    Font font = SolidFont(16, 64, 8, 8, 'A'); // 8 rows
    font.Bind(1, 1, ' ', 32767);               // 64 rows of 32767 cells
    // The last code that counts is 32767, so the table stops there: 32767 - 32 + 1 = 32736 glyphs,
    // instead of 64 * 32767 = 2097088.
    EXPECT_EQ(32767 - ' ' + 1, font.glyphCount);
    // Some slack above the glyph count is allowed, but nothing near the full grid.
    EXPECT_LE(font.glyphCapacity, 32767 + 129);
    // Cells still follow the codes along the first row.
    vec2 a = font.GetTextureCoordinate('A', 0);
    // 'A' is 33 one-pixel cells along a 16-pixel sheet, giving 2.0625. Coordinates past 1 are
    // expected here, because the row length is taken as given even when it runs off the sheet.
    EXPECT_FLOAT_EQ((float)('A' - ' ') / 16.0f, a.x);
    EXPECT_FLOAT_EQ(0.0f, a.y);
    // There is nothing to compare afterwards; the print just has to get through with a table like
    // this.
    font.Print(White, 0.0f, 0.0f, 8.0f, "any text");
}

TEST(Font, CharacterListSkipsMissingCodes)
{
    gfx_test::Context();
    std::string path = zarn_test::MakeTempDir() + "/ace.png";
    gfx_test::WriteBytes(path, gfx_test::SolidRGBA(24, 8, 255, 255, 255));
    Font* font = nullptr;
    // The sheet holds only the listed characters, side by side, but the table covers every code
    // from 'A' to 'E'. That makes five entries over three cells, and 'B' and 'D', which are not in
    // the list, borrow the first cell.
    std::string out = CaptureStdout([&] { font = LoadFontCustom(path, 8, 8, 3, std::string("ACE")); });
    ASSERT_NE(nullptr, font);
    // Searched for rather than compared whole, since loading the image may print text of its own
    // first.
    EXPECT_NE(std::string::npos,
              out.find("\tCreating font/sprite coordinates\n"
                       "find between 65 and 69: 3 characters\n"
                       "Creating coordinates: rows 1, cperRow 3, textureW 24, textrureH 8\n"
                       "All 3 characters found\n"))
        << out;
    const float third = 8.0f / 24.0f;
    ExpectCorners(*font, 'A', 0.0f, 0.0f, third, 1.0f);
    ExpectCorners(*font, 'B', 0.0f, 0.0f, third, 1.0f);
    ExpectCorners(*font, 'C', third, 0.0f, 2 * third, 1.0f);
    ExpectCorners(*font, 'D', 0.0f, 0.0f, third, 1.0f);
    ExpectCorners(*font, 'E', 2 * third, 0.0f, 1.0f, 1.0f);
    delete font;

    // Two cells only: the walk leaves the sheet before E, which shows the first cell.
    Font small;
    // Gives the image a size of 16 x 8 under texture name 0, with no picture. That is enough here,
    // as Bind works out the cells from the size alone.
    small.fontImage.LoadGLName(0, 16, 8, RGBA);
    out = CaptureStdout([&] { small.Bind(8, 8, "ACE", 2); });
    EXPECT_EQ(std::string::npos, out.find("All 3 characters found"));
    // 'C' still gets the second and last cell, so running out of sheet affects only the characters
    // that come after.
    ExpectCorners(small, 'C', 0.5f, 0.0f, 1.0f, 1.0f);
    ExpectCorners(small, 'E', 0.0f, 0.0f, 0.5f, 1.0f);
}

// Printing ------------------------------------------------------------------------

TEST(Font, LoadersPassTheirArgumentsToTheFont)
{
    // One 32 x 16 sheet through each loader, each with its own cell size,
    // first code and row length, so an argument dropped, swapped or
    // defaulted on the way shows in the glyph table.
    gfx_test::Context();
    std::string path = zarn_test::MakeTempDir() + "/sheet.png";
    const std::string png = gfx_test::SolidRGBA(32, 16, 255, 255, 255);
    gfx_test::WriteBytes(path, png);
    struct Case
    {
        const char* loader;
        // The loaders take different parameters, so each call is wrapped in a function that takes
        // none and the loop can treat them alike.
        std::function<Font*()> load;
        short cw, ch;
        char first;
        int glyphs;
        // A character away from the first cell, whose corners depend on the cell size, the first
        // code and the row length together.
        char probe;
        float left, top, right, bottom;
    };
    // Per row, then the probe's cell: 4 of 8 x 4 gives 16 glyphs, 'G' being cell 6; 2 of 8 x 4
    // gives 4 rows and 8 glyphs, 'E' being cell 3 from 'B'; the list gives 5 codes from 'A' to
    // 'E', with 'E' in the third cell, at the start of row 1; 8 of 4 x 8 gives 16 glyphs, 'k'
    // being cell 10, so column 2, row 1.
    const Case cases[] = {
        {"LoadFont(path)", [&] { return LoadFont(path, 8, 4, 'A'); }, 8, 4, 'A', 16, 'G', 0.5f, 0.25f, 0.75f, 0.5f},
        {"LoadFontCustom(first, per row)", [&] { return LoadFontCustom(path, 8, 4, 'B', 2); }, 8, 4, 'B', 8, 'E',
         0.25f, 0.25f, 0.5f, 0.5f},
        {"LoadFontCustom(per row, list)", [&] { return LoadFontCustom(path, 16, 8, 2, std::string("ACE")); }, 16, 8,
         'A', 5, 'E', 0.0f, 0.5f, 0.5f, 1.0f},
        {"LoadFont(bytes)", [&] { return LoadFont((const u8*)png.data(), png.size(), 4, 8, 'a'); }, 4, 8, 'a', 16,
         'k', 0.25f, 0.5f, 0.375f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loader);
        Font* font = nullptr;
        CaptureStdout([&] { font = c.load(); });
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(c.cw, font->GetCharacterWidth());
        EXPECT_EQ(c.ch, font->GetCharacterHeight());
        EXPECT_FLOAT_EQ((float)c.cw / c.ch, font->aspect);
        EXPECT_EQ(c.first, font->firstIndex);
        EXPECT_EQ(c.glyphs, font->glyphCount);
        EXPECT_EQ(32, font->fontImage.GetWidth());
        EXPECT_NE(0u, font->textureName);
        EXPECT_EQ(font->fontImage.GetTextureId(), font->textureName);
        ExpectCorners(*font, c.probe, c.left, c.top, c.right, c.bottom);
        // Each loader returns a font that belongs to the caller.
        delete font;
    }
}

TEST(Font, TextPlacement)
{
    gfx_test::PixelProjection();
    Font font = SolidFont(16, 16, 8, 8, 'A'); // A B C D
    struct Case
    {
        const char* name;
        float x, y;
        AlignmentModes ax, ay;
        // The literals are split after \x80 and \xff because a hex escape takes as many hex digits
        // as follow, and would swallow the B.
        const char* text;
        // Left, bottom, right, top in window pixels, with y upwards. Glyphs are 16 x 16 here, so
        // right justifying "AB" at 300 starts it at 300 - 32 = 268. "AB\nD" counts four
        // characters, the newline included, and starts at 300 - 64 = 236. Blank steps take up
        // width too: "A\x80B" ends at 10 + 48 = 58.
        Box box;
    } cases[] = {
        {"top-left corner at the point", 10, 100, LJustify, LJustify, "AB", {10, 84, 42, 100}},
        {"right justified", 300, 100, RJustify, LJustify, "AB", {268, 84, 300, 100}},
        {"newline counts and lines share the start", 300, 200, RJustify, LJustify, "AB\nD", {236, 168, 268, 200}},
        {"centred across", 100, 100, Centered, LJustify, "AB", {84, 84, 116, 100}},
        {"stands on y", 10, 100, LJustify, RJustify, "A", {10, 100, 26, 116}},
        {"centred on y", 10, 100, LJustify, Centered, "A", {10, 92, 26, 108}},
        {"byte from 128 up is a blank step", 10, 100, LJustify, LJustify, "A\x80" "B", {10, 84, 58, 100}},
        {"byte below the table is a blank step", 10, 100, LJustify, LJustify, "\tB", {26, 84, 42, 100}},
        {"byte past the table is a blank step", 10, 100, LJustify, LJustify, "AZ\xff" "B", {10, 84, 74, 100}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        glClear(GL_COLOR_BUFFER_BIT);
        font.Print(White, c.x, c.y, 16, c.ax, c.ay, c.text);
        EXPECT_EQ(c.box, DrawnBox());
    }
    // The second line of "AB\nD" starts at the shifted x.
    glClear(GL_COLOR_BUFFER_BIT);
    font.Print(White, 300, 200, 16, RJustify, LJustify, "AB\nD");
    // Only the area below the first line is searched, so the box found is that of 'D' alone.
    EXPECT_EQ((Box{236, 168, 252, 184}), DrawnBox(0, 0, 640, 184));
    // Gaps stay empty.
    glClear(GL_COLOR_BUFFER_BIT);
    font.Print(White, 10, 100, 16, "A\x80" "B");
    // The middle of the blank step, which covers x 26 to 42.
    EXPECT_EQ((zarn_test::Pixel{0, 0, 0, 255}), zarn_test::ReadPixel(34, 92));
    // Print must leave texturing and alpha testing off, or shapes drawn after it would be
    // affected.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST(Font, SpacingAppliesOnceAndEmptyTextClearsIt)
{
    gfx_test::PixelProjection();
    Font font = SolidFont(16, 16, 8, 8, 'A');
    font.SetSpacingOnce(2, 4);
    font.Print(White, 10, 100, 16, "AB\nA");
    // Across: 16 + 2 + 16 = 34, so the right edge is at 44. Down: 16 + 4 + 16 = 36, so the bottom
    // is at 64. The second print below has no spacing and comes to 42 and 68.
    EXPECT_EQ((Box{10, 64, 44, 100}), DrawnBox());
    EXPECT_EQ((zarn_test::Pixel{0, 0, 0, 255}), zarn_test::ReadPixel(26, 92)); // the 2-pixel gap
    glClear(GL_COLOR_BUFFER_BIT);
    font.Print(White, 10, 100, 16, "AB\nA");
    EXPECT_EQ((Box{10, 68, 42, 100}), DrawnBox());

    font.SetSpacingOnce(2, 4);
    // Even a print that draws nothing uses up the pending spacing, so it cannot turn up in some
    // later text.
    font.Print(White, 10, 100, 16, "");
    EXPECT_EQ(0.0f, font.spacingX);
    EXPECT_EQ(0.0f, font.spacingY);

    // Icons neither use nor clear it.
    font.SetSpacingOnce(2, 4);
    font.Icon(White, 10, 100, 16, LJustify, LJustify, Heart);
    EXPECT_EQ(2.0f, font.spacingX);
}

TEST(Font, PrintfCutsLongOutputAndIconsAlign)
{
    gfx_test::PixelProjection();
    Font font = SolidFont(16, 16, 8, 8, 'A');
    std::string many(300, 'A');
    font.Printf(White, 0, 100, 2, "%s", many.c_str());
    // Glyphs are 2 pixels wide, so a width of 510 means that 255 of the 300 characters were kept.
    EXPECT_EQ((Box{0, 98, 510, 100}), DrawnBox());
    glClear(GL_COLOR_BUFFER_BIT);
    // Justifying goes by the formatted text, two characters or 32 pixels, and not by the four of
    // the format string.
    font.Printf(White, 40, 100, 16, RJustify, LJustify, "%c%c", 'A', 'B');
    EXPECT_EQ((Box{8, 84, 40, 100}), DrawnBox());

    Font icons = SolidFont(128, 56, 8, 8, ' '); // codes 32 to 143: Heart but not BlockUnder
    struct Case
    {
        AlignmentModes ax, ay;
        Box box;
    } cases[] = {{LJustify, LJustify, {100, 84, 116, 100}},
                 {RJustify, RJustify, {84, 100, 100, 116}},
                 {Centered, Centered, {92, 92, 108, 108}}};
    for (const Case& c : cases)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        icons.Icon(White, 100, 100, 16, c.ax, c.ay, Heart);
        EXPECT_EQ(c.box, DrawnBox());
    }
    glClear(GL_COLOR_BUFFER_BIT);
    icons.Icon(White, 100, 100, 16, LJustify, LJustify, BlockUnder); // not on this sheet
    // With no pixel lit, DrawnBox gives a default Box.
    EXPECT_EQ(Box(), DrawnBox());
}

TEST(Font, TextShowsWithCullingOnAndInItsColour)
{
    gfx_test::PixelProjection();
    Font font = SolidFont(16, 16, 8, 8, 'A');
    // Quads wound the wrong way round would vanish with back faces culled, so this fixes the
    // winding that glyphs must keep.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    font.Print(0x00FF00FF, 10, 100, 16, "AB");
    glDisable(GL_CULL_FACE);
    EXPECT_EQ((Box{10, 84, 42, 100}), DrawnBox());
    // The colour is packed as red, green, blue, alpha from the highest byte down, so 0x00FF00FF is
    // opaque green.
    EXPECT_EQ((zarn_test::Pixel{0, 255, 0, 255}), zarn_test::ReadPixel(20, 90));

    gfx_test::PixelProjection();
    glEnable(GL_CULL_FACE);
    DebugFont()->Print(White, 10, 100, 16, "Hi");
    glDisable(GL_CULL_FACE);
    // At height 16 the artwork is doubled, so column 1 begins 2 pixels into the cell and the first
    // lit pixel is at x 12.
    EXPECT_EQ(10, DrawnBox().x0 - 2); // H's left stroke sits in column 1 of its cell
}

TEST(Font, DrawSheetShowsOneCellsProportions)
{
    gfx_test::Context();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT);
    Font font = SolidFont(32, 16, 8, 4, 'A'); // cells twice as wide as high
    glScalef(2, 2, 1);
    font.DrawSheet();
    // The view maps 80 pixels to a unit, with its centre at (320, 240). The sheet is drawn as a
    // centred quad of 2 x 1 units, from the cell's aspect of 8/4; doubled by the scale, that is
    // 320 x 160 pixels.
    EXPECT_EQ((Box{160, 160, 480, 320}), DrawnBox());
}

// Failures ------------------------------------------------------------------------

TEST(Font, SheetsThatDoNotLoadAssertAtTheirLines)
{
    struct Case
    {
        const char* which;
        // The expected text includes where the assertion stands in the source, so moving code in
        // zarn-font.cpp means updating these strings.
        const char* expected;
    } cases[] = {
        {"font-missing-26", "Loading image /nonexistent/zarn/font.png\n[NOT FOUND!]\n"
                            "Assert failed! source/cross/zarn-font.cpp:26:Did not load font image file: "
                            "/nonexistent/zarn/font.png\n"},
        {"font-missing-39", "Assert failed! source/cross/zarn-font.cpp:39:Did not load font image file: "
                            "/nonexistent/zarn/font.png\n"},
        {"font-missing-52", "Assert failed! source/cross/zarn-font.cpp:52:Did not load font image file: "
                            "/nonexistent/zarn/font.png\n"},
        {"font-missing-14", "zarn:: Loading image buffer\n\t[INVALID PNG]\n"
                            "Assert failed! source/cross/zarn-font.cpp:14:Did not load font image buffer\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.which);
        zarn_test::ProcessResult r = RunProbe(c.which, "i\n");
        ASSERT_TRUE(r.exited) << r.out << r.err;
        EXPECT_EQ(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.out.find(c.expected)) << r.out;
        // The probe's own report, printed after the ignored assertion: the failed load must leave
        // no texture, table or glyph count behind.
        EXPECT_NE(std::string::npos, r.out.find("result=0 textureName=0 tList=null glyphs=0")) << r.out;
    }
    // Not ignored, the assertion ends the program.
    zarn_test::ProcessResult r = RunProbe("font-missing-26", "\n");
    // A process ended by a signal did not exit, so it has a signal to check and no exit code. The
    // result text must be absent, as the abort comes before it.
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(SIGABRT, r.signal);
    EXPECT_EQ(std::string::npos, r.out.find("result="));
}

TEST(Font, LoadersReleaseFontsThatDidNotLoad)
{
    // Four loaders each fail one assertion, so four answers are needed.
    zarn_test::ProcessResult r = RunProbe("font-loaders-missing", "i\ni\ni\ni\n");
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("loaders=null null null null")) << r.out;
    // Returning null hides whether the half-made font was freed; a leak report on the error output
    // gives that away when the probe is built with leak checking.
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

TEST(Font, CellsBelowOnePixelReportAndDrawNothing)
{
    struct Case
    {
        const char* which;
        std::vector<std::string> lines;
    } cases[] = {
        {"font-zero-width",
         {"Assert failed! source/cross/zarn-font.cpp:437:Character dimensions not set\n",
          "Assert failed! source/cross/zarn-font.cpp:438:Rows and cpr at zero\n"}},
        {"font-zero-height",
         {"Assert failed! source/cross/zarn-font.cpp:437:Character dimensions not set\n",
          "Assert failed! source/cross/zarn-font.cpp:438:Rows and cpr at zero\n"}},
        {"font-list-low-first",
         {"find between 16 and 17: 2 characters\n",
          "Assert failed! source/cross/zarn-font.cpp:359:First character must be space or bigger\n"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.which);
        zarn_test::ProcessResult r = RunProbe(c.which, "i\ni\ni\ni\n");
        ASSERT_TRUE(r.exited) << r.out << r.err;
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        size_t at = 0;
        for (const std::string& line : c.lines)
        {
            // The search starts where the previous line was found, so the messages must also come
            // in the listed order. After a miss the position stays put, and the remaining lines
            // are still looked for.
            size_t found = r.out.find(line, at);
            EXPECT_NE(std::string::npos, found) << line << " in\n" << r.out;
            at = found == std::string::npos ? at : found;
        }
    }
    // Beyond the messages, a cell size of zero must leave the font with no table at all.
    zarn_test::ProcessResult r = RunProbe("font-zero-width", "i\ni\ni\n");
    EXPECT_NE(std::string::npos, r.out.find("tList=null glyphs=0")) << r.out;
}
