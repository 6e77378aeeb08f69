// The editor link of the Windows build, under Wine, against the Linux
// stand-in editor over localhost: the Windows build of
// tests/probes/probe_live_tracks asks for the tracks it reads by name in
// first-read order, shows an edited key in its pixels, and on SAVE_TRACKS
// writes .track files byte for byte the same as the Linux build of the same
// probe writes for the same edits. A Linux program (built by the Linux
// tree, run by scripts/test-windows.sh), since it runs the Linux probe too.
// ZARN_WINDOWS_PROBE names the .exe; DISPLAY the display Wine draws on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/live_frames.h"
#include "support/process.h"

using namespace zarn_test;

namespace
{

float FromBits(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// A key whose file bytes a text-mode write or read would change: row 10 is
// a line feed, and the value's bytes are a carriage return, a line feed and
// the Ctrl-Z that ends text on Windows.
const uint32_t kAwkwardRow = 10;
const float kAwkwardValue = FromBits(0x3F1A0D0Au);

const char* const kTrackFiles[] = {"sync_fill-3Ared.track", "sync_fill-3Agreen.track", "sync_late.track"};

// What the link said, with the run's own folder and address put as
// "<folder>" and "<editor>": Windows names the folder its way ("Z:\tmp\...").
std::vector<std::string> LinkLines(const std::string& output, const std::string& dir, const std::string& address)
{
    std::string windowsDir = "Z:" + dir;
    for (char& c : windowsDir)
        c = c == '/' ? '\\' : c;
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();  // a Windows program's text output
        if (line.rfind("Sync editor:", 0) != 0)
            continue;
        for (const std::string& from : {address, windowsDir, dir})
            for (size_t at; (at = line.find(from)) != std::string::npos;)
                line.replace(at, from.size(), from == address ? "<editor>" : "<folder>");
        lines.push_back(line);
    }
    return lines;
}

struct ProbeRun
{
    std::vector<std::string> requested;
    std::vector<std::vector<std::string>> relinks;  // tracks asked for on each link after the first
    std::vector<std::string> linkLines;
    std::map<std::string, std::string> files;  // name -> bytes
    std::string output;
};

// Runs the probe in a fresh folder, linked to a fresh stand-in, makes the
// same edits, saves, and stops it.
void LinkedRun(const std::vector<std::string>& argv, const std::vector<std::string>& env, ProbeRun* run)
{
    std::string dir = MakeTempDir();
    EditorStandIn e;
    ASSERT_TRUE(e.Listening());
    e.project = LiveProbeKeys();
    ProcessOptions options;
    options.workingDirectory = dir;
    options.env = env;
    options.env.push_back("ZARN_SYNC_EDITOR=" + e.Address());
    BackgroundProcess probe(argv, options);

    ASSERT_TRUE(StepUntil(e, [&] { return e.requested.size() >= 3; }, 60)) << probe.Output();
    ASSERT_TRUE(probe.WaitForOutput("frame 40 ", 60.0)) << probe.Output();
    e.Step();
    run->requested = e.requested;

    // fill:red to full, and an awkward key on fill:green.
    e.Queue(SetKeyMessage(0, 0, 1.0f, 0));
    e.Queue(SetKeyMessage(1, kAwkwardRow, kAwkwardValue, 1));
    ASSERT_TRUE(StepUntil(e, [&] { return probe.Output().find("red 1.000 ") != std::string::npos; }, 30))
        << probe.Output();
    ASSERT_TRUE(StepUntil(e, [&] {
        std::vector<LiveFrame> frames = ParseLiveFrames(probe.Output());
        return frames.size() > 2 && frames.back().red == 1.0f;
    }, 30));

    e.Queue({5});
    ASSERT_TRUE(StepUntil(e, [&] {
        for (const char* name : kTrackFiles)
            if (access((dir + "/" + name).c_str(), F_OK) != 0)
                return false;
        return true;
    }, 30)) << probe.Output();
    // The editor goes away, abruptly and then in order: each time the
    // program says so in one line and links again, asking anew for its
    // tracks.
    for (bool abrupt : {true, false})
    {
        if (abrupt)
            e.Reset();
        else
            e.Disconnect();
        ASSERT_TRUE(StepUntil(e, [&] { return e.Connected() && e.requested.size() >= 3; }, 30))
            << (abrupt ? "after a reset\n" : "after a close\n") << probe.Output();
        run->relinks.push_back(e.requested);
    }

    WriteFileBytes(dir + "/stop", "");
    ProcessResult r = probe.Wait(60.0);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << "signal " << r.signal << "\n" << r.out << r.err;
    run->output = r.out;
    run->linkLines = LinkLines(r.out, dir, e.Address());
    for (const char* name : kTrackFiles)
        run->files[name] = ReadFileBytes(dir + "/" + name);
    // The editor project it wrote from its own keys when it linked.
    run->files["sync.rocket"] = ReadFileBytes(dir + "/sync.rocket");
    EXPECT_NE(0, access((dir + "/sync_never.track").c_str(), F_OK)) << "a track never read was written";
    RemoveTree(dir);
}

std::string Hex(const std::string& bytes)
{
    std::string s;
    char b[4];
    for (unsigned char c : bytes)
    {
        snprintf(b, sizeof(b), "%02x ", c);
        s += b;
    }
    return s;
}

} // namespace

TEST(WineLiveEdit, TheWindowsProbeFollowsTheEditorAndSavesWhatLinuxSaves)
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: scripts/test-windows.sh starts a virtual display";
    ASSERT_EQ(0, Shell("command -v wine").exitCode) << "wine is missing (scripts/build-windows.sh installs it)";
    const char* exe = getenv("ZARN_WINDOWS_PROBE");
    ASSERT_TRUE(exe && access(exe, R_OK) == 0)
        << "ZARN_WINDOWS_PROBE must name the Windows build's probe_live_tracks.exe "
           "(bash scripts/build-windows.sh --tests)";
    unsetenv("ZARN_SYNC_EDITOR");
    const char* prefix = getenv("ZARN_WINEPREFIX");
    std::string winePrefix = prefix && *prefix ? prefix : std::string(getenv("HOME")) + "/.cache/zarn/wine";

    ProbeRun onLinux, onWindows;
    ASSERT_NO_FATAL_FAILURE(LinkedRun({ProbePath("probe_live_tracks")}, {}, &onLinux));
    ASSERT_NO_FATAL_FAILURE(LinkedRun({"/bin/sh", "-c", std::string("exec wine '") + exe + "'"},
                                      {"WINEPREFIX=" + winePrefix, "WINEDEBUG=-all", "ALSOFT_DRIVERS=null"},
                                      &onWindows));

    // Exactly the tracks it reads, by name, in first-read order, and again
    // on each new link.
    const std::vector<std::string> tracks = {"fill:red", "fill:green", "late"};
    EXPECT_EQ(tracks, onWindows.requested);
    EXPECT_EQ((std::vector<std::vector<std::string>>{tracks, tracks}), onWindows.relinks);
    // The same lines about the link, the system's reasons worded alike. The
    // reason for the reset is left out: Wine reports a reset connection as
    // closed, where Linux and Windows report the reset.
    auto withoutResetReason = [](std::vector<std::string> lines) {
        for (std::string& line : lines)
        {
            size_t from = line.find(" ended: "), to = line.find("; keeping");
            if (from != std::string::npos && to != std::string::npos)
            {
                line.replace(from + 8, to - from - 8, "<why>");
                break;
            }
        }
        return lines;
    };
    EXPECT_EQ(withoutResetReason(onLinux.linkLines), withoutResetReason(onWindows.linkLines));
    EXPECT_GE(onWindows.linkLines.size(), 4u) << "connected, ended, connected, ended, ...";
    // The edit shows: in every frame the pixel is the colour of the keys read.
    EXPECT_GT(ExpectPixelsFollowTheKeys(onWindows.output), 0) << onWindows.output;

    // The saved files: what Linux wrote, which is what the keys say.
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[i] = (char)(v >> (8 * i));
        return s;
    };
    auto key = [&](uint32_t row, float value, int type) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return le32(row) + le32(bits) + std::string(1, (char)type);
    };
    EXPECT_EQ(Hex(le32(2) + key(0, 0.5f, 0) + key(kAwkwardRow, kAwkwardValue, 1)),
              Hex(onLinux.files["sync_fill-3Agreen.track"]));
    EXPECT_EQ(Hex(le32(1) + key(0, 1.0f, 0)), Hex(onLinux.files["sync_fill-3Ared.track"]));
    for (const char* name : kTrackFiles)
        EXPECT_EQ(Hex(onLinux.files[name]), Hex(onWindows.files[name])) << name << " differs from Linux's";
    EXPECT_NE(std::string::npos, onLinux.files["sync.rocket"].find("<track name=\"fill:red\">"));
    EXPECT_EQ(onLinux.files["sync.rocket"], onWindows.files["sync.rocket"]) << "sync.rocket differs from Linux's";
}
