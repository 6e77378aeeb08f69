#include "support/live_edit_checks.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "rocket/device.h"
#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/live_frames.h"
#include "support/process.h"

namespace zarn_test
{
namespace
{

// Inodes of the TCP sockets open anywhere on this machine.
std::set<std::string> TcpInodes()
{
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
    {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string field;
            // The inode is the tenth field of a row; the loop ends with it in `field`.
            for (int i = 0; i < 10 && fields >> field; ++i)
            {
            }
            inodes.insert(field);
        }
    }
    return inodes;
}

// How many TCP sockets the process holds.
int TcpSocketsOf(pid_t pid)
{
    std::set<std::string> tcp = TcpInodes();
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fdDir.c_str());
    // -1 sets a process whose folder cannot be opened apart from one without TCP sockets, so a
    // check for 0 fails on it.
    if (!d)
        return -1;
    int count = 0;
    while (dirent* e = readdir(d))
    {
        char target[256];
        ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        // readlink adds no terminating zero, so the length comes from n. "socket:[12345]" has 14
        // characters, and substr(8, 14 - 9) gives "12345".
        std::string link(target, (size_t)n);
        if (link.rfind("socket:[", 0) == 0 && tcp.count(link.substr(8, link.size() - 9)))
            ++count;
    }
    closedir(d);
    return count;
}

std::vector<std::string> FolderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return names;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

bool StepUntil(EditorStandIn& e, const std::function<bool()>& done)
{
    return zarn_test::StepUntil(e, done, 30);
}

// Each run chooses whether the program links, whatever the test's own
// environment says.
void ExpectDisplayAndNoEditor()
{
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && *display) << "No DISPLAY: run under a virtual display (scripts/test.sh starts Xvfb)";
    // The child inherits this process's environment, so after this it sees the variable only if a
    // run passes it in its options.
    unsetenv("ZARN_SYNC_EDITOR");
}

// Ends the program through its stop file; it must end cleanly.
void Stop(BackgroundProcess& program, const std::string& dir)
{
    WriteFileBytes(dir + "/stop", "");
    ProcessResult r = program.Wait(60.0);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << "signal " << r.signal << "\n" << r.out << r.err;
}

// Reads the saved tracks back as the sync device does, from their folder.
void ExpectSavedTracksReadBack(const std::string& dir)
{
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    // The device looks for its files relative to the current folder, which belongs to the whole
    // test program. Only EXPECT checks stand between the two chdir calls, as a failing ASSERT
    // would return before the old folder is restored.
    ASSERT_EQ(0, chdir(dir.c_str()));
    sync_device* d = sync_create_device("sync");
    const sync_track* red = sync_get_track(d, "fill:red");
    const sync_track* late = sync_get_track(d, "late");
    EXPECT_TRUE(red && red->num_keys == 1 && late && late->num_keys == 1);
    if (red && red->num_keys == 1 && late && late->num_keys == 1)
    {
        EXPECT_EQ(0, red->keys[0].row);
        EXPECT_EQ(1.0f, red->keys[0].value);
        EXPECT_EQ(2.0f, late->keys[0].value);
    }
    sync_destroy_device(d);
    EXPECT_EQ(0, chdir(here));
    EXPECT_NE(0, access((dir + "/sync_never.track").c_str(), F_OK)) << "a track never read was written";
}

} // namespace

void ExpectFollowsTheEditor(const std::string& program, const std::string& dir)
{
    ASSERT_NO_FATAL_FAILURE(ExpectDisplayAndNoEditor());
    EditorStandIn e;
    ASSERT_TRUE(e.Listening());
    e.project = LiveProbeKeys();
    ProcessOptions options;
    options.workingDirectory = dir;
    options.env = {"ZARN_SYNC_EDITOR=" + e.Address()};
    BackgroundProcess probe({program}, options);

    // Exactly the tracks it reads, by name, as it first reads them; "late"
    // only once the program reaches it.
    ASSERT_TRUE(StepUntil(e, [&] { return e.requested.size() >= 3; })) << probe.Output();
    ASSERT_TRUE(probe.WaitForOutput("frame 40 ", 60.0)) << probe.Output();
    e.Step();
    EXPECT_EQ((std::vector<std::string>{"fill:red", "fill:green", "late"}), e.requested);
    EXPECT_EQ(1, TcpSocketsOf(probe.Pid()));

    // With no project in its folder, it wrote one from its own keys, and
    // said so on one line.
    EXPECT_NE(std::string::npos, probe.Output().find("Sync editor: wrote sync.rocket in " + dir +
                                                     " from the program's "))
        << probe.Output();
    std::string project = ReadFileBytes(dir + "/sync.rocket");
    EXPECT_NE(std::string::npos, project.find("<track name=\"fill:red\">")) << project;
    EXPECT_NE(std::string::npos, project.find("<key row=\"0\" value=\"0.25\" interpolation=\"0\"/>")) << project;

    // The editor brings fill:red to full: the pixels follow, and in every
    // frame they are the colour of the keys read for it.
    e.Queue(SetKeyMessage(0, 0, 1.0f, 0));
    ASSERT_TRUE(StepUntil(e, [&] { return probe.Output().find("red 1.000 green 0.500") != std::string::npos; }))
        << probe.Output();
    ASSERT_TRUE(StepUntil(e, [&] {
        std::vector<LiveFrame> frames = ParseLiveFrames(probe.Output());
        return !frames.empty() && frames.back().red == 1.0f && frames.size() > 2;
    }));
    EXPECT_GT(ExpectPixelsFollowTheKeys(probe.Output()), 0);

    // SAVE_TRACKS: the linked tracks' files, which read back as edited.
    e.Queue({5});
    ASSERT_TRUE(StepUntil(e, [&] { return access((dir + "/sync_late.track").c_str(), F_OK) == 0; }))
        << probe.Output();
    Stop(probe, dir);
    ExpectSavedTracksReadBack(dir);
}

void ExpectKeepsToItselfWithoutTheVariable(const std::string& program, const std::string& dir)
{
    ASSERT_NO_FATAL_FAILURE(ExpectDisplayAndNoEditor());
    ProcessOptions options;
    options.workingDirectory = dir;
    BackgroundProcess probe({program}, options);
    ASSERT_TRUE(probe.WaitForOutput("frame 40 ", 60.0)) << probe.Output();
    EXPECT_EQ(0, TcpSocketsOf(probe.Pid()));
    Stop(probe, dir);
    // The compiled-in keys, drawn.
    std::vector<LiveFrame> frames = ParseLiveFrames(probe.Output());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(64, frames.back().pixel[0]);
    EXPECT_EQ(128, frames.back().pixel[1]);
    EXPECT_EQ(2.0f, frames.back().late);
    EXPECT_EQ(std::vector<std::string>{"stop"}, FolderEntries(dir));
    EXPECT_EQ(std::string::npos, probe.Output().find("Sync editor")) << probe.Output();
}

} // namespace zarn_test
