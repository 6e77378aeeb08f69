// The birthday card drawn in-process into a real GL context: its first
// frame, and its two texts as the scrollers show them. Whole runs of the
// program are in test_card.cpp.
#include <GL/gl.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

#include "example.h"
#include "rocket/zarn-rocket.h"
#include "zarn-clock-sound.h"
#include "support/al_context.h"
#include "support/gl_context.h"
#include "zarn-font.h"
#include "zarn-image.h"
#include "zarn-opengl.h"
#include "zarn-scene.h"
#include "zarn-sound.h"

using namespace zarn_test;

namespace
{

const Pixel kBackground{247, 255, 174, 255};
const Pixel kLightGreen{127, 255, 127, 255};
const Pixel kLightRed{255, 127, 127, 255};
const int kScreenW = 640, kScreenH = 480;

// The card after its Init, with the assets it loaded from the source tree.
class CardFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGLContext();
        EnsureALContext();
        ASSERT_EQ(0, chdir(ZARN_SOURCE_DIR));
        example.Init();
    }

    // The card keeps its assets for the whole run; the test gives them back.
    void TearDown() override
    {
        zarn::RocketSync::Disconnect();
        if (example.sampleMusic != nullptr)
            example.sampleMusic->Stop();
        delete example.sampleMusic;
        delete example.wiiScene;
        delete example.pelko;
        delete hiddenPresent;
        delete hiddenFace;
        delete example.wiiTexture;
        delete example.debugFont;
    }

    void ClearToBackground()
    {
        glClearColor(247 / 255.0f, 1.0f, 174 / 255.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    Example example;
    zarn::Image* hiddenFace = nullptr;
    zarn::Scene* hiddenPresent = nullptr;
};

class CardTexts : public CardFrame
{
};

// Where a colour shows on the screen: its rightmost column, lowest and
// highest rows.
struct Extent
{
    int right = -1, bottom = kScreenH, top = -1;
    bool Empty() const { return right < 0; }
    int Height() const { return top - bottom + 1; }
};

Extent ExtentOf(const std::vector<Pixel>& screen, const Pixel& colour)
{
    Extent e;
    for (size_t i = 0; i < screen.size(); ++i)
        if (screen[i] == colour)
        {
            int x = (int)(i % kScreenW), y = (int)(i / kScreenW);
            e.right = std::max(e.right, x);
            e.bottom = std::min(e.bottom, y);
            e.top = std::max(e.top, y);
        }
    return e;
}

// A text's end is on the screen when the text shows at its whole height
// and blank follows it for three characters (a glyph is about as wide as
// it is high), more than any gap between words.
bool EndOnScreen(const Extent& text)
{
    return !text.Empty() && text.bottom > 0 && text.top < kScreenH - 1 && text.right < kScreenW - 3 * text.Height();
}

} // namespace

TEST_F(CardFrame, DrawBeforeTheFirstUpdateUsesTheInitialValues)
{
    ASSERT_NE(nullptr, example.pelko);
    ASSERT_NE(nullptr, example.wiiScene);
    ClearToBackground();
    example.Draw();

    // The face: centred at (320, 240), 128 pixels at scale 1.
    EXPECT_FALSE(ReadPixel(320, 240) == kBackground);
    EXPECT_TRUE(ReadPixel(320, 320) == kBackground);
    EXPECT_TRUE(ReadPixel(320, 160) == kBackground);
    EXPECT_TRUE(ReadPixel(230, 240) == kBackground);
    // Both texts hang from (0, 0) downwards, 16 high: below the screen, so
    // nothing but the face is drawn.
    std::vector<Pixel> all = ReadPixels(0, 0, kScreenW, kScreenH);
    size_t background = (size_t)std::count(all.begin(), all.end(), kBackground);
    EXPECT_GT(background, all.size() - 128u * 128u);
    EXPECT_EQ(0, std::count(all.begin(), all.end(), kLightGreen));
    EXPECT_EQ(0, std::count(all.begin(), all.end(), kLightRed));
    // No present yet: the 3D state is untouched.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// The scroll tracks were timed for the texts as they are: each text's end
// must come onto the screen before the tracks take the texts away, or the
// last words are never seen. Every row of the song is drawn, texts alone.
TEST_F(CardTexts, EachScrollsOnScreenToItsLastCharacter)
{
    // The texts alone: the face and the present would only hide them.
    std::swap(hiddenFace, example.pelko);
    std::swap(hiddenPresent, example.wiiScene);
    // A clock that stands still puts the song exactly on each row.
    example.sampleMusic->Stop();
    zarn::ClockSound clock;
    ASSERT_TRUE(zarn::RocketSync::InitRocket(&clock, 140.0f, 4));

    struct TextCase
    {
        const char* name;
        Pixel colour;
        bool endSeen = false;
    };
    TextCase texts[] = {{"scroll text", kLightGreen}, {"greetings", kLightRed}};
    for (int row = 0; row < 664; ++row)
    {
        zarn::RocketSync::SetRow(row);
        example.Update();
        ClearToBackground();
        example.Draw();
        std::vector<Pixel> screen = ReadPixels(0, 0, kScreenW, kScreenH);
        for (TextCase& t : texts)
            t.endSeen = t.endSeen || EndOnScreen(ExtentOf(screen, t.colour));
    }
    zarn::RocketSync::Disconnect();
    for (const TextCase& t : texts)
        EXPECT_TRUE(t.endSeen) << "the end of the " << t.name << " never comes onto the screen";
}

// Each character of both texts, drawn alone the way the card draws them,
// leaves its colour on the screen; only a space draws nothing.
TEST_F(CardTexts, EveryCharacterIsDrawn)
{
    ASSERT_NE(nullptr, example.debugFont);
    zarn::InitOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    std::set<char> characters(scrollText.begin(), scrollText.end());
    characters.insert(greetsText.begin(), greetsText.end());
    for (char c : characters)
    {
        const char text[2] = {c, 0};
        ClearToBackground();
        DrawTextDouble(text, 100, 100, 32.0f, example.debugFont, zarn::LightGreen);
        std::vector<Pixel> screen = ReadPixels(0, 0, kScreenW, kScreenH);
        long ink = std::count(screen.begin(), screen.end(), kLightGreen);
        if (c == ' ')
            EXPECT_EQ(0, ink);
        else
            EXPECT_GT(ink, 0) << "nothing drawn for character code " << (int)(unsigned char)c;
    }
}
