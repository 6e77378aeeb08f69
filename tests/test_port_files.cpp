// The portability layer's files as the sync-track code uses them: what the
// writers put in a file is the same bytes on every system (a Windows text
// stream would add a CR to each line and stop reading at Ctrl-Z), and a
// folder named in any script is the folder written to and reported (the
// narrow Windows calls would read the name in the system's code page).
// Needs nothing beyond the C++ standard library, so the Windows build runs
// it too.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

#include "port/port-files.h"
#include "rocket/device.h"
#include "rocket/editor-files.h"
#include "rocket/editor-project.h"
#include "rocket/sync.h"
#include "support/fixtures.h"

namespace fs = std::filesystem;

namespace
{

// "données-データ" in UTF-8.
const char nonAscii[] = "donn\xC3\xA9" "es-\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";

// Reads through the standard library's own UTF-8 path, not the layer's.
std::string BytesAt(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> NamesIn(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fs::u8path(folder), ignored))
        names.insert(entry.path().filename().u8string());
    return names;
}

class PortFilesTest : public testing::Test
{
protected:
    void SetUp() override { dir = zarn_test::MakeTempDir(); }
    void TearDown() override { zarn_test::RemoveTree(dir); }
    std::string dir;
};

track_key keys[] = {{0, 1.0f, KEY_LINEAR}, {10, -2.5f, KEY_STEP}};
const sync_track track = {"cam:x", keys, 2};
const sync_track* const tracks[] = {&track};

const char header[] = "// sync data declaration\n#ifdef SYNC_PLAYER\n#pragma once\n#include \"rocket/track.h\"\n"
                      "extern const sync_track cam_x;\n#endif\n // SYNC_PLAYER";
const char source[] = "// sync data implementation\n#ifdef SYNC_PLAYER\n#include \"rocket/track.h\"\n"
                      "static track_key cam_x_keys[] = {{ 0, 1.000000, KEY_LINEAR}, { 10, -2.500000, KEY_STEP}, };\n"
                      "extern const sync_track cam_x = { \"cam:x\", cam_x_keys,2};\n#endif\n // SYNC_PLAYER";
const char project[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"10000\">\n<tracks>\n"
                       "<track name=\"cam:x\">\n<key row=\"0\" value=\"1\" interpolation=\"1\"/>\n"
                       "<key row=\"10\" value=\"-2.5\" interpolation=\"0\"/>\n</track>\n</tracks>\n</sync>\n";
// Count 2, then row, value and type of each key, little-endian.
const std::string trackBytes("\x02\0\0\0" "\0\0\0\0" "\0\0\x80\x3F" "\x01" "\x0A\0\0\0" "\0\0\x20\xC0" "\x00", 22);

} // namespace

TEST_F(PortFilesTest, WritersGiveTheSameBytesOnEverySystem)
{
    // The export, the project and a track file, each through its own writer.
    std::string h = dir + "/tracks.h", s = dir + "/tracks.cpp";
    start_save_sync(h.c_str(), s.c_str());
    save_sync(&track, h.c_str(), s.c_str());
    end_save_sync(h.c_str(), s.c_str());
    EXPECT_EQ(header, BytesAt(h));
    EXPECT_EQ(source, BytesAt(s));
    ASSERT_EQ(0, save_editor_project(tracks, 1, (dir + "/sync.rocket").c_str()));
    EXPECT_EQ(project, BytesAt(dir + "/sync.rocket"));
    ASSERT_EQ(0, save_track(&track, (dir + "/sync_cam-3Ax.track").c_str()));
    EXPECT_EQ(trackBytes, BytesAt(dir + "/sync_cam-3Ax.track"));

    // A file the user has, read back whole: a text stream would drop the
    // CR and end at the Ctrl-Z.
    const std::string awkward("a\r\nb\x1a" "c\n\0d", 9);
    {
        std::ofstream out(fs::u8path(dir + "/awkward"), std::ios::binary);
        out.write(awkward.data(), (std::streamsize)awkward.size());
    }
    FILE* f = zarn::port::OpenFile(dir + "/awkward", "r");
    ASSERT_NE(nullptr, f);
    std::string read(32, '\0');
    read.resize(fread(&read[0], 1, read.size(), f));
    fclose(f);
    EXPECT_EQ(awkward, read);
}

TEST_F(PortFilesTest, AFolderNamedInAnyScriptIsTheOneWrittenTo)
{
    // Folders made on the way, a file set, the export and a track file,
    // all under a name that is not ASCII.
    std::string folder = dir + "/" + nonAscii;
    zarn::FileSet set;
    set.Add(folder + "/sub/sync.rocket", [](FILE* out) { return write_editor_project(tracks, 1, out) == 0; });
    ASSERT_TRUE(set.Write()) << set.FailedPath() << ": " << set.Why();
    std::string h = folder + "/tracks.h", s = folder + "/tracks.cpp";
    start_save_sync(h.c_str(), s.c_str());
    save_sync(&track, h.c_str(), s.c_str());
    end_save_sync(h.c_str(), s.c_str());
    ASSERT_EQ(0, save_track(&track, (folder + "/sync_cam-3Ax.track").c_str()));

    EXPECT_EQ((std::set<std::string>{nonAscii}), NamesIn(dir));
    EXPECT_EQ((std::set<std::string>{"sub", "tracks.h", "tracks.cpp", "sync_cam-3Ax.track"}), NamesIn(folder));
    EXPECT_EQ((std::set<std::string>{"sync.rocket"}), NamesIn(folder + "/sub"));
    EXPECT_EQ(project, BytesAt(folder + "/sub/sync.rocket"));
    EXPECT_EQ(header, BytesAt(h));
    EXPECT_EQ(trackBytes, BytesAt(folder + "/sync_cam-3Ax.track"));

    // Looked at, and replaced in place, through the same names.
    zarn::port::PathInfo info;
    ASSERT_TRUE(zarn::port::LookAt(folder + "/sync_cam-3Ax.track", &info));
    EXPECT_EQ(zarn::port::PathKind::File, info.kind);
    zarn::FileSet again;
    again.Add(folder + "/sync_cam-3Ax.track", [](FILE* out) { return write_track(&track, out) == 0; });
    again.Add(folder + "/sub/sync.rocket", [](FILE* out) { return fputs("replaced\n", out) >= 0; });
    ASSERT_TRUE(again.Write()) << again.FailedPath() << ": " << again.Why();
    EXPECT_EQ("replaced\n", BytesAt(folder + "/sub/sync.rocket"));
    EXPECT_EQ((std::set<std::string>{"sub", "tracks.h", "tracks.cpp", "sync_cam-3Ax.track"}), NamesIn(folder));

    // The working folder is reported by the name it has.
    fs::path previous = fs::current_path();
    fs::current_path(fs::u8path(folder));
    std::string reported = zarn::port::CurrentFolder();
    fs::current_path(previous);
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(fs::u8path(reported), fs::u8path(folder), error)) << reported;
}
