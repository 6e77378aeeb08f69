// zarn-font: text drawn from a sheet of equally sized glyph cells.
//
// Font holds the sheet as an Image plus, for every glyph, the texture
// corners of its cell. The table comes either from a starting character
// (cells taken in code order) or from a string naming what each cell shows.
// Printing lays one textured quad per byte, coloured, scaled to a height and
// aligned on each axis, either on the 2D screen or around the current
// model-view origin. Uses zarn-image, zarn-assert and OpenGL.
#pragma once

#include <cstddef>

#include <GL/gl.h>

#include "zarn-image.h"
#include "zarn-types.h"

namespace zarn
{

class Font
{
public:
    Image fontImage;
    float spacingX = 0.0f;  // extra gap after each glyph, next print only
    float spacingY = 0.0f;  // extra gap between lines, next print only
    float aspect = 1.0f;    // cw / ch
    GLuint textureName = 0;
    short cw = 0;
    short ch = 0;
    vec2* tList = nullptr;  // four corners per glyph; from AllocateAlignedMemory
    char firstIndex = 0;
    int glyphCount = 0;     // glyphs of the current binding
    int glyphCapacity = 0;  // glyphs the table has room for

    Font() = default;
    // Copies get their own table, so each can be destroyed.
    Font(const Font& other);
    Font& operator=(const Font& other);
    ~Font();

    // Sheets from files and buffers load with the Linear filter.
    bool LoadFromImage(const char* path, short cellWidth, short cellHeight, char firstCharacter);
    bool LoadFromImage(const char* path, short cellWidth, short cellHeight, char firstCharacter,
                       short charactersPerRow);
    bool LoadFromImage(const char* path, short cellWidth, short cellHeight, short charactersPerRow,
                       const char* characters);
    // Shares the image's texture.
    bool LoadFromImage(const Image& image, short cellWidth, short cellHeight, char firstCharacter);
    bool LoadFromBuffer(const u8* bytes, size_t length, short cellWidth, short cellHeight, char firstCharacter);

    void Bind(short cellWidth, short cellHeight, char firstCharacter);
    void Bind(short cellWidth, short cellHeight, char firstCharacter, short charactersPerRow);
    // The list holds distinct characters in ascending order, as the sheet does.
    void Bind(short cellWidth, short cellHeight, const char* characters, short charactersPerRow);

    // Corner 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    vec2 GetTextureCoordinate(char character, int corner) const;
    vec2 GetTextureCoordinate(DOSAscii icon, int corner) const;
    short GetCharacterWidth() const { return cw; }
    short GetCharacterHeight() const { return ch; }

    // With LJustify on both axes (x, y) is the top-left corner of the first
    // glyph; RJustify on y stands the text on y, Centered centres it.
    void Print(u32 color, float x, float y, float height, AlignmentModes alignX, AlignmentModes alignY,
               const char* text);
    void Print(u32 color, float height, AlignmentModes alignX, AlignmentModes alignY, const char* text);
    void Print(u32 color, float x, float y, float height, const char* text);
    // Output past 255 characters is cut.
    void Printf(u32 color, float x, float y, float height, AlignmentModes alignX, AlignmentModes alignY,
                const char* format, ...) __attribute__((format(printf, 8, 9)));
    void Printf(u32 color, float height, AlignmentModes alignX, AlignmentModes alignY, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void Printf(u32 color, float x, float y, float height, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void Icon(u32 color, float x, float y, float height, AlignmentModes alignX, AlignmentModes alignY,
              DOSAscii icon);
    // The whole sheet on a quad of one cell's proportions, centred on the origin.
    void DrawSheet();
    // Widens the next Print or Printf only.
    void SetSpacingOnce(float x, float y);

    // Internal: the glyph table builders.
    void CreateTextureCoordList(short rows, short columns, short sheetWidth, short sheetHeight);
    void CreateTextureCoordList(short rows, short columns, short sheetWidth, short sheetHeight,
                                const char* characters);

private:
    bool ReserveGlyphs(int glyphs);
    void SetGlyphCell(int glyph, int column, int row, short sheetWidth, short sheetHeight);
    void WalkCharacterList(short rows, short columns, short sheetWidth, short sheetHeight, const char* characters,
                           int length);
    // The glyph's four corners, or null when the code has no glyph.
    const vec2* GlyphCorners(int code) const;
};

} // namespace zarn
