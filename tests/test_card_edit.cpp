// The card as a whole program on the virtual display, linked to a stand-in
// editor on localhost through ZARN_SYNC_EDITOR: it starts with no editor,
// links when one appears, asks for the fifteen tracks it reads in the order
// it reads them, follows rows and pause, moves the face when faceX changes,
// writes files on key 2 that compile back into the same motion, and links
// again after the editor restarts. Without the variable, key 2 does nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rocket/track.h"
#include "rocket_tracks.h"
#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "zarn-png.h"

using namespace zarn_test;
typedef std::vector<uint8_t> Bytes;

namespace
{

const char* const kTitle = "Press 2 to write Rocket tracks";
const int kScreenW = 1920, kScreenH = 1080;

// The tracks the card reads, in the order it first reads them (it never
// reads faceRotation).
const sync_track* const kTracks[] = {
    &faceX,   &faceY,   &faceScale,  &faceZeta, &presentX, &presentY, &presentZ,  &presentVisible,
    &presentScale, &scrollX, &scrollY, &scrollSize, &greetX, &greetY, &greetSize,
};

std::vector<std::string> SplitLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    return lines;
}

std::string Screenshot(const std::string& dir, const std::string& name)
{
    std::string png = dir + "/" + name + ".png", raw = dir + "/" + name + ".rgba";
    ProcessResult r = Shell("import -window root '" + png + "' && convert '" + png + "' -depth 8 'rgba:" + raw + "'");
    EXPECT_EQ(0, r.exitCode) << "ImageMagick's import/convert failed: " << r.err;
    std::string bytes = ReadFileBytes(raw);
    EXPECT_EQ((size_t)kScreenW * kScreenH * 4, bytes.size()) << "is the display 1920x1080x24?";
    return bytes;
}

// Leftmost and rightmost columns where two screenshots differ, or -1.
std::pair<int, int> ChangedColumns(const std::string& a, const std::string& b)
{
    int left = -1, right = -1;
    for (size_t i = 0; i + 4 <= std::min(a.size(), b.size()); i += 4)
    {
        if (memcmp(&a[i], &b[i], 3) == 0)
            continue;
        int x = (int)((i / 4) % kScreenW);
        left = left < 0 ? x : std::min(left, x);
        right = std::max(right, x);
    }
    return {left, right};
}

// The first and last columns of a picture that are not wholly transparent.
std::pair<int, int> OpaqueColumns(const std::string& path)
{
    zarn::PNGFile png;
    EXPECT_TRUE(png.ReadFile(path.c_str())) << path;
    int first = png.GetWidth(), last = -1;
    for (int y = 0; y < png.GetHeight(); ++y)
        for (int x = 0; x < png.GetWidth(); ++x)
            if ((png.GetRGBA(x, y) & 0xFF) != 0)
            {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// The screen columns of the face's visible part for a faceX at row 130.
// There the face is drawn 230 logical pixels wide (128 at scale 1.8),
// centred at 320 + faceX; the full-screen 4:3 viewport maps the 640
// logical pixels onto 1440 screen pixels from column 240.
std::pair<double, double> FaceColumns(float faceXValue)
{
    const double scale = 1440.0 / 640.0, width = 230.0, picture = 128.0;
    const double left = (double)(short)(faceXValue + 320.0f) - width / 2;
    std::pair<int, int> opaque = OpaqueColumns(ZARN_SOURCE_DIR "/assets/pelko.png");
    return {240 + scale * (left + width * opaque.first / picture),
            240 + scale * (left + width * (opaque.second + 1) / picture)};
}

// Steps the stand-in until `done`; false after 20 s.
bool StepUntil(EditorStandIn& e, const std::function<bool()>& done)
{
    return zarn_test::StepUntil(e, done, 20);
}

void StepFor(EditorStandIn& e, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(seconds));
    StepUntil(e, [&] { return std::chrono::steady_clock::now() >= end; });
}

// The values of two "name row value" listings agree to six decimals.
void ExpectSameValues(const std::string& expected, const std::string& actual)
{
    std::vector<std::string> a = SplitLinesOf(expected), b = SplitLinesOf(actual);
    ASSERT_EQ(a.size(), b.size());
    int mismatches = 0;
    for (size_t i = 0; i < a.size() && mismatches < 5; ++i)
    {
        char nameA[64], nameB[64];
        int rowA, rowB;
        double va, vb;
        ASSERT_EQ(3, sscanf(a[i].c_str(), "%63s %d %lf", nameA, &rowA, &va));
        ASSERT_EQ(3, sscanf(b[i].c_str(), "%63s %d %lf", nameB, &rowB, &vb));
        bool same = std::string(nameA) == nameB && rowA == rowB && std::fabs(va - vb) <= 2e-6 * std::max(1.0, std::fabs(va));
        EXPECT_TRUE(same) << a[i] << " | " << b[i];
        mismatches += same ? 0 : 1;
    }
}

Bytes AllGetTracks()
{
    Bytes all;
    for (const sync_track* t : kTracks)
    {
        Bytes m = GetTrackMessage(t->name);
        all.insert(all.end(), m.begin(), m.end());
    }
    return all;
}

// What an editor that opened the card's project holds: the compiled keys.
std::map<std::string, std::vector<track_key>> CardProject()
{
    std::map<std::string, std::vector<track_key>> project;
    for (const sync_track* t : kTracks)
        project[t->name] = std::vector<track_key>(t->keys, t->keys + t->num_keys);
    return project;
}

// SET_ROW rows the program sent, in order.
std::vector<uint32_t> RowsSent(const Bytes& received, size_t from)
{
    std::vector<uint32_t> rows;
    for (size_t i = from; i + 5 <= received.size(); i += 5)
    {
        if (received[i] != 3)
            break;
        rows.push_back((uint32_t)received[i + 1] << 24 | received[i + 2] << 16 | received[i + 3] << 8 |
                       received[i + 4]);
    }
    return rows;
}

// Every track's value at half-row steps, six decimals, from the written
// tables compiled with the project's compiler.
std::string WrittenValues(const std::string& dir)
{
    std::string main = "#include <cstdio>\n#include \"rocket_tracks.h\"\nint main() {\n"
                       "  const sync_track* t[] = {";
    for (const sync_track* t : kTracks)
        main += std::string("&") + t->name + ", ";
    main += "};\n  for (const sync_track* k : t) for (int r = 0; r < 1400; ++r)\n"
            "    printf(\"%s %d %.6f\\n\", k->name, r, sync_get_val_ptr(k, r * 0.5));\n}\n";
    WriteFileBytes(dir + "/main.cpp", main);
    std::vector<std::string> argv = {ZARN_CXX_COMPILER, "-std=c++17", "-Wall", "-Wextra", "-Werror",
                                     "-DSYNC_PLAYER", "-I" + dir, "-I" ZARN_SOURCE_DIR, "-o", dir + "/prog",
                                     dir + "/main.cpp", dir + "/rocket_tracks.cpp", ZARN_SOURCE_DIR "/rocket/track.cpp"};
    ProcessResult build = RunProcess(argv);
    EXPECT_TRUE(build.exited && build.exitCode == 0) << build.out << build.err;
    return RunProcess({dir + "/prog"}).out;
}

} // namespace

TEST(CardEdit, WithTheVariableFollowsAStandInEditorAndWritesTracksOnKey2)
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
    ASSERT_EQ(0, Shell("command -v xdotool && command -v import && command -v convert").exitCode)
        << "xdotool or ImageMagick is missing (scripts/setup.sh installs them)";

    // The card runs from a folder of its own, where key 2 writes.
    std::string dir = MakeTempDir();
    ASSERT_EQ(0, Shell("ln -s '" ZARN_SOURCE_DIR "/assets' '" + dir + "/assets'").exitCode);
    int port;
    {
        EditorStandIn reserve;
        port = reserve.Port();
    }
    ProcessOptions options;
    options.workingDirectory = dir;
    options.env = {"ZARN_SYNC_EDITOR=127.0.0.1:" + std::to_string(port)};
    options.input = "i\ni\ni\ni\n";
    BackgroundProcess card({ZARN_CARD_PATH}, options);
    ASSERT_TRUE(card.WaitForOutput("no editor at 127.0.0.1:" + std::to_string(port), 60.0)) << card.Output();

    // The editor appears: greeting, then the fifteen tracks by name, in order.
    auto e = std::make_unique<EditorStandIn>(port);
    ASSERT_TRUE(e->Listening());
    e->project = CardProject();
    const Bytes requests = AllGetTracks();
    ASSERT_TRUE(StepUntil(*e, [&] { return e->received.size() >= requests.size() + 10; })) << card.Output();
    EXPECT_EQ("hello, synctracker!", e->greeting);
    ASSERT_EQ(requests, Bytes(e->received.begin(), e->received.begin() + requests.size()));
    // Its folder held no project, so it wrote one from its keys.
    EXPECT_TRUE(card.WaitForOutput("Sync editor: wrote sync.rocket in " + dir + " from the program's 15 tracks; "
                                   "open it in the editor to edit them", 30.0))
        << card.Output();
    EXPECT_NE(std::string::npos, ReadFileBytes(dir + "/sync.rocket").find("<key row=\"128\" value=\"-20\""));
    // Playing, the rows the program reports go up.
    std::vector<uint32_t> rows = RowsSent(e->received, requests.size());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_LT(rows.front(), rows.back());

    // Pause, seek to row 130 (face on screen at faceX -20, no present): the
    // program stops reporting rows once it stands there.
    e->Queue(PauseMessage(1));
    e->Queue(SetRowMessage(130));
    StepFor(*e, 0.5);
    e->received.clear();
    StepFor(*e, 0.5);
    EXPECT_TRUE(e->received.empty()) << "the rows moved on while paused";
    std::string before = Screenshot(dir, "before");

    // The editor moves faceX's key at row 128 from -20 to 100: the face
    // shifts 120 units, 270 pixels on the 1440-pixel-wide viewport, so the
    // picture changes from the face's left edge before the move to its
    // right edge after it. Linear filtering blurs each edge by up to a
    // texel of the picture, about 4 screen pixels here.
    e->Queue(SetKeyMessage(0, 128, 100.0f, 0));
    std::pair<int, int> changed(-1, -1);
    ASSERT_TRUE(StepUntil(*e, [&] {
        changed = ChangedColumns(before, Screenshot(dir, "moved"));
        return changed.first >= 0;
    }));
    const double edgeTolerance = 230.0 / 128.0 * 1440.0 / 640.0;
    EXPECT_NEAR(FaceColumns(-20.0f).first, changed.first, edgeTolerance) << "the face's left edge before the move, " << changed.first << " to " << changed.second;
    EXPECT_NEAR(FaceColumns(100.0f).second, changed.second, edgeTolerance) << "the face's right edge after the move";

    // Key 2 writes the tracks.
    std::string window = Shell(std::string("xdotool search --name '^") + kTitle + "$' | head -n 1").out;
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    Shell("xdotool windowfocus --sync " + window + " key 2");
    ASSERT_TRUE(card.WaitForOutput("Sync editor: wrote 15 track files (sync_*.track), rocket_tracks.h, "
                                   "rocket_tracks.cpp and sync.rocket in " + dir, 30.0))
        << card.Output();
    EXPECT_EQ("15\n", Shell("ls '" + dir + "' | grep -c '^sync_.*\\.track$'").out);
    std::string project = ReadFileBytes(dir + "/sync.rocket");
    EXPECT_NE(std::string::npos, project.find("<key row=\"128\" value=\"100\" interpolation=\"0\"/>"));

    // Built into a player, the written tables give the card's motion with
    // the edited key, to six decimals.
    std::string expected;
    for (const sync_track* t : kTracks)
    {
        std::vector<track_key> keys(t->keys, t->keys + t->num_keys);
        if (t == &faceX)
            for (track_key& k : keys)
                if (k.row == 128)
                    k.value = 100.0f;
        sync_track edited = {t->name, keys.data(), (int)keys.size()};
        for (int r = 0; r < 1400; ++r)
        {
            char line[96];
            snprintf(line, sizeof(line), "%s %d %.6f\n", t->name, r, sync_get_val_ptr(&edited, r * 0.5));
            expected += line;
        }
    }
    ExpectSameValues(expected, WrittenValues(dir));

    // Back to -20: the picture is the one before the edit.
    e->Queue(SetKeyMessage(0, 128, -20.0f, 0));
    EXPECT_TRUE(StepUntil(*e, [&] { return ChangedColumns(before, Screenshot(dir, "back")).first < 0; }));

    // The editor restarts: one line, then the tracks asked for again.
    e.reset();
    ASSERT_TRUE(card.WaitForOutput("link to 127.0.0.1:" + std::to_string(port) + " ended", 30.0)) << card.Output();
    e.reset(new EditorStandIn(port));
    e->project = CardProject();
    ASSERT_TRUE(StepUntil(*e, [&] { return e->received.size() >= requests.size(); })) << card.Output();
    EXPECT_EQ(requests, Bytes(e->received.begin(), e->received.begin() + requests.size()));

    Shell("xdotool windowfocus --sync " + window + " key Escape");
    ProcessResult r = card.Wait(60.0);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    Shell("rm -rf '" + dir + "'");
}

TEST(CardEdit, WithoutTheVariableKey2WritesNothingAndNothingConnects)
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
    ASSERT_EQ(0, Shell("command -v xdotool").exitCode) << "xdotool is missing (scripts/setup.sh installs it)";
    unsetenv("ZARN_SYNC_EDITOR");
    std::string dir = MakeTempDir();
    ASSERT_EQ(0, Shell("ln -s '" ZARN_SOURCE_DIR "/assets' '" + dir + "/assets'").exitCode);
    // An editor on the default port would see the card if it linked anyway.
    EditorStandIn e(1338);
    ProcessOptions options;
    options.workingDirectory = dir;
    options.input = "i\ni\ni\ni\n";
    BackgroundProcess card({ZARN_CARD_PATH}, options);
    std::string window;
    ASSERT_TRUE(StepUntil(e, [&] {
        window = Shell(std::string("xdotool search --name '^") + kTitle + "$' | head -n 1").out;
        return !window.empty();
    })) << card.Output();
    window = window.substr(0, window.find('\n'));
    Shell("xdotool windowfocus --sync " + window + " key 2");
    StepFor(e, 1.0);
    Shell("xdotool windowfocus --sync " + window + " key Escape");
    ProcessResult r = card.Wait(60.0);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(std::string::npos, r.out.find("Sync editor")) << r.out;
    EXPECT_EQ("assets\n", Shell("ls -A '" + dir + "'").out);
    if (e.Listening())
    {
        EXPECT_FALSE(e.Connected()) << "the card linked without being asked to";
    }
    Shell("rm -rf '" + dir + "'");
}
