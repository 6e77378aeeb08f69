// The example programs and the README's first program, run on the virtual
// display: each is driven with xdotool, photographed with ImageMagick,
// checked by its pixels, and ended with Escape, which must give status 0.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/process.h"

using namespace zarn_test;

namespace
{

const int kW = 640, kH = 480;
const char* const kTitle = "Press 2 to write Rocket tracks";

struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A photograph of the program's 640 x 480 window.
struct Shot
{
    std::vector<unsigned char> rgba;  // top row first
    // Logical coordinates: origin at the bottom-left, y up.
    Rgb At(int x, int y) const
    {
        size_t i = ((size_t)(kH - 1 - y) * kW + x) * 4;
        return rgba.size() == (size_t)kW * kH * 4 ? Rgb{rgba[i], rgba[i + 1], rgba[i + 2]} : Rgb{-1, -1, -1};
    }
    int Count(int x0, int y0, int x1, int y1, const Rgb& c) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) == c;
        return n;
    }
    int Differences(const Shot& o, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += !(At(x, y) == o.At(x, y));
        return n;
    }
};

class Example
{
public:
    Example(const std::string& name, std::vector<std::string> args = {})
    {
        args.insert(args.begin(), std::string(ZARN_EXAMPLES_DIR) + "/example_" + name);
        ProcessOptions options;
        options.workingDirectory = ZARN_SOURCE_DIR;  // the folder holding "assets"
        process.reset(new BackgroundProcess(args, options));
        char dir[] = "/tmp/zarn-examples-XXXXXX";
        EXPECT_NE(nullptr, mkdtemp(dir));
        shots = dir;
    }
    ~Example() { Shell("rm -rf '" + shots + "'"); }

    // Waits for the loop and the window, and gives the window the keyboard.
    void Start()
    {
        ASSERT_TRUE(process->WaitForOutput("glutMainLoop", 60.0)) << process->Output();
        for (int i = 0; i < 200 && window.empty(); ++i)
        {
            ProcessResult r = Shell("xdotool search --onlyvisible --pid " + std::to_string(process->Pid()) +
                                    " --name '^" + kTitle + "$' | head -n 1");
            if (r.exitCode == 0 && !r.out.empty())
                window = r.out.substr(0, r.out.find('\n'));
            else
                Sleep(50);
        }
        ASSERT_FALSE(window.empty()) << "the program's window did not appear";
        Shell("xdotool windowmove --sync " + window + " 20 20");
        Shell("xdotool windowfocus --sync " + window);
        Sleep(300);
    }

    // Photographs until the picture shows what is expected or the tries run
    // out: a loaded machine may take several ticks to act and redraw.
    Shot PhotographUntil(const std::function<bool(const Shot&)>& ready, int tries = 10)
    {
        Shot shot = Photograph();
        for (int i = 1; i < tries && !ready(shot); ++i)
        {
            Sleep(200);
            shot = Photograph();
        }
        return shot;
    }

    Shot Photograph()
    {
        Raise();
        Shot shot;
        std::string png = shots + "/shot.png", raw = shots + "/shot.rgba";
        ProcessResult r = Shell("import -window " + window + " '" + png + "' && convert '" + png +
                                "' -depth 8 'rgba:" + raw + "'");
        EXPECT_EQ(0, r.exitCode) << "import/convert failed: " << r.err;
        std::string bytes = ReadFileBytes(raw);
        EXPECT_EQ((size_t)kW * kH * 4, bytes.size()) << "the window is not 640 x 480";
        shot.rgba.assign(bytes.begin(), bytes.end());
        return shot;
    }

    // Holds a key long enough for several of the program's ticks.
    // A press and its release at once: the controller reports the press in
    // the next tick however slow it is, and no auto-repeat can toggle twice.
    void Tap(const std::string& key)
    {
        Shell("xdotool key " + key);
        Sleep(300);
    }

    void Hold(const std::string& key, int ms = 300)
    {
        Shell("xdotool keydown " + key);
        Sleep(ms);
        Shell("xdotool keyup " + key);
        Sleep(300);
    }

    // Other tests' windows may open on the same display: keep ours on top,
    // so the pointer and the photographs reach it.
    void Raise()
    {
        Shell("xdotool windowraise " + window);
        Sleep(50);
    }

    // Clicks at a point of the window (window pixels, y down).
    void Click(int x, int y)
    {
        Raise();
        ProcessResult info = Shell("xwininfo -id " + window);
        size_t at = info.out.find("Absolute upper-left X:");
        ASSERT_NE(std::string::npos, at) << info.out;
        int left = atoi(info.out.c_str() + at + 22);
        int top = atoi(info.out.c_str() + info.out.find("Absolute upper-left Y:") + 22);
        Shell("xdotool mousemove --sync " + std::to_string(left + x) + " " + std::to_string(top + y));
        Sleep(100);
        Shell("xdotool click 1");
        Sleep(200);
    }

    ProcessResult Quit()
    {
        Hold("Escape");
        return process->Wait(30.0);
    }

    std::string Output() { return process->Output(); }

private:
    std::unique_ptr<BackgroundProcess> process;
    std::string shots;
    std::string window;
};

void RequireDisplayAndTools()
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
    ASSERT_EQ(0, Shell("command -v xdotool && command -v import && command -v convert && command -v xwininfo")
                     .exitCode)
        << "xdotool, ImageMagick or xwininfo is missing (scripts/setup.sh installs them)";
}

void ExpectCleanEnd(Example& program)
{
    ProcessResult r = program.Quit();
    EXPECT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "") << "\n" << r.err;
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

// The y (window pixels) the menu printed for one of its rows.
int RowY(const std::string& output, const std::string& label)
{
    size_t at = output.find(label + ": x 120 y ");
    EXPECT_NE(std::string::npos, at) << "the menu did not print its row \"" << label << "\":\n" << output;
    return at == std::string::npos ? 0 : atoi(output.c_str() + at + label.size() + 10);
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kYellow{255, 255, 0}, kWhite{255, 255, 255};

TEST(Examples, MenuFollowsTheMouseAndTheStickKeys)
{
    RequireDisplayAndTools();
    Example menu("menu");
    ASSERT_NO_FATAL_FAILURE(menu.Start());

    Shot first = menu.Photograph();
    EXPECT_EQ(kRed, first.At(500, 370)) << "the red box starts shown";
    EXPECT_FALSE(first.At(500, 220) == kBlue) << "the blue box starts hidden";
    EXPECT_EQ(0, first.Count(400, 40, 600, 120, kGreen)) << "the counter starts at zero";

    // The mouse: click the "Blue box" toggle.
    menu.Click(120, RowY(menu.Output(), "Blue box"));
    Shot clicked = menu.PhotographUntil([](const Shot& s) { return s.At(500, 220) == kBlue; });
    EXPECT_EQ(kBlue, clicked.At(500, 220)) << "clicking the toggle shows the blue box";
    EXPECT_EQ(kRed, clicked.At(500, 370));

    // The stick: s chooses the first row ("Add one"), d presses it twice.
    menu.Hold("s");
    menu.Hold("d");
    menu.Hold("d");
    Shot counted = menu.PhotographUntil([](const Shot& s) { return s.At(427, 80) == kGreen; });
    EXPECT_EQ(kGreen, counted.At(407, 80)) << "the first press of Add one";
    EXPECT_EQ(kGreen, counted.At(427, 80)) << "the second press of Add one";
    EXPECT_FALSE(counted.At(447, 80) == kGreen) << "only two presses";

    // Two rows down is "Red box": pressing it hides the red box.
    menu.Hold("s");
    menu.Hold("s");
    menu.Hold("d");
    Shot toggled = menu.PhotographUntil([](const Shot& s) { return !(s.At(500, 370) == kRed); });
    EXPECT_FALSE(toggled.At(500, 370) == kRed) << "the stick turned the red box off";
    EXPECT_EQ(kBlue, toggled.At(500, 220));

    ExpectCleanEnd(menu);
}

TEST(Examples, ViewerDrawsTheSceneAndItsListingAndSpinsWithTheStick)
{
    RequireDisplayAndTools();
    Example viewer("viewer");
    ASSERT_NO_FATAL_FAILURE(viewer.Start());
    Shot still = viewer.Photograph();
    Rgb ground = still.At(630, 240);
    // The model in the middle, the listing's white text at the top-left.
    int model = 200 * 200 - still.Count(220, 140, 420, 340, ground);
    EXPECT_GT(model, 2000) << "no model in the middle of the window";
    EXPECT_GT(still.Count(10, 380, 300, 472, kWhite), 100) << "no node listing at the top-left";

    Sleep(400);
    Shot later = viewer.Photograph();
    EXPECT_EQ(0, still.Differences(later, 220, 140, 420, 340)) << "the model moved without the stick";

    viewer.Hold("d", 500);
    Shot spun = viewer.Photograph();
    EXPECT_GT(still.Differences(spun, 220, 140, 420, 340), 500) << "holding d did not spin the model";
    EXPECT_EQ(std::string::npos, viewer.Output().find("did not load"));
    ExpectCleanEnd(viewer);
}

TEST(Examples, ViewerReportsAFileThatDoesNotLoadAndKeepsRunning)
{
    RequireDisplayAndTools();
    Example viewer("viewer", {"no-such-scene.fbx"});
    ASSERT_NO_FATAL_FAILURE(viewer.Start());
    Shot shot = viewer.Photograph();
    EXPECT_GT(shot.Count(10, 420, 630, 470, Rgb{255, 127, 127}), 50) << "no message on the screen";
    EXPECT_NE(std::string::npos, viewer.Output().find("Viewer: no-such-scene.fbx did not load"));
    ExpectCleanEnd(viewer);
}

int Occurrences(const std::string& text, const std::string& word)
{
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Width of the song's position bar: 4 pixels per second.
int Bar(const Shot& shot) { return shot.Count(20, 350, 640, 351, kYellow); }

TEST(Examples, SoundBoardPausesSeeksLoopsAndPlaysEffects)
{
    RequireDisplayAndTools();
    Example board("soundboard");
    ASSERT_NO_FATAL_FAILURE(board.Start());
    Sleep(1000);
    Shot playing = board.Photograph();
    EXPECT_GT(Bar(playing), 3) << "the song's bar does not grow";
    EXPECT_GT(playing.Count(20, 400, 300, 420, Rgb{127, 255, 127}), 20) << "no sync row on the screen";

    board.Tap("e");  // pause
    // A loaded machine may take a while to act on the key: wait for the bar to settle.
    int paused = Bar(board.Photograph());
    for (int i = 0; i < 10; ++i)
    {
        Sleep(300);
        int now = Bar(board.Photograph());
        if (now == paused)
            break;
        paused = now;
    }
    Sleep(1000);
    EXPECT_EQ(paused, Bar(board.Photograph())) << "the song kept going while paused";

    board.Tap("Right");  // seek 5 s on
    const int sought = Bar(board.PhotographUntil([&](const Shot& s) { return Bar(s) == paused + 20; }));
    EXPECT_EQ(1, Occurrences(board.Output(), "seek to"));
    EXPECT_NEAR(paused + 20, sought, 2) << "a seek of 5 s moves the bar by 20 pixels";

    board.Tap("e");  // resume
    Sleep(1000);
    const int resumed = Bar(board.PhotographUntil([&](const Shot& s) { return Bar(s) > sought + 2; }));
    EXPECT_GT(resumed, sought + 2) << "the song did not resume";

    Shot before = board.Photograph();
    EXPECT_FALSE(before.At(40, 280) == kGreen) << "looping starts off";
    EXPECT_FALSE(before.At(40, 220) == (Rgb{127, 127, 255})) << "the beep's lamp starts dark";
    board.Tap("q");
    // The beep plays for 1.5 s, and on a loaded machine one photograph can
    // take about as long: press again before each look.
    const Rgb beepLit{127, 127, 255};
    Shot after;
    for (int i = 0; i < 5 && !(after.At(40, 220) == beepLit && after.At(40, 280) == kGreen); ++i)
    {
        Shell("xdotool key 1");
        Sleep(100);
        after = board.Photograph();
    }
    EXPECT_EQ(1, Occurrences(board.Output(), "loop on")) << "q turns looping on";
    EXPECT_EQ(kGreen, after.At(40, 280)) << "the loop lamp shows the looping state";
    EXPECT_EQ(beepLit, after.At(40, 220)) << "1 plays the beep\n" << board.Output();
    ExpectCleanEnd(board);
}

TEST(Examples, ReadmeFirstProgramPrintsItsGreeting)
{
    RequireDisplayAndTools();
    Example hello("hello");
    ASSERT_NO_FATAL_FAILURE(hello.Start());
    Shot shot = hello.Photograph();
    EXPECT_GT(shot.Count(100, 200, 600, 280, kWhite), 300) << "no greeting on the screen";
    ExpectCleanEnd(hello);
}

} // namespace
