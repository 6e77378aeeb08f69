// The desktop loop in a real window on the virtual display, driven through
// real X events: start-up lines and Escape, closing the window,
// letterboxing, the keyboard and mouse mapping, and the paused start. The
// runs that need no input live in test_platform_loop.cpp.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "support/probe_output.h"
#include "support/process.h"
#include "zarn-controller.h"

using namespace zarn_test;

namespace
{

const char* const kTitle = "Press 2 to write Rocket tracks";

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void RequireDisplayAndTools()
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
    ASSERT_EQ(0, Shell("command -v xdotool").exitCode) << "xdotool is missing (scripts/setup.sh installs it)";
}

// One probe window driven through xdotool.
class Probe
{
public:
    explicit Probe(std::vector<std::string> args, ProcessOptions options = ProcessOptions())
    {
        args.insert(args.begin(), ProbePath("probe_platform"));
        process.reset(new BackgroundProcess(args, options));
    }

    bool Started() { return process->WaitForOutput("glutMainLoop", 30.0); }

    std::string Window()
    {
        for (int i = 0; i < 100 && window.empty(); ++i)
        {
            ProcessResult r = Shell(std::string("xdotool search --name '^") + kTitle + "$' | head -n 1");
            if (r.exitCode == 0 && !r.out.empty())
                window = r.out.substr(0, r.out.find('\n'));
            else
                Sleep(50);
        }
        return window;
    }

    void Focus()
    {
        ASSERT_FALSE(Window().empty()) << "the probe's window did not appear";
        // Off the screen's edge the pointer could not reach the window's first pixels.
        Shell("xdotool windowmove --sync " + window + " 20 20");
        Shell("xdotool windowfocus --sync " + window);
        Sleep(100);
    }

    // Puts the pointer on a pixel of the window (window coordinates, y down).
    void PointAt(int x, int y)
    {
        ProcessResult info = Shell("xwininfo -id " + Window());
        int left = 0, top = 0;
        size_t at = info.out.find("Absolute upper-left X:");
        ASSERT_NE(std::string::npos, at) << info.out << info.err;
        left = atoi(info.out.c_str() + at + 22);
        at = info.out.find("Absolute upper-left Y:");
        top = atoi(info.out.c_str() + at + 22);
        Do("mousemove --sync " + std::to_string(left + x) + " " + std::to_string(top + y));
        // Only the topmost window under the pointer hears of the move.
        ProcessResult under = Shell("xdotool getmouselocation --shell");
        ASSERT_NE(std::string::npos, under.out.find("\nWINDOW=" + window + "\n"))
            << "another window covers the probe's window at " << x << "," << y << ":\n" << under.out;
    }

    void Do(const std::string& xdotoolArgs) { ASSERT_EQ(0, Shell("xdotool " + xdotoolArgs).exitCode) << xdotoolArgs; }

    // Ticks that arrived after the given output length, once at least
    // minTicks of them have (a loaded machine only delays them).
    std::vector<TickLine> TicksSince(size_t offset, int settleMs = 150, size_t minTicks = 8)
    {
        Sleep(settleMs);
        std::vector<TickLine> ticks;
        for (int i = 0; i < 500; ++i)
        {
            ticks = ParseTicks(process->Output().substr(offset));
            if (ticks.size() >= minTicks)
                break;
            Sleep(20);
        }
        return ticks;
    }

    size_t Mark() { return process->Output().size(); }
    std::string Output() { return process->Output(); }
    ProcessResult Quit()
    {
        Do("key --clearmodifiers Escape");
        return process->Wait(20.0);
    }
    ProcessResult Wait(double seconds) { return process->Wait(seconds); }

private:
    std::unique_ptr<BackgroundProcess> process;
    std::string window;
};

unsigned PressedUnion(const std::vector<TickLine>& ticks)
{
    unsigned bits = 0;
    for (const TickLine& t : ticks)
        bits |= t.pressed;
    return bits;
}

int TicksWithPress(const std::vector<TickLine>& ticks, unsigned mask)
{
    return (int)std::count_if(ticks.begin(), ticks.end(), [&](const TickLine& t) { return (t.pressed & mask) != 0; });
}

} // namespace

TEST(Platform, StartupLinesInOrderAndEscapeEndsWithStatusZero)
{
    RequireDisplayAndTools();
    Probe probe({"aspect=4x3", "quiet"});
    ASSERT_TRUE(probe.Started()) << probe.Output();
    probe.Focus();
    ProcessResult r = probe.Quit();
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    std::vector<std::string> expected = {"Setting up OpenAL Audio Device.", "Setting up OpenAL Audio Contex.",
                                         "OpenAL context created", "GlutInit", "glutInitDisplayMode",
                                         "init elapsed=0.000", "glutMainLoop", "DoProgramExit"};
    EXPECT_EQ(expected, SplitLines(r.out));
}

TEST(Platform, ClosingTheWindowEndsWithStatusZeroWithoutTheExitPath)
{
    RequireDisplayAndTools();
    Probe probe({"quiet"});
    ASSERT_TRUE(probe.Started()) << probe.Output();
    const std::string window = probe.Window();
    ASSERT_FALSE(window.empty()) << "the probe's window did not appear";
    ProcessResult closer = RunProcess({ProbePath("probe_close_window"), window});
    ASSERT_EQ(0, closer.exitCode) << closer.err;
    ProcessResult r = probe.Wait(20.0);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    // The window system ends the process; the program's own exit never runs.
    EXPECT_EQ(std::string::npos, r.out.find("DoProgramExit")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("glutMainLoop"));
}

struct LetterboxCase
{
    std::vector<std::string> args;
    int width, height; // 0: leave the window as created
    int viewport[4];
    float aspect;
};

TEST(Platform, LetterboxedViewport)
{
    RequireDisplayAndTools();
    const LetterboxCase cases[] = {
        {{"aspect=16x9"}, 1708, 480, {427, 0, 854, 480}, 16.0f / 9.0f},
        {{"aspect=4x3"}, 640, 960, {0, 240, 640, 480}, 4.0f / 3.0f},
        {{"aspect=4x3", "full"}, 0, 0, {240, 0, 1440, 1080}, 4.0f / 3.0f},
        {{"aspect=16x9", "full"}, 0, 0, {0, 0, 1920, 1079}, 16.0f / 9.0f},
        {{"aspect=auto"}, 0, 0, {0, 0, 854, 480}, 16.0f / 9.0f},
    };
    for (const LetterboxCase& c : cases)
    {
        std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        SCOPED_TRACE(name);
        Probe probe(c.args);
        ASSERT_TRUE(probe.Started()) << probe.Output();
        ASSERT_FALSE(probe.Window().empty());
        if (c.width > 0)
            probe.Do("windowsize --sync " + probe.Window() + " " + std::to_string(c.width) + " " +
                     std::to_string(c.height));
        Sleep(400);
        std::vector<DrawLine> draws = ParseDraws(probe.Output());
        ASSERT_FALSE(draws.empty());
        const DrawLine& last = draws.back();
        EXPECT_EQ(c.viewport[0], last.viewport[0]);
        EXPECT_EQ(c.viewport[1], last.viewport[1]);
        EXPECT_EQ(c.viewport[2], last.viewport[2]);
        EXPECT_EQ(c.viewport[3], last.viewport[3]);
        EXPECT_FLOAT_EQ(c.aspect, last.aspect);
        EXPECT_EQ(640, last.screenWidth);
        EXPECT_EQ(480, last.screenHeight);
        probe.Focus();
        ProcessResult r = probe.Quit();
        EXPECT_TRUE(r.exited && r.exitCode == 0);
    }
}

TEST(Platform, KeyboardAndMouseMapping)
{
    RequireDisplayAndTools();
    using namespace zarn;
    Probe probe({"aspect=4x3"});
    ASSERT_TRUE(probe.Started()) << probe.Output();
    probe.Focus();
    probe.PointAt(100, 100);

    struct KeyCase
    {
        const char* key;
        unsigned mask;
    };
    // Every key and button of the mapping: pressed in exactly one tick,
    // released in one tick, not held afterwards.
    const KeyCase keys[] = {
        {"key 1", Button1},          {"key 2", Button2},        {"key e", ButtonPlus},
        {"key q", ButtonMinus},      {"key Up", ButtonUp},      {"key Down", ButtonDown},
        {"key Left", ButtonLeft},    {"key Right", ButtonRight}, {"key F5", ButtonPlus},
        {"click 1", ButtonA},        {"click 3", ButtonB},      {"click 2", 0},
        {"key z", 0},                {"key x", 0},
    };
    for (const KeyCase& k : keys)
    {
        SCOPED_TRACE(k.key);
        size_t mark = probe.Mark();
        probe.Do(k.key);
        std::vector<TickLine> ticks = probe.TicksSince(mark);
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_EQ(k.mask, PressedUnion(ticks));
        if (k.mask != 0)
        {
            EXPECT_EQ(1, TicksWithPress(ticks, k.mask));
        }
        EXPECT_EQ(0u, ticks.back().held);
        EXPECT_EQ(0u, ticks.back().pressed);
    }

    // Held while down; release clears it.
    {
        size_t mark = probe.Mark();
        probe.Do("keydown 1");
        std::vector<TickLine> down = probe.TicksSince(mark);
        ASSERT_FALSE(down.empty());
        EXPECT_EQ((unsigned)Button1, down.back().held);
        mark = probe.Mark();
        probe.Do("keyup 1");
        std::vector<TickLine> up = probe.TicksSince(mark);
        ASSERT_FALSE(up.empty());
        EXPECT_EQ(0u, up.back().held);
        // A slow machine may let auto-repeat start before the key goes up.
        EXPECT_GE(std::count_if(up.begin(), up.end(), [](const TickLine& t) { return t.released != 0; }), 1);
    }

    // e and F5 share ButtonPlus: releasing either clears it.
    {
        probe.Do("keydown e");
        probe.Do("keydown F5");
        size_t mark = probe.Mark();
        probe.Do("keyup F5");
        std::vector<TickLine> ticks = probe.TicksSince(mark);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(0u, ticks.back().held & ButtonPlus);
        probe.Do("keyup e");
    }

    // The stick: the last key event wins, so a release centres its axis
    // even while the opposite key is still down.
    {
        struct StickStep
        {
            const char* action;
            float x, y; // the stick afterwards
        };
        const StickStep steps[] = {
            {"keydown d", 1, 0}, {"key a", 0, 0},  {"keyup d", 0, 0},   {"keydown w", 0, -1}, {"keyup w", 0, 0},
            {"keydown s", 0, 1}, {"keyup s", 0, 0}, {"keydown a", -1, 0}, {"keyup a", 0, 0},
        };
        for (const StickStep& step : steps)
        {
            SCOPED_TRACE(step.action);
            size_t mark = probe.Mark();
            probe.Do(step.action);
            std::vector<TickLine> ticks = probe.TicksSince(mark);
            ASSERT_FALSE(ticks.empty());
            EXPECT_EQ(step.x, ticks.back().stickX);
            EXPECT_EQ(step.y, ticks.back().stickY);
        }
    }

    // With Caps Lock on, the letters give capitals and do nothing.
    {
        probe.Do("key Caps_Lock");
        size_t mark = probe.Mark();
        probe.Do("keydown e");
        probe.Do("keydown d");
        std::vector<TickLine> ticks = probe.TicksSince(mark);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(0u, PressedUnion(ticks));
        EXPECT_EQ(0.0f, ticks.back().stickX);
        probe.Do("keyup e");
        probe.Do("keyup d");
        probe.Do("key Caps_Lock");
    }

    // The cursor in window pixels, y downwards, whatever the window's size:
    // never scaled to the logical screen, never shifted by the letterbox.
    {
        struct CursorCase
        {
            int width, height; // the window's size; 0: as created
            int x, y;          // where the pointer goes, in window pixels
        };
        const CursorCase cases[] = {
            {0, 0, 0, 0},         {0, 0, 639, 479},      {1280, 960, 0, 0},   {1280, 960, 1279, 959},
            {1280, 960, 700, 100}, {1708, 480, 1707, 479}, {1708, 480, 200, 30},
        };
        for (const CursorCase& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " in " + std::to_string(c.width) +
                         "x" + std::to_string(c.height));
            if (c.width > 0)
                probe.Do("windowsize --sync " + probe.Window() + " " + std::to_string(c.width) + " " +
                         std::to_string(c.height));
            probe.PointAt(c.x, c.y);
            std::vector<TickLine> ticks = probe.TicksSince(probe.Mark());
            ASSERT_FALSE(ticks.empty());
            EXPECT_EQ((float)c.x, ticks.back().cursorX);
            EXPECT_EQ((float)c.y, ticks.back().cursorY);
        }
        probe.Do("windowsize --sync " + probe.Window() + " 640 480");
        probe.PointAt(100, 100);
    }

    // Auto-repeat: the press comes again while held stays exactly Button1.
    {
        size_t mark = probe.Mark();
        probe.Do("keydown 1");
        std::vector<TickLine> ticks = probe.TicksSince(mark, 1500);
        probe.Do("keyup 1");
        ASSERT_FALSE(ticks.empty());
        EXPECT_GE(TicksWithPress(ticks, Button1), 2) << "no keyboard auto-repeat arrived";
        // The window system sends each repeat as a release and a press; a
        // tick may rarely fall between the two, but no other button is held.
        auto first = std::find_if(ticks.begin(), ticks.end(), [](const TickLine& t) { return t.pressed != 0; });
        int held = 0, total = 0;
        for (auto t = first; t != ticks.end(); ++t, ++total)
        {
            EXPECT_EQ(0u, t->held & ~(unsigned)Button1);
            held += t->held == (unsigned)Button1 ? 1 : 0;
        }
        EXPECT_GE(held * 10, total * 9);
        EXPECT_EQ((unsigned)Button1, ticks.back().held);
    }

    ProcessResult r = probe.Quit();
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.err;
}

TEST(Platform, PausedStartDrawsNothingUntilTheFirstLeftClick)
{
    RequireDisplayAndTools();
    Probe probe({"pause"});
    ASSERT_TRUE(probe.Started()) << probe.Output();
    probe.Focus();
    std::string before = probe.Output();
    EXPECT_GE(probe.TicksSince(before.size(), 100, 10).size(), 10u);
    before = probe.Output();
    EXPECT_TRUE(ParseDraws(before).empty());
    probe.PointAt(100, 100);
    probe.Do("click 1");
    size_t mark = probe.Mark();
    probe.TicksSince(mark, 100, 10);
    EXPECT_FALSE(ParseDraws(probe.Output()).empty()) << probe.Output().substr(mark);
    ProcessResult r = probe.Quit();
    EXPECT_TRUE(r.exited && r.exitCode == 0);
}
