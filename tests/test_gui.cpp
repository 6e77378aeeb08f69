// The immediate-mode menu and the box operations, checked by pixels read
// back from a real OpenGL context.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx_helpers.h"
#include "support/gl_context.h"
#include "zarn-debugfont.h"
#include "zarn-gui.h"

using gfx_test::Box;
using gfx_test::CaptureStdout;
using gfx_test::DrawnBox;
using zarn_test::Pixel;
using zarn_test::ReadPixel;
using namespace zarn;

namespace
{

// Packed as red, green, blue, alpha from the highest byte down. The Pixel constants below are the
// same colours as they read back, so each pair has to change together.
const u32 kBg = 0x202020FF;
const u32 kBorder = 0x0000FFFF;
const u32 kText = 0xFFFFFFFF;
const u32 kHighlight = 0x7F7FFFFF;
const Pixel kBgPixel{0x20, 0x20, 0x20, 255};
const Pixel kBorderPixel{0, 0, 255, 255};
const Pixel kTextPixel{255, 255, 255, 255};
const Pixel kHighlightPixel{0x7F, 0x7F, 0xFF, 255};

// Every printable character's glyph is a solid cell.
Font& SolidFont()
{
    static Font font;
    // A missing glyph table marks the font as not loaded yet, so the sheet is made once and then
    // shared. Its 128 x 64 pixels hold 128 cells of 8 x 8, for codes 32 to 159.
    if (font.tList == nullptr)
    {
        std::string bytes = gfx_test::SolidRGBA(128, 64, 255, 255, 255);
        CaptureStdout([&] { font.LoadFromBuffer((const u8*)bytes.data(), bytes.size(), 8, 8, ' '); });
    }
    return font;
}

Font& DebugFont()
{
    static Font* font = nullptr;
    if (font == nullptr)
        CaptureStdout([&] { font = LoadDebugFont(); });
    return *font;
}

// With the defaults, text is 8 * 2 = 16 pixels high and a row is 16 * 1.5 = 24, the numbers that
// most expected positions below are built on. The menu is given the font's address, which stays
// valid because both fonts here are static.
MenuCreator Menu(Font& font, float textHeight = 2.0f, float rowHeightEm = 1.5f)
{
    MenuCreator menu(&font, textHeight, rowHeightEm);
    menu.SetColors(kBg, kBorder, kText, kHighlight);
    return menu;
}

// Whether the colour appears within one pixel of (x, y): lines on pixel
// borders may land on either side.
bool NearPixel(int x, int y, const Pixel& colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (ReadPixel(x + dx, y + dy) == colour)
                return true;
    return false;
}

} // namespace

TEST(Menu, DefaultsAndTheMenuWithoutFont)
{
    MenuCreator plain;
    EXPECT_EQ(nullptr, plain.currentFont);
    EXPECT_EQ(1.0f, plain.textHeight);
    // The pointer (50, 390) is pressed just below the menu's top left corner, so the controls
    // below refuse it for want of a font and not because it misses. The y must stay at 400 too, as
    // no row is laid out.
    plain.StartMenu(10, 400, 100, 50, 390, true);
    bool value = false;
    EXPECT_FALSE(plain.Button("x"));
    EXPECT_FALSE(plain.Toggle("x", value));
    plain.Text("x");
    EXPECT_FALSE(value);
    EXPECT_EQ(400.0f, plain.y);

    MenuCreator menu(&SolidFont(), 2.0f, 1.5f);
    EXPECT_EQ((u32)Black, menu.bg);
    EXPECT_EQ((u32)Blue, menu.border);
    EXPECT_EQ((u32)White, menu.text);
    EXPECT_EQ((u32)LightBlue, menu.highlight);
}

TEST(Menu, DebugFontRowsAreTwentyFourHighWithSixteenPixelText)
{
    gfx_test::PixelProjection();
    MenuCreator menu = Menu(DebugFont());
    // The pointer is far outside the menu, so the row is drawn in its plain colours.
    menu.StartMenu(100, 400, 200, -50, -50, false);
    EXPECT_FALSE(menu.Button("H"));
    // Each control takes its row off y, which is always the top of the next row: 400 - 24 = 376.
    EXPECT_EQ(376.0f, menu.y);
    EXPECT_EQ(kBgPixel, ReadPixel(200, 380));
    // H: columns 1 to 5, rows 0 to 6 of its cell, doubled; its top on the row's top.
    EXPECT_EQ((Box{102, 386, 112, 400}), DrawnBox(101, 377, 60, 23, &kTextPixel));
    menu.Text("H");
    EXPECT_EQ(352.0f, menu.y);
    EXPECT_EQ((Box{102, 362, 112, 376}), DrawnBox(100, 352, 60, 24, &kTextPixel));
}

TEST(Menu, RowHeightIsCutToWholePixels)
{
    gfx_test::PixelProjection();
    // The text height is worked back from the cut row height. Without the cut it would be 11.44 /
    // 1.1 = 10.4 and not 10.
    MenuCreator menu = Menu(SolidFont(), 1.3f, 1.1f); // 8 x 1.3 x 1.1 = 11.44
    menu.StartMenu(100, 400, 200, -50, -50, false);
    menu.Text("AB");
    EXPECT_EQ(389.0f, menu.y);
    // Text height 11 / 1.1 = 10, glyphs as wide as high.
    EXPECT_EQ((Box{100, 390, 120, 400}), DrawnBox());
}

TEST(Menu, PointerOnAnEdgeIsInside)
{
    gfx_test::PixelProjection();
    // The row covers x 100 to 300 and y 376 to 400, edges included. A NaN compares false with
    // everything, so the inside test has to ask for the pointer being within the edges; asking
    // whether it is beyond one would let NaN through.
    struct Case
    {
        float cx, cy;
        bool inside;
    } cases[] = {
        {300, 376, true},   // right and bottom edges
        {100, 400, true},   // left and top edges
        {200, 388, true},
        {300.01f, 388, false},
        {99.99f, 388, false},
        {200, 375.99f, false},
        {200, 400.01f, false},
        {NAN, 388, false},
        {200, NAN, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cy));
        MenuCreator menu = Menu(SolidFont());
        menu.StartMenu(100, 400, 200, c.cx, c.cy, true);
        EXPECT_EQ(c.inside, menu.Button("A"));
        // Starting again puts y back to 400, so the toggle sits on the same row that the button
        // had.
        menu.StartMenu(100, 400, 200, c.cx, c.cy, true);
        bool value = false;
        EXPECT_EQ(c.inside, menu.Toggle("A", value));
        EXPECT_EQ(c.inside, value);
    }
}

TEST(Menu, PressOutsideEveryRowChangesNothing)
{
    gfx_test::PixelProjection();
    MenuCreator menu = Menu(SolidFont());
    menu.StartMenu(100, 400, 200, 500, 100, true);
    bool a = false;
    bool b = true;
    EXPECT_FALSE(menu.Button("one"));
    EXPECT_FALSE(menu.Toggle("two", a));
    EXPECT_FALSE(menu.Toggle("three", b));
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    // Controls that miss the press still take up their rows: 400 - 3 * 24 = 328.
    EXPECT_EQ(328.0f, menu.y);
}

TEST(Menu, HotButtonIsFilledWithoutOutline)
{
    gfx_test::PixelProjection();
    MenuCreator menu = Menu(DebugFont());
    menu.StartMenu(100, 400, 200, 250, 390, false);
    EXPECT_FALSE(menu.Button("go"));
    // The label is two glyphs, 32 pixels wide, so x 250 shows the row's fill and not text.
    EXPECT_EQ(kHighlightPixel, ReadPixel(250, 380));
    EXPECT_FALSE(NearPixel(100, 388, kBorderPixel));
    EXPECT_FALSE(NearPixel(300, 388, kBorderPixel));

    // The second menu's row covers y 276 to 300, clear of the first one, so both can be checked in
    // the same picture.
    menu.StartMenu(100, 300, 200, 250, 390, false); // pointer elsewhere
    EXPECT_FALSE(menu.Button("go"));
    EXPECT_EQ(kBgPixel, ReadPixel(250, 280));
    EXPECT_TRUE(NearPixel(100, 288, kBorderPixel));
    EXPECT_TRUE(NearPixel(300, 288, kBorderPixel));
    EXPECT_TRUE(NearPixel(200, 300, kBorderPixel));
    EXPECT_TRUE(NearPixel(200, 276, kBorderPixel));
}

TEST(Menu, ToggleFlipsAndShowsTheOldValueThatFrame)
{
    gfx_test::PixelProjection();
    MenuCreator menu = Menu(SolidFont());
    bool value = false;
    menu.StartMenu(100, 400, 200, 250, 390, true);
    EXPECT_TRUE(menu.Toggle("A", value));
    EXPECT_TRUE(value);
    // Check box (102, 378) to (122, 398): outlined, as the value was false.
    EXPECT_EQ(kHighlightPixel, ReadPixel(112, 388));
    // The box is 20 pixels square, the row height less 2 on each side. Its middle shows the
    // highlight because the pointer is over the row, and only its edge has the text colour.
    EXPECT_TRUE(NearPixel(102, 388, kTextPixel));
    // Label at x + rowH + 2, 16 high from the row's top.
    EXPECT_EQ((Box{126, 384, 142, 400}), DrawnBox(124, 377, 40, 23, &kTextPixel));

    // A fresh picture, so that the outline from the first frame cannot be taken for the filled box
    // of the second.
    gfx_test::PixelProjection();
    menu.StartMenu(100, 400, 200, 250, 390, false);
    EXPECT_FALSE(menu.Toggle("A", value));
    EXPECT_TRUE(value);
    EXPECT_EQ(kTextPixel, ReadPixel(112, 388)); // filled now
    // One pixel in from the corner, so the fill must reach the edges of the box and not just its
    // middle.
    EXPECT_EQ(kTextPixel, ReadPixel(103, 379));
}

TEST(Menu, PanelFillsAndTextFollowsBelow)
{
    gfx_test::PixelProjection();
    MenuCreator menu = Menu(SolidFont());
    menu.StartMenu(100, 400, 200, -1, -1, false);
    menu.Panel(30, 0xFF0000FF);
    EXPECT_EQ(370.0f, menu.y);
    EXPECT_EQ((Box{100, 370, 300, 400}), DrawnBox());
    menu.Text("A");
    // Only the part below the panel is searched. The text begins at the panel's bottom edge, 370,
    // and is 16 high.
    EXPECT_EQ((Box{100, 354, 116, 370}), DrawnBox(0, 0, 640, 370));
}

TEST(Boxes, FilledAndOutlined)
{
    gfx_test::PixelProjection();
    DrawBoxF(10, 10, 50, 30, 0x00FF00FF);
    EXPECT_EQ((Box{10, 10, 50, 30}), DrawnBox());
    EXPECT_EQ((Pixel{0, 255, 0, 255}), ReadPixel(30, 20));

    glClear(GL_COLOR_BUFFER_BIT);
    DrawBox(100, 100, 140, 120, 0xFF0000FF);
    Box b = DrawnBox();
    // A line may land on either side of a pixel border, so each edge gets a pixel of leeway. The
    // far edges are 141 and 121 because a line at 140 or 120 is itself one pixel thick.
    EXPECT_NEAR(100, b.x0, 1);
    EXPECT_NEAR(141, b.x1, 1);
    EXPECT_NEAR(100, b.y0, 1);
    EXPECT_NEAR(121, b.y1, 1);
    // The middle must stay black, which tells an outline from a filled box.
    EXPECT_EQ((Pixel{0, 0, 0, 255}), ReadPixel(120, 110));
    EXPECT_TRUE(NearPixel(100, 110, Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(NearPixel(140, 110, Pixel{255, 0, 0, 255}));
}
