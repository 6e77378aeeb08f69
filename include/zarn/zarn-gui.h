// zarn-gui: a menu rebuilt every frame, and rectangle drawing.
//
// MenuCreator is begun each frame at a screen position together with the
// pointer and its button; every call (panel, text, button, toggle) draws its
// row straight away under the one before and, for buttons and toggles,
// returns whether it was clicked. DrawBox and DrawBoxF draw an outline or a
// filled rectangle with the GL state the caller left. Positions are in 2D
// screen units with y pointing up. Uses zarn-font and OpenGL.
#pragma once

#include "zarn-font.h"
#include "zarn-types.h"

namespace zarn
{

class MenuCreator
{
public:
    float x = 0.0f;
    float y = 0.0f;  // top edge of the next row
    float w = 0.0f;
    float textHeight = 1.0f;   // text height = font cell height x textHeight
    float rowHeightEm = 0.0f;  // row height in text heights
    bool buttonPress = false;
    float cursorX = 0.0f;
    float cursorY = 0.0f;
    u32 bg = 0;
    u32 border = 0;
    u32 text = 0;
    u32 highlight = 0;
    Font* currentFont = nullptr;  // not owned

    // A menu without a font, which must not draw rows.
    MenuCreator();
    MenuCreator(Font* font, float textHeight, float rowHeightEm);

    void StartMenu(int x, int y, int w, float cursorX, float cursorY, bool buttonPress);
    void SetColors(u32 bg, u32 border, u32 text, u32 highlight);
    void Panel(int height, u32 color);
    void Text(const char* label);
    bool Button(const char* label);
    // Flips the value when clicked; the check box shows the value on entry.
    bool Toggle(const char* label, bool& value);

private:
    float RowHeight() const;
    bool UnderPointer(float rowH) const;
    void RowBackground(bool hot, float rowH);
    void PrintLabel(float left, float rowH, const char* label);
};

void DrawBox(short x0, short y0, short x1, short y1, u32 color);
void DrawBoxF(short x0, short y0, short x1, short y1, u32 color);

} // namespace zarn
