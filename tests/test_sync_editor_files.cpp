// What the editor link's saves write, with a stand-in editor on a real
// localhost socket: the files for the player build read back and compiled,
// a failed write leaving the earlier set, temporaries that neither follow
// nor replace, one write per frame, unreadable files set aside, and the
// project written only where none is. These use POSIX tools (the compiler,
// chmod, symlinks, inotify, the shell), so only the Linux build runs them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pc/pc-music.h"
#include "rocket/device.h"
#include "rocket/sync-editor.h"
#include "rocket/zarn-rocket.h"
#include "zarn-clock-sound.h"
#include "support/al_context.h"
#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/sync_editor_fixture.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// Builds the written tables with the project's compiler and prints each
// track's value at a few rows.
zarn_test::ProcessResult CompileTables(const std::string& dir)
{
    zarn_test::WriteFileBytes(dir + "/main.cpp",
                              "#include <cstdio>\n#include \"rocket_tracks.h\"\n"
                              "int main() { const sync_track* t[] = {&cam_x, &faceX, &empty};\n"
                              "  for (const sync_track* k : t) for (int r = 0; r < 24; ++r)\n"
                              "    printf(\"%s %d %.6f\\n\", k->name, r, sync_get_val_ptr(k, r + 0.5));\n}\n");
    std::vector<std::string> argv = {ZARN_CXX_COMPILER, "-std=c++17", "-Wall", "-Wextra", "-Werror",
                                     "-DSYNC_PLAYER", "-I" + dir, "-I" ZARN_SOURCE_DIR, "-o", dir + "/prog",
                                     dir + "/main.cpp", dir + "/rocket_tracks.cpp", ZARN_SOURCE_DIR "/rocket/track.cpp"};
    zarn_test::ProcessResult build = zarn_test::RunProcess(argv);
    EXPECT_TRUE(build.exited && build.exitCode == 0) << build.out << build.err;
    if (!build.exited || build.exitCode != 0)
        return build;
    return zarn_test::RunProcess({dir + "/prog"});
}

} // namespace

TEST_F(SyncEditorTest, WritesFilesThePlayerBuildAndTheReadersTakeBack)
{
    EditorStandIn e;
    Link(e);
    e.Queue(zarn_test::SetKeyMessage(0, 16, 0.1234567f, 3));
    Deliver(e);
    // The folder is made when missing.
    testing::internal::CaptureStdout();
    bool wrote = editor->WriteAll(dir + "/out");
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(wrote);
    EXPECT_EQ("Sync editor: wrote 3 track files (sync_*.track), rocket_tracks.h, rocket_tracks.cpp and sync.rocket in " +
                  dir + "/out\n",
              said);
    EXPECT_EQ("", zarn_test::Shell("ls " + dir + "/out | grep tmp").out);

    // The track files, through the device's reader.
    ASSERT_EQ(0, chdir((dir + "/out").c_str()));
    sync_device* d = sync_create_device("sync");
    for (const char* name : {"cam:x", "faceX", "empty"})
        EXPECT_TRUE(SameKeys(Keys(*editor->Find(name)), Keys(*sync_get_track(d, name)))) << name;
    sync_destroy_device(d);

    // The tables compile and give the held values to six decimals.
    zarn_test::ProcessResult run = CompileTables(dir + "/out");
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    std::string expected;
    for (const char* name : {"cam:x", "faceX", "empty"})
    {
        for (int r = 0; r < 24; ++r)
        {
            char line[64];
            snprintf(line, sizeof(line), "%s %d %.6f\n", name, r, sync_get_val_ptr(editor->Find(name), r + 0.5));
            expected += line;
        }
    }
    EXPECT_EQ(expected, run.out);

    // The editor project.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"10000\">\n<tracks>\n"
              "<track name=\"cam:x\">\n"
              "<key row=\"0\" value=\"1\" interpolation=\"1\"/>\n"
              "<key row=\"8\" value=\"3\" interpolation=\"0\"/>\n"
              "<key row=\"16\" value=\"0.123456702\" interpolation=\"3\"/>\n"
              "</track>\n<track name=\"faceX\">\n"
              "<key row=\"4\" value=\"-2\" interpolation=\"2\"/>\n"
              "<key row=\"12\" value=\"6\" interpolation=\"3\"/>\n"
              "<key row=\"20\" value=\"0.5\" interpolation=\"0\"/>\n"
              "</track>\n<track name=\"empty\">\n</track>\n</tracks>\n</sync>\n",
              ReadFileBytes("sync.rocket"));
}

namespace
{

const char* const writtenSet[] = {"sync_cam-3Ax.track", "sync_faceX.track", "sync_empty.track",
                                  "rocket_tracks.h",    "rocket_tracks.cpp", "sync.rocket"};

std::string Listing()
{
    return zarn_test::Shell("ls -A | sort").out;
}

} // namespace

TEST_F(SyncEditorTest, AFailedWriteLeavesTheWholeEarlierSetAsItWas)
{
    struct Case
    {
        const char* what;
        const char* blocked;  // the file in the way
        bool folder;          // a folder there, else a read-only file
        const char* line;
    };
    const Case cases[] = {
        {"a folder at the last file", "sync.rocket", true, "could not write sync.rocket (Is a directory)"},
        {"a read-only last file", "sync.rocket", false, "could not write sync.rocket (it is read-only)"},
        {"a folder at the header", "rocket_tracks.h", true, "could not write rocket_tracks.h (Is a directory)"},
        {"a read-only track file", "sync_empty.track", false, "could not write sync_empty.track (it is read-only)"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        zarn_test::Shell("rm -rf '" + dir + "'/*");
        for (const char* name : writtenSet)
        {
            if (name == std::string(k.blocked) && k.folder)
            {
                ASSERT_EQ(0, mkdir(name, 0777));
            }
            else
            {
                zarn_test::WriteFileBytes(name, std::string("earlier ") + name);
            }
        }
        if (!k.folder)
        {
            ASSERT_EQ(0, chmod(k.blocked, 0444));
        }
        std::string before = Listing();

        testing::internal::CaptureStdout();
        EXPECT_FALSE(editor->WriteAll("."));
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ("Sync editor: " + std::string(k.line) + "; no file was changed\n", said);
        for (const char* name : writtenSet)
        {
            if (name != std::string(k.blocked) || !k.folder)
            {
                EXPECT_EQ(std::string("earlier ") + name, ReadFileBytes(name)) << name;
            }
        }
        // No temporary is left behind, and nothing else appeared.
        EXPECT_EQ(before, Listing());

        // With the obstacle gone the whole set is written.
        if (k.folder)
        {
            ASSERT_EQ(0, rmdir(k.blocked));
        }
        else
        {
            ASSERT_EQ(0, chmod(k.blocked, 0644));
        }
        // A replaced file keeps the permissions it had.
        ASSERT_EQ(0, chmod("rocket_tracks.cpp", 0640));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(editor->WriteAll("."));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(4u + 9 * 3, ReadFileBytes("sync_faceX.track").size());
        EXPECT_EQ(0u, ReadFileBytes("sync.rocket").find("<?xml"));
        struct stat st;
        ASSERT_EQ(0, stat("rocket_tracks.cpp", &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
    }
}

TEST_F(SyncEditorTest, TemporaryNamesNeitherFollowNorReplaceWhatIsThere)
{
    // A symlink where a temporary would go must not lead the write
    // elsewhere, and a file already there is not ours to replace or remove.
    std::string outside = zarn_test::MakeTempDir();
    zarn_test::WriteFileBytes(outside + "/victim", "not yours");
    ASSERT_EQ(0, symlink((outside + "/victim").c_str(), "sync.rocket.tmp"));
    zarn_test::WriteFileBytes("rocket_tracks.h.tmp", "someone else's");
    zarn_test::WriteFileBytes("sync_faceX.track.tmp", "someone else's too");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(editor->WriteAll("."));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("not yours", ReadFileBytes(outside + "/victim"));
    char target[4096] = {0};
    ASSERT_GT(readlink("sync.rocket.tmp", target, sizeof(target) - 1), 0);
    EXPECT_EQ(outside + "/victim", target);
    EXPECT_EQ("someone else's", ReadFileBytes("rocket_tracks.h.tmp"));
    EXPECT_EQ("someone else's too", ReadFileBytes("sync_faceX.track.tmp"));
    // The set itself was written in full.
    EXPECT_EQ(0u, ReadFileBytes("sync.rocket").find("<?xml"));
    EXPECT_EQ(0u, ReadFileBytes("rocket_tracks.h").find("// sync data declaration"));
    EXPECT_EQ(4u + 9 * 3, ReadFileBytes("sync_faceX.track").size());
    zarn_test::Shell("rm -rf '" + outside + "'");
}

namespace
{

// Counts the renames onto one name in the working folder, as the kernel
// reports them.
class RenameWatch
{
public:
    explicit RenameWatch(const std::string& name) : name(name)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch(fd, ".", IN_MOVED_TO);
    }
    ~RenameWatch()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Ready() const { return fd >= 0; }
    // Renames onto the name since the last call.
    int Count()
    {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        {
            for (ssize_t at = 0; at < n;)
            {
                const inotify_event* ev = (const inotify_event*)(buffer + at);
                if (ev->len > 0 && name == ev->name)
                    ++count;
                at += (ssize_t)(sizeof(inotify_event) + ev->len);
            }
        }
        return count;
    }

private:
    std::string name;
    int fd = -1;
};

} // namespace

TEST_F(SyncEditorTest, AFloodOfSavesWritesTheFilesAtMostOncePerFrame)
{
    EditorStandIn e;
    Link(e);
    RenameWatch watch("sync_faceX.track");
    ASSERT_TRUE(watch.Ready()) << "inotify is not available";
    // A key, 64 KiB of SAVE_TRACKS, then another key: the save that the
    // frame makes holds both.
    e.Queue(Concat({zarn_test::SetKeyMessage(1, 40, 7.0f, 0), Bytes(64 * 1024, 5),
                    zarn_test::SetKeyMessage(1, 44, 8.0f, 0)}));
    int frames = 0, saves = 0;
    ASSERT_TRUE(RunUntil(e, [&] {
        int now = watch.Count();
        EXPECT_LE(now, 1) << "frame " << frames;
        saves += now;
        ++frames;
        return e.Queued() == 0 && editor->Find("faceX")->num_keys == 5;
    }));
    for (int i = 0; i < 5; ++i)
    {
        Frame();
        EXPECT_LE(watch.Count(), 1);
    }
    EXPECT_GE(saves, 1);
    EXPECT_TRUE(editor->IsLinked());
    sync_device* d = sync_create_device("sync");
    std::vector<track_key> face = Keys(faceX);
    face.insert(face.end(), {{40, 7.0f, KEY_STEP}, {44, 8.0f, KEY_STEP}});
    EXPECT_TRUE(SameKeys(face, Keys(*sync_get_track(d, "faceX"))));
    sync_destroy_device(d);
}

TEST_F(SyncEditorTest, UnreadableTrackFilesAreNamedAndSetAsideRatherThanOverwritten)
{
    // Row 7, value 1.0, linear.
    std::string key = std::string("\x07\0\0\0\0\0\x80\x3F\x01", 9);
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"cut short", std::string("\x05\0\0\0\x01", 5), "(the file ends inside key 0)"},
        {"no key count", std::string("\x05\0", 2), "(the file ends inside the key count)"},
        {"negative count", std::string("\xFF\xFF\xFF\xFF", 4) + key, "(the key count -1 is negative)"},
        {"unknown type", std::string("\x01\0\0\0", 4) + key.substr(0, 8) + "\x09", "(key 0 has type 9, not 0 to 3)"},
        {"rows out of order", std::string("\x02\0\0\0", 4) + key + key, "(key 1 at row 7 does not follow row 7)"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        zarn_test::Shell("rm -rf '" + dir + "'/*");
        zarn_test::WriteFileBytes("sync_faceX.track", k.bytes);
        // Read-only, it is still set aside; the new file is not read-only.
        ASSERT_EQ(0, chmod("sync_faceX.track", 0444));
        // A name the set-aside must not take either.
        zarn_test::WriteFileBytes("sync_faceX.track.unreadable", "an earlier one");

        testing::internal::CaptureStdout();
        NewEditor();
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ("Sync editor: could not use sync_faceX.track " + std::string(k.why) +
                      "; track 'faceX' starts from the program's keys, and a save sets the file aside under a new "
                      "name\n",
                  said);
        EXPECT_TRUE(SameKeys(Keys(faceX), Keys(*editor->Find("faceX"))));

        // The editor asks for a save: the file is kept under a new name and
        // the track's keys are written in its place.
        EditorStandIn e;
        Link(e);
        testing::internal::CaptureStdout();
        e.Queue({5});
        Deliver(e);
        said = testing::internal::GetCapturedStdout();
        EXPECT_EQ("Sync editor: kept the unreadable sync_faceX.track as sync_faceX.track.unreadable-2\n", said);
        EXPECT_EQ(k.bytes, ReadFileBytes("sync_faceX.track.unreadable-2"));
        EXPECT_EQ("an earlier one", ReadFileBytes("sync_faceX.track.unreadable"));
        struct stat st;
        ASSERT_EQ(0, stat("sync_faceX.track", &st));
        EXPECT_NE(0u, st.st_mode & S_IWUSR);
        sync_device* d = sync_create_device("sync");
        EXPECT_TRUE(SameKeys(Keys(faceX), Keys(*sync_get_track(d, "faceX"))));
        sync_destroy_device(d);

        // The file now there is the program's own: later saves replace it.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(editor->WriteAll("."));
        said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string::npos, said.find("unreadable")) << said;
        EXPECT_EQ(k.bytes, ReadFileBytes("sync_faceX.track.unreadable-2"));
    }
}

// A link writes the editor's project from the program's keys only where the
// user has none: whatever holds the name (a file, a symlink, a folder) is
// left exactly as it was.
TEST_F(SyncEditorTest, ALinkWritesTheProjectOnlyWhereNoneIs)
{
    struct Case
    {
        const char* name;
        const char* prepare;  // shell commands run in the case's folder
        bool written;
    };
    const Case cases[] = {
        {"nothing there", "true", true},
        {"a project of the user's", "printf mine > sync.rocket", false},
        {"a symlink to nothing", "ln -s missing.rocket sync.rocket", false},
        {"a folder in its place", "mkdir sync.rocket", false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string folder = dir + "/case" + std::to_string(n++);
        ASSERT_EQ(0, Shell("mkdir '" + folder + "' && cd '" + folder + "' && " + c.prepare).exitCode);
        std::string before = Shell("cd '" + folder + "' && ls -lA --time-style=+ && cat sync.rocket 2>/dev/null").out;
        NewEditor();
        editor->OfferProject(folder);
        EditorStandIn e;
        testing::internal::CaptureStdout();
        Link(e);
        std::string said = testing::internal::GetCapturedStdout();
        said = said.substr(said.find('\n') + 1);  // past the link's own line
        std::string after = Shell("cd '" + folder + "' && ls -lA --time-style=+ && cat sync.rocket 2>/dev/null").out;
        if (!c.written)
        {
            EXPECT_EQ(before, after);
            EXPECT_EQ("", said);
            continue;
        }
        EXPECT_EQ("Sync editor: wrote sync.rocket in " + folder +
                      " from the program's 3 tracks; open it in the editor to edit them\n",
                  said);
        std::string project = ReadFileBytes(folder + "/sync.rocket");
        EXPECT_NE(std::string::npos, project.find("<track name=\"faceX\">\n"
                                                  "<key row=\"4\" value=\"-2\" interpolation=\"2\"/>"))
            << project;
    }
}
