// The starter: scripts/new-demo.sh writes a demo project that builds against
// the installed zarn, draws on the virtual display, ends on Escape, follows
// a sync editor by its tracks' names, and records. It never writes into a
// folder that holds anything. Driven with xdotool, photographed with
// ImageMagick.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/al_context.h"
#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/installed_zarn.h"
#include "support/process.h"

using namespace zarn_test;

namespace
{

const std::string kScript = std::string(ZARN_SOURCE_DIR) + "/scripts/new-demo.sh";
const int kW = 640, kH = 480;

struct Rgb
{
    int r, g, b;
};

// The sky the demo clears to for a value of its "sky" track.
Rgb Sky(float light)
{
    auto byte = [](float v) { return (int)(v * 255.0f + 0.5f); };
    return {byte(0.4f * light), byte(0.6f * light), byte(light)};
}

bool Near(const Rgb& a, const Rgb& b, int tolerance = 1)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Show(const Rgb& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A picture as raw RGBA bytes, rows from the top.
struct Shot
{
    int width = 0, height = 0;
    std::string rgba;
    Rgb At(int x, int y) const
    {
        size_t i = ((size_t)y * width + x) * 4;
        return {(unsigned char)rgba[i], (unsigned char)rgba[i + 1], (unsigned char)rgba[i + 2]};
    }
    // Pixels of the face's yellow skin.
    int FacePixels() const
    {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                Rgb c = At(x, y);
                count += c.r > 200 && c.g > 150 && c.b < 120 ? 1 : 0;
            }
        return count;
    }
    // Where across the picture the face's skin is, on average.
    double FaceCentreX() const
    {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                Rgb c = At(x, y);
                if (c.r > 200 && c.g > 150 && c.b < 120)
                {
                    sum += x;
                    ++count;
                }
            }
        return count ? sum / count : -1;
    }
};

Shot ReadPicture(const std::string& png, const std::string& raw, int width, int height)
{
    Shot shot;
    ProcessResult r = Shell("convert '" + png + "' -depth 8 'rgba:" + raw + "'");
    EXPECT_EQ(0, r.exitCode) << "convert failed: " << r.err;
    shot.rgba = ReadFileBytes(raw);
    EXPECT_EQ((size_t)width * height * 4, shot.rgba.size()) << png << " is not " << width << " x " << height;
    if (shot.rgba.size() == (size_t)width * height * 4)
    {
        shot.width = width;
        shot.height = height;
    }
    return shot;
}

// The demo running in its project folder, with its window found and given
// the keyboard.
class DemoRun
{
public:
    DemoRun(const std::string& program, const std::string& folder, std::vector<std::string> env = {})
        : folder(folder)
    {
        ProcessOptions options;
        options.workingDirectory = folder;
        options.env = env;
        process.reset(new BackgroundProcess({program}, options));
    }

    void Start()
    {
        ASSERT_TRUE(process->WaitForOutput("glutMainLoop", 60.0)) << process->Output();
        for (int i = 0; i < 200 && window.empty(); ++i)
        {
            ProcessResult r =
                Shell("xdotool search --onlyvisible --pid " + std::to_string(process->Pid()) + " --name . | head -n 1");
            if (r.exitCode == 0 && !r.out.empty())
                window = r.out.substr(0, r.out.find('\n'));
            else
                Sleep(50);
        }
        ASSERT_FALSE(window.empty()) << "the demo's window did not appear";
        Shell("xdotool windowmove --sync " + window + " 20 20");
        Shell("xdotool windowfocus --sync " + window);
        Sleep(300);
    }

    Shot Photograph()
    {
        Shell("xdotool windowraise " + window);
        const std::string png = folder + "/shot.png";
        ProcessResult r = Shell("import -window " + window + " '" + png + "'");
        EXPECT_EQ(0, r.exitCode) << "import failed: " << r.err;
        Shot shot = ReadPicture(png, folder + "/shot.rgba", kW, kH);
        unlink(png.c_str());
        unlink((folder + "/shot.rgba").c_str());
        return shot;
    }

    // Photographs until the sky, in the window's corner, is `expected`; a
    // loaded machine may take a few frames to show an edit.
    bool SkyBecomes(const Rgb& expected, Rgb* seen)
    {
        for (int i = 0; i < 50; ++i)
        {
            Shot shot = Photograph();
            if (shot.width == 0)
                return false;
            *seen = shot.At(4, 4);
            if (Near(*seen, expected))
                return true;
            Sleep(200);
        }
        return false;
    }

    ProcessResult Quit()
    {
        Shell("xdotool windowfocus --sync " + window);
        Shell("xdotool keydown Escape");
        Sleep(300);
        Shell("xdotool keyup Escape");
        return process->Wait(30.0);
    }

    std::string Output() { return process->Output(); }

private:
    std::string folder;
    std::unique_ptr<BackgroundProcess> process;
    std::string window;
};

class NewDemo : public InstalledZarn
{
protected:
    void SetUp() override
    {
        InstalledZarn::SetUp();
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
        ASSERT_EQ(0, Shell("command -v xdotool && command -v import && command -v convert").exitCode)
            << "xdotool or ImageMagick is missing (scripts/setup.sh installs them)";
        unsetenv("ZARN_SYNC_EDITOR");
    }

    // Writes a demo named `name` and builds it against the install; returns
    // its program.
    std::string MakeDemo(const std::string& name)
    {
        folder = work + "/" + name;
        ProcessResult r = RunProcess({"/bin/bash", kScript, folder, prefix});
        EXPECT_EQ(0, r.exitCode) << "new-demo.sh failed: " << Describe(r);
        if (r.exitCode != 0)
            return "";
        return BuildProject(folder, name + "-build", name, {"-DCMAKE_PREFIX_PATH=" + prefix}, 240);
    }

    std::string folder;
};

// The demo's first picture: a sky the colour its track gives, the face on it.
void ExpectADrawnFrame(const Shot& shot)
{
    ASSERT_GT(shot.width, 0);
    Rgb corner = shot.At(4, 4);
    float light = corner.b / 255.0f;
    EXPECT_TRUE(light >= 0.14f && light <= 0.56f && Near(corner, Sky(light), 2))
        << "the sky is " << Show(corner) << ", not a colour its track gives";
    EXPECT_GT(shot.FacePixels(), 500) << "no face on the sky";
}

TEST_F(NewDemo, BuildsAgainstTheInstallDrawsAndEndsOnEscape)
{
    const std::string program = MakeDemo("drawn");
    ASSERT_FALSE(program.empty());
    DemoRun demo(program, folder);
    ASSERT_NO_FATAL_FAILURE(demo.Start());
    Shot first = demo.Photograph();
    ExpectADrawnFrame(first);
    // The face travels with its track: across the picture within seconds.
    Shot later = first;
    for (int i = 0; i < 20 && std::abs(later.FaceCentreX() - first.FaceCentreX()) < 20; ++i)
    {
        Sleep(250);
        later = demo.Photograph();
    }
    EXPECT_GE(std::abs(later.FaceCentreX() - first.FaceCentreX()), 20) << "the face stood still";
    ProcessResult r = demo.Quit();
    EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
}

TEST_F(NewDemo, FollowsAnEditorThatAsksForItsTracksByName)
{
    const std::string program = MakeDemo("edited");
    ASSERT_FALSE(program.empty());
    EditorStandIn e;
    ASSERT_TRUE(e.Listening());
    e.project = {{"sky", {{0, 0.2f, KEY_STEP}}}, {"face:x", {{0, 0.0f, KEY_STEP}}},
                 {"face:size", {{0, 1.0f, KEY_STEP}}}};
    DemoRun demo(program, folder, {"ZARN_SYNC_EDITOR=" + e.Address()});
    // The editor must keep answering while the window comes up.
    ASSERT_TRUE(StepUntil(e, [&] { return e.requested.size() >= 3; }, 60)) << demo.Output();
    EXPECT_EQ((std::vector<std::string>{"sky", "face:x", "face:size"}), e.requested);
    ASSERT_NO_FATAL_FAILURE(demo.Start());

    Rgb seen{0, 0, 0};
    EXPECT_TRUE(demo.SkyBecomes(Sky(0.2f), &seen)) << "the sky is " << Show(seen) << ", not the editor's";
    e.Queue(SetKeyMessage(0, 0, 1.0f, KEY_STEP));
    e.Step();
    EXPECT_TRUE(demo.SkyBecomes(Sky(1.0f), &seen)) << "after the edit the sky is " << Show(seen);
    ProcessResult r = demo.Quit();
    EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
}

TEST_F(NewDemo, RecordsASecondOfFramesAndSound)
{
    const std::string program = MakeDemo("recorded");
    ASSERT_FALSE(program.empty());
    const std::string frames = work + "/recorded-frames/";
    ProcessOptions options;
    options.workingDirectory = folder;
    options.env = {"ZARN_RECORD=" + frames, "ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=30",
                   "ZARN_RECORD_SIZE=640x480", "DISPLAY=:9999"};
    options.timeoutSeconds = 120;
    ProcessResult r = RunProcess({program}, options);
    ASSERT_EQ(0, r.exitCode) << Describe(r);
    EXPECT_TRUE(Exists(frames + "000029.png") && !Exists(frames + "000030.png")) << r.out << r.err;
    EXPECT_EQ(2u * 48000u, ReadShorts(frames + "audio.wav").size());
    // The first frame is the song's first row: the sky's first key.
    Shot first = ReadPicture(frames + "000000.png", work + "/first.rgba", kW, kH);
    ASSERT_GT(first.width, 0);
    EXPECT_TRUE(Near(first.At(4, 4), Sky(0.55f))) << Show(first.At(4, 4));
    EXPECT_GT(first.FacePixels(), 500);
}

// Whatever the folder holds, and wherever a link leads, the script writes
// nothing there.
TEST(NewDemoScript, RefusesAnythingButANewOrEmptyFolder)
{
    const std::string dir = MakeTempDir();
    ASSERT_EQ(0, mkdir((dir + "/full").c_str(), 0700));
    WriteFileBytes(dir + "/full/main.cpp", "mine");
    ASSERT_EQ(0, mkdir((dir + "/hidden").c_str(), 0700));
    WriteFileBytes(dir + "/hidden/.git", "mine");
    WriteFileBytes(dir + "/file", "mine");
    ASSERT_EQ(0, mkdir((dir + "/empty").c_str(), 0700));
    ASSERT_EQ(0, symlink((dir + "/empty").c_str(), (dir + "/link").c_str()));
    struct Case
    {
        const char* target;
        const char* reason;
    } cases[] = {{"full", "is not empty"}, {"hidden", "is not empty"}, {"file", "is not a folder"},
                 {"link", "is a symbolic link"}};
    for (const Case& c : cases)
    {
        const std::string target = dir + "/" + c.target;
        ProcessResult r = RunProcess({"/bin/bash", kScript, target});
        EXPECT_EQ(1, r.exitCode) << c.target;
        // One line, naming the folder and the reason.
        EXPECT_EQ(0u, r.err.find("new-demo.sh: " + target + " ")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_EQ(r.err.size() - 1, r.err.find('\n')) << r.err;
    }
    EXPECT_EQ("mine", ReadFileBytes(dir + "/full/main.cpp"));
    EXPECT_FALSE(Exists(dir + "/full/CMakeLists.txt"));
    EXPECT_FALSE(Exists(dir + "/hidden/CMakeLists.txt"));
    EXPECT_EQ("mine", ReadFileBytes(dir + "/file"));
    EXPECT_FALSE(Exists(dir + "/empty/CMakeLists.txt"));
    Shell("rm -rf '" + dir + "'");
}

} // namespace
