// debugfont_gen: turns the debug font's artwork (8 x 8 glyphs drawn with
// '#' and '.') into the 128 x 64 indexed picture compiled into the library.
//   debugfont_gen glyphs.txt out.cpp
// Every code from 32 to 159 must be drawn once; 127 must stay empty.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Parses a text drawing into one byte per pixel and prints those bytes as a C++ array. main passes
// a single Art first to ReadArt, which fills its pixels and drawn flags, and then to WriteSource,
// which uses only the pixels. The output is opened only after the whole drawing has been accepted,
// so a rejected drawing leaves an earlier output file untouched. Fail returns false after
// printing, which lets the reader report and give up in one return statement.
const int kCell = 8;
const int kColumns = 16;
const int kRows = 8;
const int kFirst = 32;
const int kLast = kFirst + kColumns * kRows - 1;
const int kEmptyCode = 127;
const int kSheetWidth = kCell * kColumns;
const int kSheetHeight = kCell * kRows;

struct Art
{
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kSheetWidth * kSheetHeight, 0);
    // Indexed by the character code itself, not by the cell, so the entries below 32 exist but
    // stay false.
    std::vector<bool> drawn = std::vector<bool>(kLast + 1, false);
};

bool Fail(const std::string& path, int lineNumber, const std::string& why)
{
    std::cerr << path << ":" << lineNumber << ": " << why << "\n";
    return false;
}

bool IsComment(const std::string& line)
{
    return line.empty() || line.compare(0, 2, "//") == 0;
}

bool ReadGlyphRow(const std::string& line, int code, int row, Art& art)
{
    if (line.size() != kCell)
        return false;
    // Code 65 is cell 33, column 1 and row 2 of the sheet, so left is 8 and top is 16; its row 3
    // starts at pixel 19 * 128 + 8.
    int cell = code - kFirst;
    int left = (cell % kColumns) * kCell;
    int top = (cell / kColumns) * kCell;
    for (int x = 0; x < kCell; ++x)
    {
        if (line[x] != '#' && line[x] != '.')
            return false;
        art.pixels[(top + row) * kSheetWidth + left + x] = line[x] == '#' ? 1 : 0;
    }
    return true;
}

bool ReadArt(const std::string& path, Art& art)
{
    std::ifstream in(path);
    if (!in)
        return Fail(path, 0, "cannot open");
    std::string line;
    int lineNumber = 0;
    int code = -1;
    // A full count means that no glyph is open, so the first header passes the check for an
    // unfinished glyph.
    int row = kCell;
    while (std::getline(in, line))
    {
        ++lineNumber;
        // getline removes only the line feed. A carriage return left in place would make a row 9
        // characters long and keep blank lines from counting as empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (IsComment(line))
            continue;
        if (line[0] == '=')
        {
            if (row != kCell)
                return Fail(path, lineNumber, "glyph " + std::to_string(code) + " has fewer than 8 rows");
            std::istringstream header(line.substr(1));
            // This range check also keeps the index into drawn and the pixel offsets within their
            // vectors.
            if (!(header >> code) || code < kFirst || code > kLast)
                return Fail(path, lineNumber, "glyph code must lie between 32 and 159");
            if (art.drawn[code])
                return Fail(path, lineNumber, "glyph " + std::to_string(code) + " drawn twice");
            art.drawn[code] = true;
            row = 0;
            continue;
        }
        if (code < 0 || row >= kCell)
            return Fail(path, lineNumber, "row outside a glyph");
        if (!ReadGlyphRow(line, code, row, art))
            return Fail(path, lineNumber, "a row is 8 characters of '#' and '.'");
        if (code == kEmptyCode && line.find('#') != std::string::npos)
            return Fail(path, lineNumber, "glyph 127 stays empty");
        ++row;
    }
    if (row != kCell)
        return Fail(path, lineNumber, "last glyph has fewer than 8 rows");
    // Code 127 may be left out altogether, because its pixels start at zero.
    for (int c = kFirst; c <= kLast; ++c)
    {
        if (!art.drawn[c] && c != kEmptyCode)
            return Fail(path, lineNumber, "glyph " + std::to_string(c) + " missing");
    }
    return true;
}

bool WriteSource(const std::string& path, const Art& art)
{
    std::ofstream out(path);
    if (!out)
        return false;
    out << "// Made by tools/debugfont/debugfont_gen from tools/debugfont/glyphs.txt;\n"
           "// edit the glyphs there.\n"
           "#include \"zarn-debugfont.h\"\n\n"
           "namespace zarn\n{\n\n"
           "const u8 header_data[128 * 64] = {\n";
    for (int y = 0; y < kSheetHeight; ++y)
    {
        out << "    ";
        // Without the cast the stream would print each byte as a character, not as a number.
        for (int x = 0; x < kSheetWidth; ++x)
            out << (int)art.pixels[y * kSheetWidth + x] << ",";
        out << "\n";
    }
    out << "};\n\n"
           "const u8 header_data_cmap[2][3] = {{0, 0, 0}, {255, 255, 255}};\n\n"
           "} // namespace zarn\n";
    return (bool)out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: debugfont_gen glyphs.txt out.cpp\n";
        return 2;
    }
    Art art;
    if (!ReadArt(argv[1], art))
        return 1;
    if (!WriteSource(argv[2], art))
    {
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
