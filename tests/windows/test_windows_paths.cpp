// What only Windows can get wrong about names and numbers: backslashes
// between folders, drive letters, names that differ only in case leading to
// one file, and a program that sets a locale whose decimal point is a comma.
// Built only for Windows (tests/windows/windows-tests.cmake), run under Wine.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fbx-number.h"
#include "rocket/device.h"
#include "rocket/editor-files.h"
#include "rocket/editor-project.h"
#include "rocket/sync.h"
#include "support/fixtures.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

// The lambda keeps its own copy of the text, so a literal passed as a temporary is still there
// when Write later calls it. A short write returns false; empty text succeeds, since 0 bytes
// written equals size 0.
FileSet::Writer Text(const std::string& text)
{
    return [text](FILE* f) { return fwrite(text.data(), 1, text.size(), f) == text.size(); };
}

class WindowsPaths : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = MakeTempDir();
        // A fatal failure here skips the test body, while TearDown still runs. Without a backslash
        // in dir, the tests would not be mixing the two separators.
        ASSERT_NE(std::string::npos, dir.find('\\')) << "the temporary folder should be a Windows path: " << dir;
    }
    void TearDown() override { RemoveTree(dir); }
    std::string dir;
};

} // namespace

TEST_F(WindowsPaths, BackslashesSeparateFoldersForTheFileSet)
{
    FileSet set;
    set.Add(dir + "\\deep\\er\\a.track", Text("a"));
    set.Add(dir + "\\b.track", Text("b"));
    ASSERT_TRUE(set.Write()) << set.FailedPath() << ": " << set.Why();
    EXPECT_EQ("a", ReadFileBytes(dir + "/deep/er/a.track"));
    EXPECT_EQ("b", ReadFileBytes(dir + "/b.track"));
    // Directory order is unspecified, hence the sort, and generic_string turns backslashes into
    // slashes so the expected names can be written one way. Folders are listed too, so a leftover
    // temporary file would show up as an extra entry.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(e.path().lexically_relative(dir).generic_string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"b.track", "deep", "deep/er", "deep/er/a.track"}), names)
        << "only the files and their folders, no temporary";

    // Replacing through the other separator reaches the same file.
    FileSet again;
    again.Add(dir + "/deep/er/a.track", Text("a2"));
    ASSERT_TRUE(again.Write()) << again.FailedPath() << ": " << again.Why();
    EXPECT_EQ("a2", ReadFileBytes(dir + "\\deep\\er\\a.track"));
}

TEST_F(WindowsPaths, OneFileWhateverSeparatorsOrCaseLeadToIt)
{
    WriteFileBytes(dir + "/Name.track", "x");
    WriteFileBytes(dir + "/other.track", "x");
    // The identity is taken before the write, while the file still holds "x", and is handed to Add
    // below as the file to keep.
    FileIdentity id = IdentifyFile(dir + "/Name.track");
    ASSERT_TRUE(id.valid);
    EXPECT_TRUE(id == IdentifyFile(dir + "\\Name.track"));
    EXPECT_TRUE(id == IdentifyFile(dir + "\\NAME.TRACK")) << "Windows names ignore case";
    EXPECT_FALSE(id == IdentifyFile(dir + "\\other.track"));

    // A kept file named in another case is still the one set aside.
    FileSet set;
    set.Add(dir + "/NAME.track", Text("new"), id);
    ASSERT_TRUE(set.Write()) << set.FailedPath() << ": " << set.Why();
    ASSERT_EQ(1u, set.SetAside().size());
    // The second half of a set-aside pair is the path where the old bytes now are, so the old "x"
    // and the new text must both be readable afterwards.
    EXPECT_EQ("x", ReadFileBytes(set.SetAside()[0].second));
    EXPECT_EQ("new", ReadFileBytes(dir + "/name.track"));
}

TEST_F(WindowsPaths, TrackBasesWithADriveOrARootAreRefused)
{
    // Besides full drive paths, this covers "c:sync", relative to the drive's current folder, a
    // lone leading separator, meaning the current drive's root, and a network share.
    for (const char* base : {"C:\\sync", "C:/sync", "c:sync", "\\sync", "/sync", "\\\\server\\share\\sync"})
        EXPECT_EQ(nullptr, sync_create_device(base)) << base;
}

namespace
{

// A program on zarn that takes its user's locale, one with a decimal comma.
class CommaLocale : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* taken = nullptr;
        // C runtimes differ in the locale names they accept, so the first one taken wins. A
        // refused name returns null and leaves the locale unchanged.
        for (const char* name : {"German_Germany.1252", "de-DE", "de_DE", "French_France.1252"})
            if ((taken = setlocale(LC_ALL, name)) != nullptr)
                break;
        ASSERT_NE(nullptr, taken) << "no locale with a decimal comma is available";
        // With a decimal comma, strtod stops at the point in "1.5" and returns 1.0; a result of
        // 1.5 would mean the locale tests prove nothing.
        ASSERT_EQ(1.0, strtod("1.5", nullptr)) << "the locale " << taken << " does not read a decimal comma";
    }
    // The locale belongs to the whole process, so it must go back to "C" or later tests would
    // inherit the comma.
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(CommaLocale, FbxNumbersStillReadWithAPoint)
{
    const char* tokens[] = {"1.5", "-0.25", "3e2", "6.02214076e23"};
    // These literals are converted at compile time, untouched by the locale, and the comparison is
    // exact, so both parsers must round to the same double.
    const double values[] = {1.5, -0.25, 300.0, 6.02214076e23};
    for (size_t i = 0; i < 4; ++i)
    {
        const char* t = tokens[i];
        EXPECT_EQ(values[i], fbx::ParseReal(t, t + strlen(t))) << t;
        EXPECT_EQ(values[i], fbx::ParseRealWithStrtod(t, t + strlen(t))) << t;
    }
}

TEST_F(CommaLocale, EditorProjectsStillWriteAPoint)
{
    // Both values are exact in a float, so their shortest decimal text is known; a
    // locale-dependent writer would give "0,25".
    track_key keys[] = {{0, 0.25f, KEY_STEP}, {4, -1.5f, KEY_LINEAR}};
    sync_track t = {"cam:x", keys, 2};
    const sync_track* tracks[] = {&t};
    std::string path = MakeTempDir() + "/p.rocket";
    ASSERT_EQ(0, save_editor_project(tracks, 1, path.c_str()));
    std::string xml = ReadFileBytes(path);
    EXPECT_NE(std::string::npos, xml.find("value=\"0.25\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("value=\"-1.5\"")) << xml;
}

TEST_F(CommaLocale, ExportedTablesStillWriteAPoint)
{
    track_key keys[] = {{0, 0.25f, KEY_STEP}, {4, -1.5f, KEY_LINEAR}};
    sync_track t = {"cam:x", keys, 2};
    std::string dir = MakeTempDir();
    std::string header = dir + "/t.h", source = dir + "/t.cpp";
    // The three calls share the same two paths and run in this order; the source is read only
    // after the last.
    start_save_sync(header.c_str(), source.c_str());
    save_sync(&t, header.c_str(), source.c_str());
    end_save_sync(header.c_str(), source.c_str());
    std::string text = ReadFileBytes(source);
    // A comma here would do more than look wrong: "0,250000" inside the braces would read as two
    // initializers, shifting the fields of the key.
    EXPECT_NE(std::string::npos, text.find("{ 0, 0.250000, KEY_STEP}, { 4, -1.500000, KEY_LINEAR}, ")) << text;
}
