// Bitmap fonts: glyph tables cut from a sheet, and text as one quad per byte.
//
// The glyph table holds four texture coordinates per glyph (top-left,
// top-right, bottom-right, bottom-left), v = 0 on the sheet's top row. A byte
// without a glyph advances the pen like a glyph and draws nothing, so bad
// text never reads outside the table. Depends on zarn-image, zarn-assert and
// OpenGL.
#include "zarn-font.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zarn-assert.h"

namespace zarn
{

namespace
{

const int kCorners = 4;
const size_t kPrintfBufferSize = 256;
// No lookup goes past this code (icons travel as 16-bit codes), so cells
// beyond it would only cost memory: a stray characters-per-row could
// otherwise ask for a table of a billion glyphs.
const int kLastCode = 32767;

// Cells along one side; a cell size below 1 gives none instead of a
// division by zero.
short CellCount(short sheetSize, short cellSize)
{
    // The division drops a partial cell at the far edge: a sheet 100 wide with cells of 16 gives
    // 6.
    return cellSize < 1 ? 0 : (short)(sheetSize / cellSize);
}

// Opens a GL_QUADS batch, so until EndGlyphs only per-vertex calls such as glTexCoord and glVertex
// are legal. The alpha test drops fragments at or below 0.3, which keeps a cell's transparent
// background from covering what lies behind.
void BeginGlyphs(GLuint texture, u32 color)
{
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.3f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    ColorFloats c = ColorToFloats(color);
    glColor3f(c.red, c.green, c.blue);
    glBegin(GL_QUADS);
}

void EndGlyphs()
{
    // glEnd has to come first, since the state calls below are errors inside a batch.
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
}

// The table's coordinates lie on the cell borders. A pixel whose centre
// falls exactly on a quad's edge would sample the neighbouring cell's first
// row or column, so the quad samples a hair (1/256 of the cell) inside them.
const float kEdgeGuard = 1.0f / 256.0f;

void GuardedTexCoord(const vec2& corner, const vec2& opposite)
{
    // With a corner at 0.0625 and its opposite at 0.125, the sample moves by 0.0625 / 256 to about
    // 0.06274. The sign of the difference gives the direction, so one formula moves all four
    // corners inward.
    glTexCoord2f(corner.x + (opposite.x - corner.x) * kEdgeGuard, corner.y + (opposite.y - corner.y) * kEdgeGuard);
}

// One glyph hanging down from (x, y), counter-clockwise with y up.
void GlyphQuad(const vec2* corners, float x, float y, float w, float height)
{
    // Corners go out in reverse table order to start at the bottom left; a corner's opposite is
    // two entries away.
    GuardedTexCoord(corners[3], corners[1]);
    glVertex3f(x, y - height, 0.0f);
    GuardedTexCoord(corners[2], corners[0]);
    glVertex3f(x + w, y - height, 0.0f);
    GuardedTexCoord(corners[1], corners[3]);
    glVertex3f(x + w, y, 0.0f);
    GuardedTexCoord(corners[0], corners[2]);
    glVertex3f(x, y, 0.0f);
}

float AlignedX(float x, float textWidth, AlignmentModes alignX)
{
    // Text 50 wide at x = 100 starts at 50 for RJustify, 75 for Centered and 100 otherwise.
    if (alignX == RJustify)
        return x - textWidth;
    if (alignX == Centered)
        return x - textWidth * 0.5f;
    return x;
}

float AlignedY(float y, float height, AlignmentModes alignY)
{
    // The result is the top of the first line, because glyphs hang down from the pen. RJustify
    // therefore adds the height: y = 10 and height 4 give a top of 14 and a bottom edge on y.
    if (alignY == RJustify)
        return y + height;
    if (alignY == Centered)
        return y + height * 0.5f;
    return y;
}

} // namespace

// The assignment frees the tList it finds, so the class's member initialisers must already have
// made it null here.
Font::Font(const Font& other)
{
    *this = other;
}

Font& Font::operator=(const Font& other)
{
    if (this == &other)
        return *this;
    // If this allocation fails, the other fields are still taken over, but the table is null and
    // both counts are zero, so lookups find no glyph.
    vec2* copy = nullptr;
    if (other.tList != nullptr && other.glyphCapacity > 0)
    {
        // The whole capacity is copied, not just the glyphs in use, so glyphCapacity stays true
        // for the new block.
        size_t bytes = sizeof(vec2) * kCorners * (size_t)other.glyphCapacity;
        copy = (vec2*)AllocateAlignedMemory(bytes);
        if (copy != nullptr)
            memcpy((void*)copy, other.tList, bytes);
    }
    free(tList);
    fontImage = other.fontImage;
    spacingX = other.spacingX;
    spacingY = other.spacingY;
    aspect = other.aspect;
    textureName = other.textureName;
    cw = other.cw;
    ch = other.ch;
    tList = copy;
    firstIndex = other.firstIndex;
    glyphCount = copy != nullptr ? other.glyphCount : 0;
    glyphCapacity = copy != nullptr ? other.glyphCapacity : 0;
    return *this;
}

Font::~Font()
{
    free(tList);
}

// Loading --------------------------------------------------------------------

bool Font::LoadFromImage(const char* path, short cellWidth, short cellHeight, char firstCharacter)
{
    // A file that does not decode leaves the image's texture name unchanged and skips Bind, so
    // glyphs from an earlier load stay in place. True says only that the image decoded: Bind has
    // no result, and a bad cell size ends in an empty font.
    if (!fontImage.LoadFile(path, Linear))
    {
        ZARN_ASSERTF_AT(26, false, "Did not load font image file: %s", path);
        textureName = fontImage.GetTextureId();
        return false;
    }
    textureName = fontImage.GetTextureId();
    printf("\tCreating font/sprite coordinates\n");
    Bind(cellWidth, cellHeight, firstCharacter);
    return true;
}

bool Font::LoadFromImage(const char* path, short cellWidth, short cellHeight, char firstCharacter,
                         short charactersPerRow)
{
    if (!fontImage.LoadFile(path, Linear))
    {
        ZARN_ASSERTF_AT(39, false, "Did not load font image file: %s", path);
        textureName = fontImage.GetTextureId();
        return false;
    }
    textureName = fontImage.GetTextureId();
    printf("\tCreating font/sprite coordinates\n");
    Bind(cellWidth, cellHeight, firstCharacter, charactersPerRow);
    return true;
}

bool Font::LoadFromImage(const char* path, short cellWidth, short cellHeight, short charactersPerRow,
                         const char* characters)
{
    // The characters are listed in the order of their cells on the sheet; Bind takes the first one
    // as the table's first code.
    if (!fontImage.LoadFile(path, Linear))
    {
        ZARN_ASSERTF_AT(52, false, "Did not load font image file: %s", path);
        textureName = fontImage.GetTextureId();
        return false;
    }
    textureName = fontImage.GetTextureId();
    printf("\tCreating font/sprite coordinates\n");
    Bind(cellWidth, cellHeight, characters, charactersPerRow);
    return true;
}

bool Font::LoadFromImage(const Image& image, short cellWidth, short cellHeight, char firstCharacter)
{
    fontImage = image;
    textureName = fontImage.GetTextureId();
    printf("\tCreating font/sprite coordinates\n");
    Bind(cellWidth, cellHeight, firstCharacter);
    return true;
}

bool Font::LoadFromBuffer(const u8* bytes, size_t length, short cellWidth, short cellHeight, char firstCharacter)
{
    if (!fontImage.LoadBuffer(bytes, length, Linear))
    {
        ZARN_ASSERT_AT(14, false, "Did not load font image buffer");
        textureName = fontImage.GetTextureId();
        return false;
    }
    // Decoding creates a new texture, so the name has to be read again after each load.
    textureName = fontImage.GetTextureId();
    Bind(cellWidth, cellHeight, firstCharacter);
    return true;
}

// Binding --------------------------------------------------------------------

void Font::Bind(short cellWidth, short cellHeight, char firstCharacter)
{
    // A sheet 256 wide with cells of 16 gives 16 characters per row. A cell width below 1 gives 0,
    // which ends in an empty table.
    Bind(cellWidth, cellHeight, firstCharacter, CellCount(fontImage.GetWidth(), cellWidth));
}

void Font::Bind(short cellWidth, short cellHeight, char firstCharacter, short charactersPerRow)
{
    // cw, ch and firstIndex must be set before CreateTextureCoordList, which reads them as
    // members.
    cw = cellWidth;
    ch = cellHeight;
    firstIndex = firstCharacter;
    if (ch >= 1)
        aspect = (float)cw / (float)ch;
    short sheetW = fontImage.GetWidth();
    short sheetH = fontImage.GetHeight();
    CreateTextureCoordList(CellCount(sheetH, ch), charactersPerRow, sheetW, sheetH);
    spacingX = 0.0f;
    spacingY = 0.0f;
}

void Font::Bind(short cellWidth, short cellHeight, const char* characters, short charactersPerRow)
{
    cw = cellWidth;
    ch = cellHeight;
    // A null list is treated as an empty one: code 0 here and no glyphs below.
    firstIndex = characters != nullptr ? characters[0] : 0;
    if (ch >= 1)
        aspect = (float)cw / (float)ch;
    short sheetW = fontImage.GetWidth();
    short sheetH = fontImage.GetHeight();
    CreateTextureCoordList(CellCount(sheetH, ch), charactersPerRow, sheetW, sheetH,
                           characters != nullptr ? characters : "");
    spacingX = 0.0f;
    spacingY = 0.0f;
}

// Makes room for `glyphs` glyphs: keeps a table that is big enough, replaces
// a smaller one. False when there is nothing to hold or no memory.
bool Font::ReserveGlyphs(int glyphs)
{
    glyphCount = 0;
    if (glyphs < 1)
        return false;
    if (tList != nullptr && glyphCapacity >= glyphs)
    {
        glyphCount = glyphs;
        return true;
    }
    // Old coordinates are not carried over, so the caller has to fill every glyph again. If the
    // allocation fails, capacity and count both become 0, in step with the null table.
    free(tList);
    tList = (vec2*)AllocateAlignedMemory(sizeof(vec2) * kCorners * (size_t)glyphs);
    glyphCapacity = tList != nullptr ? glyphs : 0;
    glyphCount = glyphCapacity;
    return tList != nullptr;
}

void Font::SetGlyphCell(int glyph, int column, int row, short sheetWidth, short sheetHeight)
{
    // With 16 by 16 cells on a 256 by 256 sheet, column 1 of row 2 gives left 0.0625, right 0.125,
    // top 0.125 and bottom 0.1875. The caller must have ruled out a zero sheet size and reserved
    // this glyph.
    float left = (float)(cw * column) / (float)sheetWidth;
    float right = (float)(cw * column + cw) / (float)sheetWidth;
    float top = (float)(ch * row) / (float)sheetHeight;
    float bottom = (float)(ch * row + ch) / (float)sheetHeight;
    vec2* corners = tList + kCorners * glyph;
    corners[0] = vec2(left, top);
    corners[1] = vec2(right, top);
    corners[2] = vec2(right, bottom);
    corners[3] = vec2(left, bottom);
}

void Font::CreateTextureCoordList(short rows, short columns, short sheetWidth, short sheetHeight)
{
    ZARN_ASSERT_AT(437, cw >= 1 && ch >= 1, "Character dimensions not set");
    ZARN_ASSERT_AT(438, rows >= 1 && columns >= 1, "Rows and cpr at zero");
    ZARN_ASSERT_AT(439, sheetWidth >= 1 && sheetHeight >= 1, "Texture size is 0");

    // Repeats the asserted conditions, so that where an assertion lets execution go on, a bad size
    // ends in an empty font and not in a division by zero.
    bool usable = cw >= 1 && ch >= 1 && rows >= 1 && columns >= 1 && sheetWidth >= 1 && sheetHeight >= 1;
    if (!usable)
    {
        glyphCount = 0;
        return;
    }
    // For a first code of 32 this is 32736, so the last possible glyph, 32735, has code 32767.
    int reachable = kLastCode - (int)firstIndex + 1;
    if (!ReserveGlyphs(std::min((int)rows * (int)columns, reachable)))
    {
        ZARN_ASSERT_AT(446, false, "Out of memory when allocation font txcord list");
        return;
    }
    // Cells run left to right, then down: with 16 columns, glyph 17 is column 1 of row 1.
    for (int g = 0; g < glyphCount; ++g)
        SetGlyphCell(g, g % columns, g / columns, sheetWidth, sheetHeight);
    CacheFlushRange(tList, sizeof(vec2) * kCorners * (size_t)glyphCount);
}

void Font::CreateTextureCoordList(short rows, short columns, short sheetWidth, short sheetHeight,
                                  const char* characters)
{
    ZARN_ASSERT_AT(339, cw >= 1 && ch >= 1, "Character dimensions not set");
    ZARN_ASSERT_AT(340, rows >= 1 && columns >= 1, "Rows and cpr at zero");
    ZARN_ASSERT_AT(341, sheetWidth >= 1 && sheetHeight >= 1, "Texture size is 0");

    int length = (int)strlen(characters);
    int first = length > 0 ? (int)(signed char)characters[0] : 0;
    int last = length > 0 ? (int)(signed char)characters[length - 1] : 0;
    printf("find between %d and %d: %d characters\n", first, last, length);

    // Only the two ends of the list set the table's size, so the list must run in ascending code
    // order. "ACE" spans 65 to 69 and makes 5 glyphs, with slots for B and D too. A last code
    // below the first gives no glyphs.
    int glyphs = length > 0 ? last - first + 1 : 0;
    // Rows and columns are not tested here: without them the table is still built, with every
    // glyph on the first cell, and the walk is skipped.
    bool usable = cw >= 1 && ch >= 1 && sheetWidth >= 1 && sheetHeight >= 1 && glyphs >= 1;
    if (!usable)
    {
        glyphCount = 0;
        return;
    }
    if (!ReserveGlyphs(glyphs))
    {
        ZARN_ASSERT_AT(355, false, "Out of memory when allocation font txcord list");
        return;
    }
    ZARN_ASSERT_AT(359, firstIndex >= 32, "First character must be space or bigger");
    printf("Creating coordinates: rows %d, cperRow %d, textureW %d, textrureH %d\n", rows, columns, sheetWidth,
           sheetHeight);

    // Codes the walk does not reach show the sheet's first cell, like the
    // codes the list skips.
    for (int g = 0; g < glyphs; ++g)
        SetGlyphCell(g, 0, 0, sheetWidth, sheetHeight);
    if (rows >= 1 && columns >= 1)
        WalkCharacterList(rows, columns, sheetWidth, sheetHeight, characters, length);
    CacheFlushRange(tList, sizeof(vec2) * kCorners * (size_t)glyphCount);
}

void Font::WalkCharacterList(short rows, short columns, short sheetWidth, short sheetHeight, const char* characters,
                             int length)
{
    int found = 0;
    int column = 0;
    int row = 0;
    // g counts codes while column and row count cells, and the cell moves on only for a listed
    // code. For "ACE" in 2 columns, A and C fill row 0 and E starts row 1, while B and D keep the
    // first cell. The row test ends the walk when the sheet has no cells left.
    for (int g = 0; g < glyphCount && row < rows; ++g)
    {
        char code = (char)(firstIndex + g);
        if (memchr(characters, code, (size_t)length) == nullptr)
            continue;
        SetGlyphCell(g, column, row, sheetWidth, sheetHeight);
        ++found;
        if (++column >= columns)
        {
            column = 0;
            ++row;
        }
        // found counts distinct codes, so a list with a repeated character never gets here and the
        // walk ends with the table or the rows.
        if (found == length)
        {
            printf("All %d characters found\n", length);
            return;
        }
    }
}

// Lookups --------------------------------------------------------------------

const vec2* Font::GlyphCorners(int code) const
{
    // With a first code of 32, 'C' (67) is glyph 35 and its corners start at entry 140. The
    // returned pointer goes into tList, so it must not be kept across a Bind, an assignment or the
    // font's end.
    int g = code - (int)firstIndex;
    if (tList == nullptr || g < 0 || g >= glyphCount)
        return nullptr;
    return tList + kCorners * g;
}

vec2 Font::GetTextureCoordinate(char character, int corner) const
{
    const vec2* corners = GlyphCorners((int)character);
    if (corners == nullptr || corner < 0 || corner >= kCorners)
        return vec2();
    return corners[corner];
}

vec2 Font::GetTextureCoordinate(DOSAscii icon, int corner) const
{
    const vec2* corners = GlyphCorners((int)icon);
    if (corners == nullptr || corner < 0 || corner >= kCorners)
        return vec2();
    return corners[corner];
}

// Drawing --------------------------------------------------------------------

void Font::Print(u32 color, float x, float y, float height, AlignmentModes alignX, AlignmentModes alignY,
                 const char* text)
{
    float w = height * aspect;
    size_t n = strlen(text);
    float startX = AlignedX(x, (float)n * w, alignX);
    float penX = startX;
    float penY = AlignedY(y, height, alignY);

    BeginGlyphs(textureName, color);
    for (const char* p = text; *p != 0; ++p)
    {
        if (*p == '\n')
        {
            // startX is worked out once from the whole text, so all lines share one left edge
            // whatever the alignment.
            penX = startX;
            penY -= height + spacingY;
            continue;
        }
        // Bytes from 128 up are never characters; icons go through Icon.
        const vec2* corners = (signed char)*p < 0 ? nullptr : GlyphCorners((int)*p);
        if (corners != nullptr)
            GlyphQuad(corners, penX, penY, w, height);
        penX += w + spacingX;
    }
    EndGlyphs();

    // Spacing set by SetSpacingOnce lasts for one Print. Printf goes through Print and uses it up
    // too.
    spacingX = 0.0f;
    spacingY = 0.0f;
}

void Font::Print(u32 color, float height, AlignmentModes alignX, AlignmentModes alignY, const char* text)
{
    Print(color, 0.0f, 0.0f, height, alignX, alignY, text);
}

void Font::Print(u32 color, float x, float y, float height, const char* text)
{
    Print(color, x, y, height, LJustify, LJustify, text);
}

void Font::Printf(u32 color, float x, float y, float height, AlignmentModes alignX, AlignmentModes alignY,
                  const char* format, ...)
{
    // Text over 255 bytes is cut there, since vsnprintf keeps the last byte for the terminating
    // zero.
    char buffer[kPrintfBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Print(color, x, y, height, alignX, alignY, buffer);
}

void Font::Printf(u32 color, float height, AlignmentModes alignX, AlignmentModes alignY, const char* format, ...)
{
    char buffer[kPrintfBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Print(color, 0.0f, 0.0f, height, alignX, alignY, buffer);
}

void Font::Printf(u32 color, float x, float y, float height, const char* format, ...)
{
    char buffer[kPrintfBufferSize];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Print(color, x, y, height, LJustify, LJustify, buffer);
}

void Font::Icon(u32 color, float x, float y, float height, AlignmentModes alignX, AlignmentModes alignY,
                DOSAscii icon)
{
    float w = height * aspect;
    float penX = AlignedX(x, w, alignX);
    float penY = AlignedY(y, height, alignY);
    // Icons can reach codes from 128 up, which Print refuses. Without a glyph the batch is still
    // opened and closed, so the GL state afterwards is the same either way.
    const vec2* corners = GlyphCorners((int)icon);

    BeginGlyphs(textureName, color);
    if (corners != nullptr)
        GlyphQuad(corners, penX, penY, w, height);
    EndGlyphs();
}

void Font::DrawSheet()
{
    // Shows the whole sheet one unit high, centred on the origin and as wide as one cell's aspect;
    // a zero cell height makes it square.
    float hw = (ch != 0 ? (float)cw / (float)ch : 1.0f) * 0.5f;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-hw, -0.5f, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(hw, -0.5f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(hw, 0.5f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-hw, 0.5f, 0.0f);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void Font::SetSpacingOnce(float x, float y)
{
    // Bind clears these values, so they have to be set after loading and before the Print meant to
    // use them.
    spacingX = x;
    spacingY = y;
}

} // namespace zarn
