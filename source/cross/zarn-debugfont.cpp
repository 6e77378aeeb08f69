// The library's own 8 x 8 font: the palette picture compiled into the library is
// expanded to RGBA (palette entry 0 see-through) and wrapped in a Font whose
// first cell is the space. tools/debugfont/glyphs.txt is where the picture
// comes from. Uses zarn-font and OpenGL.
#include "zarn-debugfont.h"

#include <vector>

#include <GL/gl.h>

namespace zarn
{

namespace
{

const int kSheetWidth = 128;
const int kSheetHeight = 64;
const short kCell = 8;
const char kFirstCharacter = 32;

std::vector<u8> ExpandToRGBA()
{
    std::vector<u8> texels((size_t)kSheetWidth * kSheetHeight * 4);
    for (size_t i = 0; i < (size_t)kSheetWidth * kSheetHeight; ++i)
    {
        u8 index = header_data[i];
        const u8* rgb = header_data_cmap[index != 0 ? 1 : 0];
        texels[i * 4 + 0] = rgb[0];
        texels[i * 4 + 1] = rgb[1];
        texels[i * 4 + 2] = rgb[2];
        texels[i * 4 + 3] = index != 0 ? 255 : 0;
    }
    return texels;
}

} // namespace

Font* LoadDebugFont()
{
    std::vector<u8> texels = ExpandToRGBA();

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSheetWidth, kSheetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    Image sheet;
    sheet.LoadGLName(texture, kSheetWidth, kSheetHeight, RGBA);
    Font* font = new Font();
    font->LoadFromImage(sheet, kCell, kCell, kFirstCharacter);
    return font;
}

} // namespace zarn
