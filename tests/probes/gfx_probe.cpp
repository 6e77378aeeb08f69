// Runs one 2D graphics case that reaches the assertion prompt, so the test
// can answer it on standard input and check what was printed:
//   gfx_probe CASE
#include <GL/freeglut.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zarn-font.h"
#include "zarn-main.h"
#include "zarn-png.h"

using namespace zarn;

namespace
{

// Picks one case by its name, runs it, and prints the outcome as key=value text for the calling
// test to compare. Cases that bind a font open a small GLUT window first, because texture and list
// calls need a current GL context; the failed-load cases run without one. A completed case returns
// 0 even when its load failed, so the verdict lies in the printed line, not in the exit status.
void OpenWindow(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitWindowSize(64, 64);
    glutCreateWindow("gfx_probe");
}

// Callers that use Bind pass a fixed true, so there only the texture, list and glyph fields carry
// information.
void ReportFont(bool result, const Font& font)
{
    printf("result=%d textureName=%u tList=%s glyphs=%d\n", result ? 1 : 0, font.textureName,
           font.tList == nullptr ? "null" : "set", font.glyphCount);
}

// Binds a 16 x 16 sheet with the given cells and prints a line with it.
int BindAndPrint(int argc, char** argv, short cw, short ch)
{
    OpenWindow(argc, argv);
    Font font;
    // Gives the sheet a size under texture name 0, with no picture file involved.
    font.fontImage.LoadGLName(0, 16, 16, RGBA);
    font.Bind(cw, ch, ' ');
    // Printing and drawing an icon after Bind was given a zero cell side shows how the font
    // behaves in that state.
    font.Print(White, 10, 10, 8, "ABC");
    font.Icon(White, 10, 10, 8, LJustify, LJustify, Heart);
    ReportFont(true, font);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Unbuffered output keeps printed lines in order, and none are lost if an assertion aborts the
    // process.
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::string which = argc > 1 ? argv[1] : "";
    const char* missing = "/nonexistent/zarn/font.png";

    if (which == "png-huge-buffer")
    {
        static const u8 bytes[8] = {0};
        PNGFile png;
        // The length claimed is vastly larger than the eight-byte array.
        bool r = png.ReadBuffer(bytes, SIZE_MAX / 2);
        printf("result=%d texels=%s\n", r ? 1 : 0, png.GetTexels() == nullptr ? "null" : "set");
        return 0;
    }
    if (which == "font-missing-26" || which == "font-missing-39" || which == "font-missing-52" ||
        which == "font-missing-14")
    {
        Font font;
        bool r = false;
        if (which == "font-missing-26")
            r = font.LoadFromImage(missing, 8, 8, ' ');
        else if (which == "font-missing-39")
            r = font.LoadFromImage(missing, 8, 8, ' ', 16);
        else if (which == "font-missing-52")
            r = font.LoadFromImage(missing, 8, 8, 16, "ABC");
        else
            r = font.LoadFromBuffer((const u8*)"12345", 5, 8, 8, ' ');
        ReportFont(r, font);
        return 0;
    }
    if (which == "font-loaders-missing")
    {
        Font* a = LoadFont(missing, 8, 8, ' ');
        Font* b = LoadFontCustom(missing, 8, 8, ' ', 16);
        Font* c = LoadFontCustom(missing, 8, 8, 16, "ABC");
        Font* d = LoadFont((const u8*)"12345", 5, 8, 8, ' ');
        printf("loaders=%s %s %s %s\n", a ? "set" : "null", b ? "set" : "null", c ? "set" : "null",
               d ? "set" : "null");
        return 0;
    }
    if (which == "font-zero-width")
        return BindAndPrint(argc, argv, 0, 8);
    if (which == "font-zero-height")
        return BindAndPrint(argc, argv, 8, 0);
    if (which == "font-list-low-first")
    {
        Font font;
        font.fontImage.LoadGLName(0, 16, 8, RGBA);
        // Codes 16 and 17 lie below the space character; a 16 x 8 sheet of 8 x 8 cells has exactly
        // two cells for them.
        font.Bind(8, 8, "\x10\x11", 2);
        ReportFont(true, font);
        return 0;
    }
    fprintf(stderr, "unknown case %s\n", which.c_str());
    return 2;
}
