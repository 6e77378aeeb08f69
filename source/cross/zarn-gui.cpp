// MenuCreator and the rectangle helpers.
//
// A row draws the moment it is added and pushes the menu's cursor down by
// the row's height; a click is answered in the same call. The rectangles
// change no GL state of their own. Uses zarn-font and OpenGL.
#include "zarn-gui.h"

#include <GL/gl.h>

namespace zarn
{

namespace
{

// Coordinates reach the box operations cut toward zero, then to 16 bits.
short BoxCoordinate(float v)
{
    // 12.9 becomes 12 and -3.7 becomes -3. Callers have to keep positions within the 16-bit range.
    return (short)(int)v;
}

// The corners follow the perimeter, so the same four calls serve the line loop and the filled
// quad. With y0 as the top edge, as menu rows pass it, they run counter-clockwise with y up.
void BoxVertices(short x0, short y0, short x1, short y1)
{
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
}

} // namespace

void DrawBox(short x0, short y0, short x1, short y1, u32 color)
{
    ColorFloats c = ColorToFloats(color);
    glColor3f(c.red, c.green, c.blue);
    glBegin(GL_LINE_LOOP);
    BoxVertices(x0, y0, x1, y1);
    glEnd();
}

void DrawBoxF(short x0, short y0, short x1, short y1, u32 color)
{
    ColorFloats c = ColorToFloats(color);
    glColor3f(c.red, c.green, c.blue);
    glBegin(GL_QUADS);
    BoxVertices(x0, y0, x1, y1);
    glEnd();
}

// Without a font, Text, Button and Toggle return at once and leave the cursor where it is; Panel
// still works.
MenuCreator::MenuCreator() : textHeight(1.0f), currentFont(nullptr) {}

MenuCreator::MenuCreator(Font* font, float textHeight, float rowHeightEm)
    : textHeight(textHeight), rowHeightEm(rowHeightEm), bg(Black), border(Blue), text(White),
      highlight(LightBlue), currentFont(font)
{
}

// Call this before adding rows in each pass. Toggle flips in every pass that has pressed set, so a
// click should set it for one pass only.
void MenuCreator::StartMenu(int left, int top, int width, float pointerX, float pointerY, bool pressed)
{
    x = (float)left;
    y = (float)top;
    w = (float)width;
    cursorX = pointerX;
    cursorY = pointerY;
    buttonPress = pressed;
}

void MenuCreator::SetColors(u32 bgColor, u32 borderColor, u32 textColor, u32 highlightColor)
{
    bg = bgColor;
    border = borderColor;
    text = textColor;
    highlight = highlightColor;
}

float MenuCreator::RowHeight() const
{
    // A character height of 15, textHeight 1 and rowHeightEm 1.5 give 22.5, cut to 22. Callers
    // check the font for null first.
    return (float)(int)((float)currentFont->GetCharacterHeight() * textHeight * rowHeightEm);
}

void MenuCreator::PrintLabel(float left, float rowH, const char* label)
{
    // Dividing by rowHeightEm recovers the glyph height from the row's: 24 / 1.5 is 16. The text
    // hangs from the row's top edge.
    currentFont->Print(text, left, y, rowH / rowHeightEm, LJustify, LJustify, label);
}

bool MenuCreator::UnderPointer(float rowH) const
{
    // Every edge counts as inside; a NaN position fails every test.
    return x <= cursorX && cursorX <= x + w && y - rowH <= cursorY && cursorY <= y;
}

void MenuCreator::RowBackground(bool hot, float rowH)
{
    short x0 = BoxCoordinate(x);
    short y0 = BoxCoordinate(y);
    short x1 = BoxCoordinate(x + w);
    short y1 = BoxCoordinate(y - rowH);
    if (hot)
    {
        DrawBoxF(x0, y0, x1, y1, highlight);
        return;
    }
    DrawBoxF(x0, y0, x1, y1, bg);
    // The border comes after the fill, which would otherwise cover it.
    DrawBox(x0, y0, x1, y1, border);
}

void MenuCreator::Panel(int height, u32 color)
{
    DrawBoxF(BoxCoordinate(x), BoxCoordinate(y), BoxCoordinate(x + w), BoxCoordinate(y - (float)height), color);
    y -= (float)height;
}

void MenuCreator::Text(const char* label)
{
    if (currentFont == nullptr)
        return;
    float rowH = RowHeight();
    PrintLabel(x, rowH, label);
    y -= rowH;
}

bool MenuCreator::Button(const char* label)
{
    if (currentFont == nullptr)
        return false;
    float rowH = RowHeight();
    // The hit test has to run before y moves down, because y is still this row's top edge.
    bool hot = UnderPointer(rowH);
    RowBackground(hot, rowH);
    PrintLabel(x, rowH, label);
    y -= rowH;
    return hot && buttonPress;
}

bool MenuCreator::Toggle(const char* label, bool& value)
{
    if (currentFont == nullptr)
        return false;
    float rowH = RowHeight();
    bool hot = UnderPointer(rowH);
    RowBackground(hot, rowH);

    // The check box is a square inset by 2: with x = 10, y = 100 and a row height of 24 it spans
    // 12 to 32 across and 98 down to 78.
    short bx0 = BoxCoordinate(x + 2.0f);
    short by0 = BoxCoordinate(y - 2.0f);
    short bx1 = BoxCoordinate(x + rowH - 2.0f);
    short by1 = BoxCoordinate(y - rowH + 2.0f);
    if (value)
        DrawBoxF(bx0, by0, bx1, by1, text);
    else
        DrawBox(bx0, by0, bx1, by1, text);

    PrintLabel(x + rowH + 2.0f, rowH, label);
    y -= rowH;
    if (hot && buttonPress)
    {
        // The box was drawn before this flip, so the new state shows on the next pass.
        value = !value;
        return true;
    }
    return false;
}

} // namespace zarn
