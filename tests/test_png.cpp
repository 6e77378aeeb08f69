// PNG decoding: the PNG suite against its expected table, failures, the
// memory path, the printed diagnostics and the texel accessors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "picture_helpers.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "zarn-png.h"

using gfx_test::CaptureStdout;
using zarn::PNGFile;

namespace
{

// One line of the expected table. For a file that must be rejected only file and ok are filled in;
// the other fields keep their defaults, and the suite test moves on before comparing them.
struct SuiteRow
{
    std::string file;
    bool ok = false;
    int width = 0;
    int height = 0;
    int colorType = 0;
    int bytesPerPixel = 0;
    size_t texelBytes = 0;
    std::string crc;
    std::string firstTexel;
};

// Reads the tab-separated table by column position, so the column order is fixed. A table that
// cannot be opened gives an empty list, not an error; the caller's check on the row count catches
// that.
std::vector<SuiteRow> ReadSuiteTable()
{
    std::ifstream in(zarn_test::FixturePath("pngsuite/expected.tsv"));
    std::vector<SuiteRow> rows;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line))
    {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t'))
            f.push_back(cell);
        // Short lines are dropped silently. getline yields no cell after a trailing tab, so a row
        // whose ninth column is empty counts as eight cells and is skipped too.
        if (f.size() < 9)
            continue;
        SuiteRow r;
        r.file = f[0];
        r.ok = f[1] == "ok";
        // std::stoi throws on text that is not a number, so the numeric cells are parsed only for
        // rows marked ok.
        if (r.ok)
        {
            r.width = std::stoi(f[2]);
            r.height = std::stoi(f[3]);
            r.colorType = std::stoi(f[4]);
            r.bytesPerPixel = std::stoi(f[5]);
            r.texelBytes = std::stoul(f[6]);
            r.crc = f[7];
            r.firstTexel = f[8];
        }
        rows.push_back(r);
    }
    return rows;
}

std::string Hex(const unsigned char* bytes, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i)
    {
        snprintf(b, sizeof(b), "%02x", bytes[i]);
        s += b;
    }
    return s;
}

// CRC-32 as eight lowercase digits, padded with zeros because it is compared as text with the
// table; nine chars hold the digits and the terminator.
std::string Crc(const unsigned char* bytes, size_t n)
{
    char b[9];
    snprintf(b, sizeof(b), "%08lx", crc32(0L, bytes, (uInt)n));
    return b;
}

std::string TempFile(const std::string& name, const std::string& bytes)
{
    std::string path = zarn_test::MakeTempDir() + "/" + name;
    gfx_test::WriteBytes(path, bytes);
    return path;
}

} // namespace

TEST(PNGFile, SuiteDecodesAsTheTableSays)
{
    std::vector<SuiteRow> rows = ReadSuiteTable();
    // Without this floor a missing or cut-off table would leave the loop with few rows or none,
    // and the test would pass having checked nothing.
    ASSERT_GT(rows.size(), 70u);
    for (const SuiteRow& row : rows)
    {
        SCOPED_TRACE(row.file);
        std::string path = zarn_test::FixturePath("pngsuite/" + row.file);
        PNGFile fromFile;
        PNGFile fromBuffer;
        bool fileOk = false;
        bool bufferOk = false;
        std::string bytes = zarn_test::ReadFileBytes(path);
        // Both reads run inside the capture to keep their diagnostics out of the test log. The
        // results are checked outside, where a failed ASSERT leaves the whole test and not just
        // the lambda.
        CaptureStdout([&] {
            fileOk = fromFile.ReadFile(path.c_str());
            bufferOk = fromBuffer.ReadBuffer((const u8*)bytes.data(), bytes.size());
        });
        ASSERT_EQ(row.ok, fileOk);
        ASSERT_EQ(row.ok, bufferOk);
        if (!row.ok)
        {
            EXPECT_EQ(nullptr, fromFile.GetTexels());
            EXPECT_EQ(nullptr, fromBuffer.GetTexels());
            continue;
        }
        EXPECT_EQ(row.width, fromFile.GetWidth());
        EXPECT_EQ(row.height, fromFile.GetHeight());
        EXPECT_EQ(row.colorType, fromFile.pngFormat);
        EXPECT_EQ(row.bytesPerPixel, fromFile.GetBytesPerPixel());
        size_t n = (size_t)fromFile.GetWidth() * fromFile.GetHeight() * fromFile.GetBytesPerPixel();
        EXPECT_EQ(row.texelBytes, n);
        EXPECT_EQ(row.crc, Crc(fromFile.GetTexels(), n));
        EXPECT_EQ(row.firstTexel, Hex(fromFile.GetTexels(), (size_t)fromFile.GetBytesPerPixel()));
        // n was computed from the picture read by path, so the dimensions must agree before memcmp
        // walks the same number of bytes in the other one.
        ASSERT_EQ(fromFile.GetWidth(), fromBuffer.GetWidth());
        ASSERT_EQ(fromFile.GetHeight(), fromBuffer.GetHeight());
        EXPECT_EQ(0, memcmp(fromFile.GetTexels(), fromBuffer.GetTexels(), n));
    }
}

TEST(PNGFile, PrintsTheDiagnosticLinesInOrder)
{
    // 256 x 128 texels of 4 bytes make 131072, the figure expected in the allocation line below.
    std::vector<unsigned char> rgba(256 * 128 * 4, 0x40);
    std::string path = TempFile("rgba.png", gfx_test::EncodePNG(256, 128, PNG_COLOR_TYPE_RGB_ALPHA, 8, rgba));
    PNGFile png;
    bool ok = false;
    std::string out = CaptureStdout([&] { ok = png.ReadFile(path.c_str()); });
    EXPECT_TRUE(ok);
    EXPECT_EQ("\tColor: RGBA Alpha: NO Bit depth: 8 \n"
              "\tSize: 256 x 128\n"
              "\tAllocating 131072 bytes\n"
              "\tPNG read done\n",
              out);
}

// Depths below 8 all print as "<8". The Alpha word does not follow the colour type: both types
// with their own alpha channel print NO here, and only one of the palette files prints YES.
TEST(PNGFile, DescribesEachKindOfHeader)
{
    struct Case
    {
        const char* file;
        const char* firstLine;
    } cases[] = {
        {"basn0g01.png", "\tColor: grayscale Alpha: NO Bit depth: <8 \n"},
        {"basn0g16.png", "\tColor: grayscale Alpha: NO Bit depth: 16 \n"},
        {"basn2c08.png", "\tColor: RGB Alpha: NO Bit depth: 8 \n"},
        {"basn3p04.png", "\tColor: palette Alpha: NO Bit depth: <8 \n"},
        {"ftbbn3p08.png", "\tColor: palette Alpha: YES Bit depth: 8 \n"},
        {"basn4a08.png", "\tColor: grayscale with alpha Alpha: NO Bit depth: 8 \n"},
        {"basn6a16.png", "\tColor: RGBA Alpha: NO Bit depth: 16 \n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::string path = zarn_test::FixturePath(std::string("pngsuite/") + c.file);
        PNGFile png;
        std::string out = CaptureStdout([&] { EXPECT_TRUE(png.ReadFile(path.c_str())); });
        // Compares the first line with its newline. If nothing was printed, npos + 1 wraps to 0
        // and the empty string fails the comparison.
        EXPECT_EQ(c.firstLine, out.substr(0, out.find('\n') + 1));
    }
}

// The expected output shows how far each read got: a bad signature stops before the header line,
// 1025 texels on either side stop after it, and the truncated file fails only after its 64 x 64 x
// 3 = 12288 bytes were announced. Even then no texels may remain.
TEST(PNGFile, FailuresPrintTheirLineAndHoldNoTexels)
{
    struct Case
    {
        std::string path;
        std::string out;
    } cases[] = {
        {"/nonexistent/zarn/missing.png", "[NOT FOUND!]\n"},
        {zarn_test::FixturePath("pngsuite/extra/five-bytes.png"), "\t[INVALID PNG]\n"},
        {zarn_test::FixturePath("pngsuite/extra/corrupt-signature.png"), "\t[INVALID PNG]\n"},
        {zarn_test::FixturePath("pngsuite/extra/too-wide-1025x1.png"),
         "\tColor: RGB Alpha: NO Bit depth: 8 \n\t[TOO LARGE: MAX 1024]\n"},
        {zarn_test::FixturePath("pngsuite/extra/too-tall-1x1025.png"),
         "\tColor: RGB Alpha: NO Bit depth: 8 \n\t[TOO LARGE: MAX 1024]\n"},
        // libpng reports the damage itself, on standard error.
        {zarn_test::FixturePath("pngsuite/extra/truncated-in-idat.png"),
         "\tColor: RGB Alpha: NO Bit depth: 8 \n\tSize: 64 x 64\n\tAllocating 12288 bytes\n"},
        {zarn_test::FixturePath("pngsuite/extra/corrupt-ihdr-crc.png"), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        PNGFile png;
        // Starts as true so that only a read that really returns false can pass.
        bool ok = true;
        std::string out = CaptureStdout([&] { ok = png.ReadFile(c.path.c_str()); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(c.out, out);
        EXPECT_EQ(nullptr, png.GetTexels());
        png.DeleteData(); // and the destructor after it: no second release
    }
}

TEST(PNGFile, EmptyBufferIsInvalid)
{
    PNGFile png;
    bool ok = true;
    std::string out = CaptureStdout([&] { ok = png.ReadBuffer((const u8*)"", 0); });
    EXPECT_FALSE(ok);
    EXPECT_EQ("\t[INVALID PNG]\n", out);
}

TEST(PNGFile, SecondReadReplacesTheFirstAndAFailedOneLeavesNothing)
{
    std::string big = zarn_test::FixturePath("pngsuite/basn6a08.png");
    std::string small = TempFile("one.png", gfx_test::SolidRGBA(1, 1, 1, 2, 3));
    PNGFile png;
    CaptureStdout([&] {
        ASSERT_TRUE(png.ReadFile(big.c_str()));
        ASSERT_TRUE(png.ReadFile(small.c_str()));
    });
    EXPECT_EQ(1, png.GetWidth());
    // The second picture was made from red 1, green 2, blue 3 and reads back fully opaque, which
    // also shows that no texel of the larger picture is left at the origin.
    EXPECT_EQ(0x010203FFu, png.GetRGBA(0, 0));
    CaptureStdout([&] { EXPECT_FALSE(png.ReadFile("/nonexistent/x.png")); });
    // Unlike the missing file, this one fails after the allocation step, so the null check below
    // covers a buffer given up halfway.
    CaptureStdout([&] { EXPECT_FALSE(png.ReadFile(zarn_test::FixturePath("pngsuite/extra/truncated-in-idat.png").c_str())); });
    EXPECT_EQ(nullptr, png.GetTexels());
}

// The four colour types that map give one byte per channel, so bytes per pixel equals the channel
// count, and GetGLInternalFormat answers the component type for each.
TEST(PNGFile, FormatsMapToOpenGL)
{
    struct Case
    {
        int type;
        GLint bpp;
        GLenum format;
    } cases[] = {{0, 1, GL_LUMINANCE}, {2, 3, GL_RGB}, {4, 2, GL_LUMINANCE_ALPHA}, {6, 4, GL_RGBA}};
    for (const Case& c : cases)
    {
        PNGFile png;
        EXPECT_TRUE(png.ReadTextureInfo(c.type));
        EXPECT_EQ(c.type, png.pngFormat);
        EXPECT_EQ(c.bpp, png.GetBytesPerPixel());
        EXPECT_EQ(c.format, png.GetGLFormat());
        EXPECT_EQ((GLenum)GL_UNSIGNED_BYTE, png.GetGLInternalFormat());
    }
    PNGFile odd;
    // An arbitrary value planted to show that a rejected type leaves bytesPerPixel alone, while
    // pngFormat still takes the new type. Each of the three calls prints its own complaint, hence
    // three equal lines.
    odd.bytesPerPixel = 7;
    std::string out = CaptureStdout([&] {
        EXPECT_FALSE(odd.ReadTextureInfo(3));
        EXPECT_EQ(0u, odd.GetGLFormat());
        EXPECT_EQ(0u, odd.GetGLInternalFormat());
    });
    EXPECT_EQ(3, odd.pngFormat);
    EXPECT_EQ(7, odd.bytesPerPixel);
    EXPECT_EQ("\tUnsupported PNG COLOR TYPE!\n\tUnsupported PNG COLOR TYPE!\n\tUnsupported PNG COLOR TYPE!\n", out);
}

// GetRGBA packs red into the highest byte and alpha into the lowest, with FF where the picture has
// no alpha. GetGrayscale takes the first channel alone and divides by 256, not 255, so 0xFF gives
// 0.99609375. In the grey-alpha case x = 1 starts at byte 2, so 0x40, 0x80 becomes 0x40404080.
TEST(PNGFile, AccessorsReadOneTexel)
{
    struct Case
    {
        int colorType;
        int width;
        std::vector<unsigned char> bytes;
        int x;
        u32 rgba;
        float grey;
    } cases[] = {
        {PNG_COLOR_TYPE_RGB, 2, {0, 0, 0, 0x12, 0x34, 0x56}, 1, 0x123456FFu, 0x12 / 256.0f},
        {PNG_COLOR_TYPE_RGB_ALPHA, 1, {0xFF, 1, 2, 3}, 0, 0xFF010203u, 0.99609375f},
        // Grey goes to red, green and blue; the last texel reads nothing past the buffer.
        {PNG_COLOR_TYPE_GRAY, 3, {0x10, 0x20, 0x30}, 2, 0x303030FFu, 0x30 / 256.0f},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 2, {0x10, 0x11, 0x40, 0x80}, 1, 0x40404080u, 0x40 / 256.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colorType);
        std::string path = TempFile("t.png", gfx_test::EncodePNG(c.width, 1, c.colorType, 8, c.bytes));
        PNGFile png;
        CaptureStdout([&] { ASSERT_TRUE(png.ReadFile(path.c_str())); });
        EXPECT_EQ(c.rgba, png.GetRGBA(c.x, 0));
        EXPECT_FLOAT_EQ(c.grey, png.GetGrayscale(c.x, 0));
    }
}

TEST(PNGFile, TopRowComesFirst)
{
    // Red top row, blue bottom row.
    std::vector<unsigned char> rows = {255, 0, 0, 0, 0, 255};
    std::string path = TempFile("two.png", gfx_test::EncodePNG(1, 2, PNG_COLOR_TYPE_RGB, 8, rows));
    PNGFile png;
    CaptureStdout([&] { ASSERT_TRUE(png.ReadFile(path.c_str())); });
    // Row 0 must be the red one: rows stay in file order and are not flipped to OpenGL's bottom-up
    // order.
    EXPECT_EQ(0xFF0000FFu, png.GetRGBA(0, 0));
    EXPECT_EQ(0x0000FFFFu, png.GetRGBA(0, 1));
}

TEST(PNGFile, WorkingCopyThatCannotBeMadeAssertsAtItsLine)
{
    // The probe asks for a working copy no allocator can give.
    zarn_test::ProcessOptions options;
    // Answers the assert prompt with "ignore", so the probe carries on past the failed allocation
    // and can print its result.
    options.input = "i\n";
    // Under the sanitizer the allocator must answer null rather than stop.
    const char* asan = getenv("ASAN_OPTIONS");
    // Appended to the options already set, so that the caller's sanitizer settings still reach the
    // probe.
    options.env = {std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":allocator_may_return_null=1"};
    zarn_test::ProcessResult r = zarn_test::RunProcess({zarn_test::ProbePath("gfx_probe"), "png-huge-buffer"}, options);
    ASSERT_TRUE(r.exited) << r.out << r.err;
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    // The expected text holds the assert's own position in its source, so adding or removing code
    // above that assert means changing the number here.
    EXPECT_NE(std::string::npos,
              r.out.find("Assert failed! source/cross/zarn-png.cpp:336:Cannot allocate enough memory for image buffer.\n"))
        << r.out;
    // Ignoring the assert must still end in a failed read that holds no texels, not in a write
    // through a null buffer.
    EXPECT_NE(std::string::npos, r.out.find("result=0 texels=null")) << r.out;
}
