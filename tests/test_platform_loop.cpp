// The desktop loop run to its end without any input from the display: start-up
// without a sound device, tick timing, a click that lands inside a tick, and
// empty callbacks. The tests that type and point live in test_platform.cpp.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/probe_output.h"
#include "support/process.h"

using namespace zarn_test;

TEST(Platform, RunsWithoutAnAudioDeviceAndExitsCleanly)
{
    ProcessOptions options;
    options.env = {"ALSOFT_DRIVERS=no-such-driver"};
    ProcessResult r = RunProcess({ProbePath("probe_platform"), "quiet", "ticks=3"}, options);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    std::vector<std::string> expected = {"Setting up OpenAL Audio Device.", "Failed to open OpenAL device",
                                         "GlutInit",  "glutInitDisplayMode",
                                         "init elapsed=0.000", "glutMainLoop", "DoProgramExit"};
    EXPECT_EQ(expected, SplitLines(r.out));
}

// Each tick comes at least 16 ms after the previous one ended, so a slow
// update stretches the gap by its own length.
TEST(Platform, FrameTimingAndTheTimerRearmedOnlyAfterTheUpdateReturns)
{
    struct TimingCase
    {
        std::vector<std::string> args;
        size_t ticks;
        float shortestDelta;
    };
    const TimingCase cases[] = {
        {{"ticks=30"}, 30, 0.016f},
        {{"ticks=8", "slow=30"}, 8, 0.046f},
    };
    for (const TimingCase& c : cases)
    {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv = c.args;
        argv.insert(argv.begin(), ProbePath("probe_platform"));
        ProcessResult r = RunProcess(argv);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
        std::vector<TickLine> ticks = ParseTicks(r.out);
        ASSERT_EQ(c.ticks, ticks.size());
        // The first tick's delta covers everything since the window system started.
        EXPECT_GT(ticks[0].elapsed, 0.0f);
        EXPECT_FLOAT_EQ(ticks[0].elapsed, ticks[0].delta);
        for (size_t i = 1; i < ticks.size(); ++i)
        {
            EXPECT_GE(ticks[i].delta, c.shortestDelta - 1e-6f) << "tick " << i;
            EXPECT_NEAR(ticks[i].elapsed - ticks[i - 1].elapsed, ticks[i].delta, 1e-4f);
            EXPECT_EQ(1, ticks[i].sameRecord);
        }
        std::vector<DrawLine> draws = ParseDraws(r.out);
        ASSERT_FALSE(draws.empty());
        for (const DrawLine& d : draws)
        {
            EXPECT_EQ(0.0f, d.delta);
            EXPECT_EQ(640, d.screenWidth);
            EXPECT_EQ(480, d.screenHeight);
            EXPECT_FLOAT_EQ(4.0f / 3.0f, d.aspect);
        }
    }
}

// The window system may run a tick between a click and the next display,
// and the tick clears the press. Here the press always lands inside a tick
// (tick 5), so the paused display can only learn of it from the platform.
TEST(Platform, PausedStartKeepsAClickThatATickClearedFirst)
{
    ProcessResult r = RunProcess({ProbePath("probe_platform"), "pause", "clickintick=5", "ticks=30"});
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_EQ(30u, ParseTicks(r.out).size());
    size_t firstDraw = r.out.find("draw ");
    ASSERT_NE(std::string::npos, firstDraw) << "the click was lost: nothing was drawn\n" << r.out;
    EXPECT_LT(r.out.find("tick 5 "), firstDraw) << "drawn before the click";
}

// An empty callback is reported at start-up. Ignored, the loop runs without
// it; not ignored, the program ends before any window opens. (An ignored
// empty update would leave the probe nothing to end on, so it is not run.)
TEST(Platform, EmptyCallbackIsSkippedWhenIgnoredAndEndsTheProgramOtherwise)
{
    struct EmptyCase
    {
        const char* arg;
        const char* callback;
        bool ignore;
        const char* missingLine; // never printed when the callback is skipped
    };
    const EmptyCase cases[] = {
        {"noinit", "init", true, "init elapsed"},
        {"nodraw", "draw", true, "draw delta="},
        {"noinit", "init", false, nullptr},
        {"noupdate", "update", false, nullptr},
        {"nodraw", "draw", false, nullptr},
    };
    for (const EmptyCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.arg) + (c.ignore ? ", ignored" : ", not ignored"));
        ProcessOptions options;
        options.input = c.ignore ? "i\n" : "\n";
        ProcessResult r = RunProcess({ProbePath("probe_platform"), c.arg, "ticks=3"}, options);
        const std::string report = std::string(":Need to provide ") + c.callback + " callback before system init on PC\n";
        size_t at = r.out.find(report);
        ASSERT_NE(std::string::npos, at) << r.out;
        EXPECT_NE(std::string::npos, r.out.rfind("Assert failed! source/pc/pc-platform.cpp:", at)) << r.out;
        if (c.ignore)
        {
            ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
            EXPECT_EQ(0, r.exitCode);
            EXPECT_EQ(3u, ParseTicks(r.out).size());
            EXPECT_EQ(std::string::npos, r.out.find(c.missingLine)) << r.out;
        }
        else
        {
            EXPECT_FALSE(r.exited);
            EXPECT_EQ(SIGABRT, r.signal);
            EXPECT_EQ(std::string::npos, r.out.find("GlutInit")) << r.out;
        }
    }
}
