// Colour, random, clamping, angle, memory and stream helpers, and the
// controller record's per-frame bookkeeping.
#include <cstring>
#include <gtest/gtest.h>
#include <set>

#include "cross/random15.h"
#include "zarn-controller.h"
#include "zarn-types.h"

using namespace zarn;

// A packed colour holds red in its top byte, then green, blue and alpha in the lowest. Pure red
// alone would miss a swap of green and blue, both 0, so 0x12345678 follows with four different
// bytes: 0x12, 0x34, 0x56, 0x78.
TEST(Colors, PackedValuesAndComponentsRoundTrip)
{
    RGBA8Components red = ColorToComponents(Red);
    EXPECT_EQ(255, red.red);
    EXPECT_EQ(0, red.green);
    EXPECT_EQ(0, red.blue);
    EXPECT_EQ(255, red.alpha);
    EXPECT_EQ(0xFF0000FFu, ComponentsToColor(red));

    RGBA8Components c = ColorToComponents(0x12345678u);
    EXPECT_EQ(0x12, c.red);
    EXPECT_EQ(0x34, c.green);
    EXPECT_EQ(0x56, c.blue);
    EXPECT_EQ(0x78, c.alpha);
    EXPECT_EQ(0x12345678u, ComponentsToColor(c));

    // In hex these are 0x7FFF7FFF, 0xFF7F7FFF and 0x7F7FFFFF: a light colour keeps its own channel
    // at 255 and has the other two at 127.
    EXPECT_EQ(2147450879u, (u32)LightGreen);
    EXPECT_EQ(4286545919u, (u32)LightRed);
    EXPECT_EQ(2139095039u, (u32)LightBlue);
}

TEST(Colors, Floats)
{
    ColorFloats w = ColorToFloats(White);
    EXPECT_EQ(1.0f, w.red);
    EXPECT_EQ(1.0f, w.alpha);
    ColorFloats lr = ColorToFloats(LightRed);
    EXPECT_EQ(1.0f, lr.red);
    // 127 / 255 = 0.49803922, so a component becomes a float by dividing by 255, not 256.
    EXPECT_FLOAT_EQ(0.49803922f, lr.green);
    EXPECT_FLOAT_EQ(0.49803922f, lr.blue);
    EXPECT_EQ(1.0f, lr.alpha);
}

TEST(Random, RangesAndDegenerateCases)
{
    EXPECT_EQ(2.0f, GetRandomFloat(2.0f, 2.0f));
    std::set<int> draws;
    std::set<float> floats;
    for (int i = 0; i < 2000; ++i)
    {
        // The upper bound of GetRandomInt is exclusive: (5, 6) can give only 5, and (-3, 4) below
        // gives -3 to 3.
        EXPECT_EQ(5, GetRandomInt(5, 6));
        float f = GetRandomFloat(-1.0f, 1.0f);
        EXPECT_GE(f, -1.0f);
        EXPECT_LE(f, 1.0f);
        floats.insert(f);
        int n = GetRandomInt(-3, 4);
        EXPECT_GE(n, -3);
        EXPECT_LE(n, 3);
        // 2000 draws from 32768 equally likely values leave about 1940 distinct ones, so the 1850
        // asked for below gives chance some room while a much coarser generator fails.
        draws.insert(GetRandomInt(0, 32768));
    }
    // The draws cover 0..32767: many distinct values, from near one end to
    // near the other.
    EXPECT_GT(draws.size(), 1850u);
    EXPECT_GT(floats.size(), 1850u);
    EXPECT_LT(*draws.begin(), 500);
    EXPECT_GT(*draws.rbegin(), 32267);
}

TEST(Random, DrawsOfAnyGeneratorRangeBecomeFifteenBits)
{
    // A C library's RAND_MAX is 32767 or more, not always 2^k - 1. The top
    // bits of a draw are kept, so glibc's 31-bit draws keep the values they
    // always had.
    struct Case
    {
        long long draw;
        long long randMax;
        int expected;
    };
    // Where the range is a power of two, low bits drop out: (5 << 16) + 65535 of 31 bits gives 5,
    // and 65534 of 16 bits gives 32767. Otherwise the draw is scaled: 25000 of 0..49999 gives
    // 25000 * 32768 / 50000 = 16384.
    const Case cases[] = {
        {0, 32767, 0},
        {12345, 32767, 12345},
        {32767, 32767, 32767},
        {0, 2147483647, 0},
        {(5LL << 16) + 65535, 2147483647, 5},
        {2147483647, 2147483647, 32767},
        {65535, 65535, 32767},
        {65534, 65535, 32767},
        {1, 65535, 0},
        {2, 65535, 1},
        {49999, 49999, 32767},
        {25000, 49999, 16384},
        {1, 49999, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScaleDrawTo15Bits(c.draw, c.randMax)) << c.draw << " of 0.." << c.randMax;
}

TEST(Clamp, OrderOfTests)
{
    EXPECT_EQ(1u, clampU32(0, 1, 10));
    EXPECT_EQ(10u, clampU32(11, 1, 10));
    EXPECT_EQ(5u, clampU32(5, 1, 10));
    // The bounds are reversed here to pin the order of the tests. The lower bound comes first, so
    // 5 < 10 gives 10; testing the upper bound first would give 0.
    EXPECT_EQ(10.0f, clampF(5.0f, 10.0f, 0.0f));
    EXPECT_EQ(0.5f, clampF(0.5f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, clampF(3.0f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, minF(1.0f, 2.0f));
    EXPECT_EQ(2.0f, maxF(1.0f, 2.0f));
    EXPECT_EQ(1u, minU32(1, 2));
    EXPECT_EQ(2u, maxU32(1, 2));
}

TEST(Angles, Conversions)
{
    EXPECT_EQ(3.1415927f, Deg2Rad(180.0f));
    // Neighbouring floats near 90 lie about 7.6e-6 apart, so the tolerance lets the round trip be
    // off by one step.
    EXPECT_NEAR(90.0f, Rad2Deg(Deg2Rad(90.0f)), 1e-5f);
}

TEST(Memory, AllocateAndBufferOpen)
{
    void* block = AllocateAlignedMemory(64);
    ASSERT_NE(nullptr, block);
    CacheFlushRange(block, 64);
    free(block);

    u8 bytes[5] = {1, 2, 3, 4, 250};
    FILE* f = BufferOpen(bytes, sizeof(bytes), "rb");
    ASSERT_NE(nullptr, f);
    u8 back[8] = {0};
    // The read asks for 8 bytes and must stop at the 5 the buffer holds.
    EXPECT_EQ(5u, fread(back, 1, sizeof(back), f));
    EXPECT_EQ(0, memcmp(bytes, back, 5));
    fclose(f);

    FILE* empty = BufferOpen(nullptr, 0, "rb");
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0L, ftell(empty));
    EXPECT_EQ(EOF, fgetc(empty));
    fclose(empty);
}

TEST(Controller, FrameBookkeeping)
{
    WiiController c;
    EXPECT_EQ(0u, c.heldButtons);
    c.SetChannelNumber(3);
    EXPECT_EQ(3, c.GetChannel());

    // Auto-repeat: two downs, one up.
    c.SetButtonDown(Button1);
    c.SetButtonDown(Button1);
    EXPECT_EQ((u32)Button1, c.heldButtons);
    c.SetButtonUp(Button1);
    EXPECT_EQ(0u, c.heldButtons);

    c.SetButtonDown(ButtonA);
    // A new frame forgets the press but keeps the held state, so a button that stays down reports
    // a press in one frame only.
    c.StartFrame();
    EXPECT_FALSE(c.ButtonPress(ButtonA));
    EXPECT_TRUE(c.ButtonHeld(ButtonA));

    // Press and release in one frame: both reported, not held.
    c.SetButtonDown(ButtonB);
    c.SetButtonUp(ButtonB);
    EXPECT_TRUE(c.ButtonPress(ButtonB));
    EXPECT_TRUE(c.ButtonRelease(ButtonB));
    EXPECT_FALSE(c.ButtonHeld(ButtonB));
    // A mask matches when any of its buttons was pressed; ButtonZ was not.
    EXPECT_TRUE(c.ButtonPress(ButtonB | ButtonZ));

    c.nunchukJoystickDirectionX = -1.0f;
    // The deadzone passed in is also stored in the controller, as the last check of this block
    // shows.
    ControllerVec2 stick = c.GetNunchukJoystickDirection(0.5f);
    EXPECT_EQ(-1.0f, stick.xAxis);
    EXPECT_EQ(0.0f, stick.yAxis);
    EXPECT_EQ(0.5f, c.nunchukJoystickDeadzone);

    c.cursorX = 12;
    c.cursorY = 34;
    EXPECT_EQ(12.0f, c.GetCursorPosition().xAxis);
    EXPECT_EQ(34.0f, c.GetCursorPosition().yAxis);

    // Zeroing clears the stored deadzone along with the inputs but must leave the channel number
    // alone.
    c.ZeroAllInputs();
    EXPECT_EQ(3, c.GetChannel());
    EXPECT_EQ(0u, c.heldButtons);
    EXPECT_EQ(0.0f, c.cursorX);
    EXPECT_EQ(0.0f, c.nunchukJoystickDeadzone);
    EXPECT_EQ(0.0f, c.GetRoll());
}

#include <thread>
#include <vector>

#include "zarn-main.h"

TEST(PlatformObject, OneObjectEvenWhenThreadsArriveTogether)
{
    std::vector<Platform*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector already has its full size, so each thread writes its own element without a lock,
    // and the joins come before any element is read.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Platform::GetPlatform(); });
    for (std::thread& t : threads)
        t.join();
    for (Platform* p : seen)
        EXPECT_EQ(seen[0], p);
    // Before InitSystem: the logical screen, and no aspect ratio yet.
    EXPECT_EQ(640, GetScreenWidth());
    EXPECT_EQ(480, GetScreenHeight());
    EXPECT_EQ(0.0f, GetAspectRatio());
    // Different channel numbers lead to the same controller object.
    EXPECT_EQ(&GetController(0), &GetController(3));
}
