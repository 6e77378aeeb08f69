// Images as textures: placement, tint, orientation and culling checked by
// pixels read back from a real OpenGL context, plus loads and their failures.
#include <gtest/gtest.h>

#include "gfx_helpers.h"
#include "support/fixtures.h"
#include "support/gl_context.h"
#include "zarn-image.h"
#include "zarn-main.h"
#include "zarn-png.h"

using gfx_test::Box;
using gfx_test::CaptureStdout;
using gfx_test::DrawnBox;
using namespace zarn;

namespace
{

// Gives a test its bytes as a file on disk, for loaders that take a path. The full path comes back
// so that the test can also look for it in the loader's printed line.
std::string TempPicture(const std::string& name, const std::string& bytes)
{
    std::string path = zarn_test::MakeTempDir() + "/" + name;
    gfx_test::WriteBytes(path, bytes);
    return path;
}

// Supplies a one-coloured picture already loaded as a texture, so a GL context must exist before
// the call. Nearest is the default because it does not blend neighbouring texels. The load is
// checked with EXPECT, since a function that returns a value cannot use ASSERT; a failed load is
// recorded and the image is still returned.
Image LoadedPicture(int w, int h, unsigned char r = 255, unsigned char g = 255, unsigned char b = 255,
                    TextureFilterModes filter = Nearest)
{
    std::string bytes = gfx_test::SolidRGBA(w, h, r, g, b);
    Image image;
    CaptureStdout([&] { EXPECT_TRUE(image.LoadBuffer((const u8*)bytes.data(), bytes.size(), filter)); });
    return image;
}

} // namespace

TEST(Image, AlignedPlacement)
{
    gfx_test::PixelProjection();
    Image wide = LoadedPicture(101, 51);
    Image narrow = LoadedPicture(64, 32);
    // Sizes are cut to whole pixels first, and half of the cut size is then taken off the point.
    // Centred at 200, 100, the 101 x 51 picture starts at 200 - 50 = 150 and 100 - 25 = 75. At
    // half scale 50.5 x 25.5 becomes 50 x 25, which starts at 200 - 25 = 175 and 100 - 12 = 88.
    struct Case
    {
        const char* name;
        Image* image;
        short x, y;
        float scale;
        AlignmentModes ax, ay;
        // Left, bottom, right, top, with y counting upwards. The right and top values lie one past
        // the last pixel, so 150 to 251 is 101 pixels wide.
        Box box;
    } cases[] = {
        {"centred", &wide, 200, 100, 1.0f, Centered, Centered, {150, 75, 251, 126}},
        {"half scale cuts toward zero", &wide, 200, 100, 0.5f, Centered, Centered, {175, 88, 225, 113}},
        {"right edge on x", &narrow, 300, 100, 1.0f, RJustify, LJustify, {236, 100, 300, 132}},
        {"top edge on y", &narrow, 300, 100, 1.0f, LJustify, RJustify, {300, 68, 364, 100}},
        {"LJustify", &narrow, 50, 60, 1.0f, LJustify, LJustify, {50, 60, 114, 92}},
        {"PCentered", &narrow, 50, 60, 1.0f, PCentered, PCentered, {50, 60, 114, 92}},
        {"Pivot", &narrow, 50, 60, 1.0f, Pivot, Pivot, {50, 60, 114, 92}},
        {"CPivot", &narrow, 50, 60, 1.0f, CPivot, CPivot, {50, 60, 114, 92}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this the quad of the previous case would still be there and widen the measured
        // box.
        glClear(GL_COLOR_BUFFER_BIT);
        c.image->Draw2DAligned(c.x, c.y, c.scale, c.ax, c.ay);
        EXPECT_EQ(c.box, DrawnBox());
    }
    // Texturing is context state that outlives the call, so a draw that left it on would change
    // whatever untextured drawing follows.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST(Image, ShownUprightTintedAndWithCullingOn)
{
    gfx_test::PixelProjection();
    // Top row red, bottom row blue, 2 x 2.
    std::vector<unsigned char> rows = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    // PNG rows run from the top down while y counts upwards here, so the picture comes out upside
    // down unless loading or drawing turns it.
    std::string bytes = gfx_test::EncodePNG(2, 2, PNG_COLOR_TYPE_RGB, 8, rows);
    Image image;
    CaptureStdout([&] { ASSERT_TRUE(image.LoadBuffer((const u8*)bytes.data(), bytes.size(), Nearest)); });

    // With back faces culled, a quad wound clockwise on the screen would vanish, so the pixel
    // checks below cover the winding as well as the colours.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    image.Draw2DAbsolute(100, 100, 140, 140);
    // The quad spans y 100 to 140 and each texel row fills 20 pixels: 135 lies in the upper half,
    // which must show the red top row, and 105 in the lower half.
    EXPECT_EQ((zarn_test::Pixel{255, 0, 0, 255}), zarn_test::ReadPixel(120, 135));
    EXPECT_EQ((zarn_test::Pixel{0, 0, 255, 255}), zarn_test::ReadPixel(120, 105));

    // The tint multiplies the texel colour. Blue (0, 0, 1) times (0, 1, 1) stays blue, while red
    // (1, 0, 0) loses its one channel and turns black.
    image.SetTint(0.0f, 1.0f, 1.0f);
    // Two texels at scale 20 make 40 pixels, so the quad covers x 180 to 220 and y 80 to 120. The
    // samples at y 90 and 110 fall in its lower and upper halves.
    image.Draw2DAligned(200, 100, 20.0f, Centered, Centered);
    EXPECT_EQ((zarn_test::Pixel{0, 0, 255, 255}), zarn_test::ReadPixel(200, 90));
    EXPECT_EQ((zarn_test::Pixel{0, 0, 0, 255}), zarn_test::ReadPixel(200, 110)); // red times no red
    // Anything drawn later in the same context would otherwise inherit the culling.
    glDisable(GL_CULL_FACE);
}

TEST(Image, Draw3DPlacesTheQuadAroundTheOrigin)
{
    gfx_test::Context();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -1, 1); // 80 pixels per unit
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    Image image = LoadedPicture(200, 100);
    // The window's centre, pixel 320, 240, is the origin. A 2:1 picture drawn at size 2 reaches 2
    // units to each side and 1 unit up and down, so the size is half the width and the height
    // follows from the aspect ratio. LJustify leaves the quad centred here, whereas Draw2DAligned
    // starts it at the given point. RJustify moves it to x -4..0 and y -2..0, which is pixels
    // 0..320 and 80..240.
    struct Case
    {
        AlignmentModes ax, ay;
        Box box;
    } cases[] = {
        {LJustify, LJustify, {160, 160, 480, 320}},  // x -2..2, y -1..1
        {Centered, Centered, {160, 160, 480, 320}},
        {Pivot, CPivot, {160, 160, 480, 320}},
        {RJustify, RJustify, {0, 80, 320, 240}},    // right edge and top edge on the origin
    };
    for (const Case& c : cases)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        image.Draw3D(2.0f, c.ax, c.ay);
        EXPECT_EQ(c.box, DrawnBox()) << c.ax << " " << c.ay;
    }
    // The same box with culling on shows that the quad's front faces the viewer.
    glEnable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    image.Draw3D(2.0f, LJustify, LJustify);
    EXPECT_EQ((Box{160, 160, 480, 320}), DrawnBox());
    glDisable(GL_CULL_FACE);
}

TEST(Image, LoadRestoresUnpackAlignmentAndRecordsTheFormat)
{
    gfx_test::Context();
    struct Case
    {
        int colorType;
        int channels;
        ColorFormats format;
    } cases[] = {{PNG_COLOR_TYPE_GRAY, 1, Gray}, {PNG_COLOR_TYPE_GRAY_ALPHA, 2, GrayAlpha},
                 {PNG_COLOR_TYPE_RGB, 3, RGB}, {PNG_COLOR_TYPE_RGB_ALPHA, 4, RGBA}};
    // Three pixels per row give 3, 6, 9 or 12 bytes. Under the alignments met here (4, 8, 2, then
    // 4 again) GL would step 4, 8, 10 and 12 bytes per row, so the first three formats come out
    // skewed unless the loader sets its own alignment. The values 8 and 2 also catch a loader that
    // merely puts back GL's initial 4.
    int alignments[] = {4, 8, 2};
    int i = 0;
    for (const Case& c : cases)
    {
        std::vector<unsigned char> rows((size_t)3 * 5 * c.channels, 200);
        std::string path = TempPicture("p.png", gfx_test::EncodePNG(3, 5, c.colorType, 8, rows));
        int alignment = alignments[i++ % 3];
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        Image image;
        std::string out = CaptureStdout([&] { EXPECT_TRUE(image.LoadFile(path.c_str(), Linear)); });
        EXPECT_EQ(alignment, gfx_test::UnpackAlignment());
        // Position 0 means that the output starts with this text; more may follow it.
        EXPECT_EQ(0u, out.find("Loading image " + path + "\n"));
        EXPECT_NE(0u, image.GetTextureId());
        // The decoded PNG is not kept once the texture has been made.
        EXPECT_EQ(nullptr, image.pngFile);
        EXPECT_EQ(3, image.GetWidth());
        EXPECT_EQ(5, image.GetHeight());
        EXPECT_EQ(c.format, image.GetColorFormat());
        EXPECT_FLOAT_EQ(0.6f, image.GetAspectRatio());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST(Image, FailedLoadsLeaveNoTexture)
{
    gfx_test::Context();
    Image image;
    // Starts as true so that the false checked below can only come from the call.
    bool ok = true;
    std::string out = CaptureStdout([&] { ok = image.LoadFile("/nonexistent/zarn/face.png", Linear); });
    EXPECT_FALSE(ok);
    EXPECT_EQ("Loading image /nonexistent/zarn/face.png\n[NOT FOUND!]\n", out);
    EXPECT_EQ(0u, image.GetTextureId());
    EXPECT_EQ(nullptr, image.pngFile);
    EXPECT_EQ(0, image.GetWidth());

    // Five bytes are fewer than the eight of a PNG signature. The same Image is used again on
    // purpose: one failed load after another must still leave no texture name.
    out = CaptureStdout([&] { ok = image.LoadBuffer((const u8*)"12345", 5, Linear); });
    EXPECT_FALSE(ok);
    EXPECT_EQ("zarn:: Loading image buffer\n\t[INVALID PNG]\n", out);
    EXPECT_EQ(0u, image.GetTextureId());

    CaptureStdout([&] {
        // The free loaders report failure as a null pointer, so there is no half-made object for
        // the caller to delete.
        EXPECT_EQ(nullptr, LoadImage(std::string("/nonexistent/zarn/face.png"), Linear));
        EXPECT_EQ(nullptr, LoadImage((const u8*)"12345", 5, Linear));
        EXPECT_EQ(nullptr, LoadPNG("/nonexistent/zarn/face.png"));
        // Chained loaders: the failed decode reaches LoadImage as null.
        EXPECT_EQ(nullptr, LoadImage(LoadPNG("/nonexistent/zarn/face.png"), Linear));
        // A PNGFile that has read nothing is refused in the same way as a null one.
        PNGFile empty;
        EXPECT_EQ(nullptr, LoadImage(&empty, Linear));
    });
}

TEST(Image, LoadersHandOverReadyObjects)
{
    gfx_test::Context();
    std::string path = zarn_test::FixturePath("pngsuite/extra/rgba-1024x1024.png");
    // A failed ASSERT returns from the lambda, which is enough to keep the lines after it from
    // using a null pointer.
    CaptureStdout([&] {
        Image* image = LoadImage(path, Linear);
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(1024, image->GetWidth());
        EXPECT_EQ(1024, image->GetHeight());
        delete image;

        PNGFile* png = LoadPNG(path);
        ASSERT_NE(nullptr, png);
        // LoadImage only borrows the decoded PNG. The caller still owns it afterwards, and both
        // objects are deleted here.
        Image* fromPng = LoadImage(png, Nearest);
        ASSERT_NE(nullptr, fromPng);
        EXPECT_NE(nullptr, png->GetTexels()); // still the caller's
        EXPECT_EQ(1024, fromPng->GetWidth());
        delete fromPng;
        delete png;

        std::string bytes = zarn_test::ReadFileBytes(path);
        Image* fromBytes = LoadImage((const u8*)bytes.data(), bytes.size(), Linear);
        ASSERT_NE(nullptr, fromBytes);
        EXPECT_EQ(RGBA, fromBytes->GetColorFormat());
        delete fromBytes;
    });
}

TEST(Image, FilterModes)
{
    struct Case
    {
        // Held as an int so that values outside the named modes, 6 and 1000, can be passed through
        // the cast; they must fall back to linear.
        int mode;
        GLint filter;
    } cases[] = {{Nearest, GL_NEAREST},
                 {Linear, GL_LINEAR},
                 {NR_MM_NR, GL_NEAREST_MIPMAP_NEAREST},
                 {LN_MM_NR, GL_LINEAR_MIPMAP_NEAREST},
                 {NR_MM_LN, GL_NEAREST_MIPMAP_LINEAR},
                 {LN_MM_LN, GL_LINEAR_MIPMAP_LINEAR},
                 {6, GL_LINEAR},
                 {1000, GL_LINEAR}};
    for (const Case& c : cases)
        EXPECT_EQ(c.filter, Image::TextureFilterToGLFilter((TextureFilterModes)c.mode)) << c.mode;
}

TEST(Image, MipmapModesStayVisible)
{
    gfx_test::PixelProjection();
    struct Case
    {
        TextureFilterModes mode;
        // GL knows mipmap filters for minification only, so the expected magnification filter is
        // the plain nearest or linear one that the mode's first half names.
        GLint min, mag;
    } cases[] = {{NR_MM_NR, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
                 {LN_MM_NR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
                 {NR_MM_LN, GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
                 {LN_MM_LN, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Green: an incomplete texture would leave the quad white.
        Image image = LoadedPicture(64, 64, 0, 255, 0, c.mode);
        GLint min = 0, mag = 0;
        // Filters belong to the texture object, so it has to be bound before they can be queried.
        glBindTexture(GL_TEXTURE_2D, image.GetTextureId());
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(c.min, min);
        EXPECT_EQ(c.mag, mag);
        glClear(GL_COLOR_BUFFER_BIT);
        // At scale 0.25 the 64 pixel picture covers 100 to 116, and at scale 2 it covers 300 to
        // 428 by 100 to 228. The pixels read at 108, 108 and 360, 160 lie well inside these, away
        // from the edges.
        image.Draw2DAligned(100, 100, 0.25f, LJustify, LJustify); // minified
        image.Draw2DAligned(300, 100, 2.0f, LJustify, LJustify);  // magnified
        EXPECT_EQ((zarn_test::Pixel{0, 255, 0, 255}), zarn_test::ReadPixel(108, 108));
        EXPECT_EQ((zarn_test::Pixel{0, 255, 0, 255}), zarn_test::ReadPixel(360, 160));
    }
}

TEST(Image, WrapsATextureMadeElsewhere)
{
    Image image;
    // The number is not a texture made by this test. The call takes over the name, size and format
    // as they are given.
    EXPECT_TRUE(image.LoadGLName(77, 320, 200, GrayAlpha));
    EXPECT_EQ(77u, image.GetTextureId());
    EXPECT_EQ(320, image.GetWidth());
    EXPECT_EQ(200, image.GetHeight());
    EXPECT_EQ(GrayAlpha, image.GetColorFormat());
    // An image that was never loaded has an aspect ratio of 0, and not the NaN that dividing a
    // zero width by a zero height would give.
    Image fresh;
    EXPECT_EQ(1.0f, fresh.red);
    EXPECT_EQ(Gray, fresh.GetColorFormat());
    EXPECT_EQ(0.0f, fresh.GetAspectRatio());
}
