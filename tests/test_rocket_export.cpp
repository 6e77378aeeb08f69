// Export of sync tracks as source: the exact text, bytes alike on every
// system, and the track_export tool's command line, files and editor
// projects. Compiling what was exported is in test_rocket_export_posix.cpp.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "rocket/device.h"
#include "rocket/editor-project.h"
#include "rocket/sync.h"
#include "rocket_tracks.h"
#include "support/fixtures.h"
#include "rocket_export_fixture.h"
#include "support/process.h"

using zarn_test::ReadFileBytes;
using zarn_test::RunProcess;

// Compares both files whole, so any change of spacing or order in the generated text fails here.
// The name appears twice in the source: as the identifier cam_x, where the colon is not allowed,
// and unchanged as the string "cam:x".
TEST_F(ExportTest, CamXExampleText)
{
    track_key keys[] = {{0, 1.0f, KEY_STEP}, {8, 2.5f, KEY_LINEAR}};
    Export({{"cam:x", keys, 2}});
    EXPECT_EQ(std::string(headerStart) + "extern const sync_track cam_x;\n" + ending, ReadFileBytes(header));
    EXPECT_EQ(std::string(sourceStart) +
                  "static track_key cam_x_keys[] = {{ 0, 1.000000, KEY_STEP}, { 8, 2.500000, KEY_LINEAR}, };\n"
                  "extern const sync_track cam_x = { \"cam:x\", cam_x_keys,2};\n" +
                  ending,
              ReadFileBytes(source));
}

TEST_F(ExportTest, EdgeCasesOfNamesValuesAndTypes)
{
    // Six decimals are written, so 0.1234567 becomes 0.123457. Type 9 has no name, which leaves
    // its place empty in the expected "{ 9, 0.000000, }".
    track_key keys[] = {{-4, 0.1234567f, KEY_SMOOTH}, {3, -0.5f, KEY_RAMP}, {9, 0.0f, (key_type)9}};
    // A track without keys may have a null key pointer; the count of 0 must keep the exporter from
    // following it.
    Export({{"empty", nullptr, 0}, {"a:b:c", keys, 3}});
    std::string src = ReadFileBytes(source);
    EXPECT_NE(std::string::npos, src.find("static track_key empty_keys[] = {};\n"
                                          "extern const sync_track empty = { \"empty\", empty_keys,0};\n"))
        << src;
    EXPECT_NE(std::string::npos,
              src.find("static track_key a_b_c_keys[] = {{ -4, 0.123457, KEY_SMOOTH}, { 3, -0.500000, KEY_RAMP}, "
                       "{ 9, 0.000000, }, };\n"
                       "extern const sync_track a_b_c = { \"a:b:c\", a_b_c_keys,3};\n"))
        << src;
    EXPECT_NE(std::string::npos, ReadFileBytes(header).find("extern const sync_track a_b_c;\n"));

    EXPECT_STREQ("KEY_STEP", key_type_to_string(KEY_STEP));
    EXPECT_STREQ("KEY_LINEAR", key_type_to_string(KEY_LINEAR));
    EXPECT_STREQ("KEY_SMOOTH", key_type_to_string(KEY_SMOOTH));
    EXPECT_STREQ("KEY_RAMP", key_type_to_string(KEY_RAMP));
    // Values on both sides of the valid range give an empty string, not null, so the result can be
    // printed without a check.
    EXPECT_STREQ("", key_type_to_string(KEY_TYPE_COUNT));
    EXPECT_STREQ("", key_type_to_string((key_type)-1));
}

TEST_F(ExportTest, SavingATrackTwiceAppendsItTwice)
{
    track_key key = {1, 2.0f, KEY_STEP};
    sync_track t = {"t", &key, 1};
    Export({t, t});
    std::string src = ReadFileBytes(source);
    size_t first = src.find("static track_key t_keys[]");
    ASSERT_NE(std::string::npos, first);
    // The search starts one past the first match, so it can succeed only on a second definition.
    // save_sync itself does not filter repeats.
    EXPECT_NE(std::string::npos, src.find("static track_key t_keys[]", first + 1));
}

TEST_F(ExportTest, UnwritableFilesAreReportedAndLeaveTheOtherAlone)
{
    // The folder "missing" is never created, so opening a file inside it fails.
    const std::string badHeader = dir + "/missing/tracks.h";
    // Old content in the source shows whether start_save_sync touches it: when the header cannot
    // be opened, the source must not be emptied.
    zarn_test::WriteFileBytes(source, "keep me");
    testing::internal::CaptureStdout();
    start_save_sync(badHeader.c_str(), source.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("Cannot write tracks: No such directory/file " + badHeader + "\n", out);
    EXPECT_EQ("keep me", ReadFileBytes(source));

    // An unwritable source: the header is written, perror explains.
    const std::string badSource = dir + "/missing/tracks.cpp";
    // This failure is reported through stderr, while the unwritable header above was reported on
    // stdout, so each half captures a different stream. Three calls follow, but only two messages
    // are expected.
    testing::internal::CaptureStderr();
    start_save_sync(header.c_str(), badSource.c_str());
    track_key key = {1, 2.0f, KEY_STEP};
    sync_track t = {"t", &key, 1};
    save_sync(&t, header.c_str(), badSource.c_str());
    end_save_sync(header.c_str(), badSource.c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Error opening file: No such file or directory\nError opening file: No such file or directory\n", err);
    // save_sync wrote nothing to the header either; end_save_sync still closes it.
    EXPECT_EQ(std::string(headerStart) + ending, ReadFileBytes(header));
}

TEST_F(ExportTest, ToolRefusesMissingTracksBadBasesAndWrongCommandLines)
{
    // Checked first so that a tool that was not built gives this message and not a row of puzzling
    // exit codes.
    ASSERT_EQ(0, access(tool.c_str(), F_OK)) << "the track_export tool is not built at " << tool;
    // The tool runs inside the test's folder, so the relative names on its command lines refer to
    // files there.
    zarn_test::ProcessOptions inDir;
    inDir.workingDirectory = dir;

    zarn_test::ProcessResult help = RunProcess({tool, "--help"}, inDir);
    EXPECT_TRUE(help.exited && help.exitCode == 0);
    // A position of 0 means the output begins with the usage text. Asked for, it goes to stdout
    // with exit code 0; after a wrong command line it goes to stderr with 2. Files that cannot be
    // read or written give 1.
    EXPECT_EQ(0u, help.out.find("Usage: track_export BASE HEADER SOURCE TRACK...\n"));

    zarn_test::ProcessResult bare = RunProcess({tool}, inDir);
    EXPECT_TRUE(bare.exited && bare.exitCode == 2);
    EXPECT_EQ(0u, bare.err.find("Usage: track_export"));

    zarn_test::ProcessResult absolute = RunProcess({tool, "/abs", "o.h", "o.cpp", "x"}, inDir);
    EXPECT_TRUE(absolute.exited && absolute.exitCode == 2);
    EXPECT_NE(std::string::npos, absolute.err.find("must be a relative path")) << absolute.err;

    zarn_test::ProcessResult missing = RunProcess({tool, "sync", "o.h", "o.cpp", "cam:x"}, inDir);
    EXPECT_TRUE(missing.exited && missing.exitCode == 1);
    EXPECT_NE(std::string::npos, missing.err.find("cannot read track 'cam:x' from sync_cam-3Ax.track")) << missing.err;
    struct stat st;
    EXPECT_NE(0, stat((dir + "/o.h").c_str(), &st));   // nothing half written

    // A count of five with no keys after it. The length 4 is passed explicitly because the string
    // constructor would otherwise stop at the first zero byte.
    zarn_test::WriteFileBytes(dir + "/sync_bad.track", std::string("\x05\x00\x00\x00", 4));
    zarn_test::ProcessResult damaged = RunProcess({tool, "sync", "o.h", "o.cpp", "bad"}, inDir);
    EXPECT_TRUE(damaged.exited && damaged.exitCode == 1);

    // Four zero bytes are a valid track with no keys, so the only thing left to fail is the output
    // folder "no", which does not exist.
    zarn_test::WriteFileBytes(dir + "/sync_ok.track", std::string("\x00\x00\x00\x00", 4));
    zarn_test::ProcessResult unwritable = RunProcess({tool, "sync", "no/o.h", "o.cpp", "ok"}, inDir);
    EXPECT_TRUE(unwritable.exited && unwritable.exitCode == 1);
    EXPECT_NE(std::string::npos, unwritable.err.find("cannot write no/o.h")) << unwritable.err;
}

TEST_F(ExportTest, ToolWritesEditorProjectsFromTrackFilesAndFromTheCard)
{
    ASSERT_EQ(0, access(tool.c_str(), F_OK)) << "the track_export tool is not built at " << tool;
    // The last row, 12000, needs 12001 rows because rows count from 0. Values get up to nine
    // significant digits, enough to bring back the same float: -0.1f is written as -0.100000001,
    // while 1 stays "1".
    track_key camKeys[] = {{0, 1.0f, KEY_STEP}, {12000, -0.1f, KEY_SMOOTH}};
    track_key oddKeys[] = {{5, 2.5f, KEY_RAMP}};
    // The second name contains all five characters that XML escapes, and the expected text below
    // shows each one replaced.
    std::vector<sync_track> tracks = {{"camera:x", camKeys, 2}, {"a<b&\"c'>", oddKeys, 1}};
    SaveWithDevice(dir, "sync", tracks);
    zarn_test::ProcessOptions inDir;
    inDir.workingDirectory = dir;
    zarn_test::ProcessResult r = RunProcess({tool, "--xml", "p.rocket", "sync", "camera:x", "a<b&\"c'>"}, inDir);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_EQ("Exported 2 tracks to p.rocket\n", r.out);
    // The last key lies beyond the editor's usual 10000 rows, so the
    // project asks for more.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"12001\">\n<tracks>\n"
              "<track name=\"camera:x\">\n"
              "<key row=\"0\" value=\"1\" interpolation=\"0\"/>\n"
              "<key row=\"12000\" value=\"-0.100000001\" interpolation=\"2\"/>\n"
              "</track>\n<track name=\"a&lt;b&amp;&quot;c&apos;&gt;\">\n"
              "<key row=\"5\" value=\"2.5\" interpolation=\"3\"/>\n"
              "</track>\n</tracks>\n</sync>\n",
              zarn_test::ReadFileBytes(dir + "/p.rocket"));

    // The card's compiled-in tracks: all sixteen, in the order the card
    // gives them to an editor, with every key.
    r = RunProcess({tool, "--xml", "card.rocket", "--card"}, inDir);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    std::string project = zarn_test::ReadFileBytes(dir + "/card.rocket");
    // Written out by hand in the expected order; a track added to the card or moved there must be
    // changed here too.
    const sync_track* card[] = {&faceX,        &faceY,          &faceScale, &faceRotation, &faceZeta, &presentX,
                                &presentY,     &presentZ,       &presentScale, &presentVisible, &scrollX,
                                &scrollY,      &scrollSize,     &greetX,    &greetY,       &greetSize};
    size_t at = 0;
    for (const sync_track* t : card)
    {
        // Each search begins where the previous track ended, so a track that comes too early in
        // the file is not found. The closing quote in the pattern keeps a longer name from
        // matching.
        size_t start = project.find(std::string("<track name=\"") + t->name + "\">", at);
        ASSERT_NE(std::string::npos, start) << t->name << " missing or out of order";
        size_t end = project.find("</track>", start);
        // Cutting out this track's part keeps the keys of the following tracks out of the count.
        std::string body = project.substr(start, end - start);
        int keys = 0;
        for (size_t k = body.find("<key "); k != std::string::npos; k = body.find("<key ", k + 1))
            ++keys;
        EXPECT_EQ(t->num_keys, keys) << t->name;
        at = end;
    }
    EXPECT_NE(std::string::npos, project.find("<key row=\"120\" value=\"-1.30000305\" interpolation=\"0\"/>"));
}

TEST_F(ExportTest, ProjectRowsReachPastTheLastKeyWhereverItLies)
{
    // The expected number is the last row plus one, but at least 10000: 9999 still fits and 10000
    // asks for 10001. For INT_MAX the sum is 2147483648, which an int cannot hold, so it must be
    // worked out in a wider type.
    struct Case
    {
        int lastRow;
        const char* rows;
    };
    // The track reader takes any int row, the largest included.
    const Case cases[] = {
        {-5, "10000"}, {9999, "10000"}, {10000, "10001"}, {INT_MAX - 1, "2147483647"}, {INT_MAX, "2147483648"},
    };
    for (const Case& c : cases)
    {
        // The first key lies at -9, so the rows still rise when the last one is at -5.
        track_key keys[] = {{-9, 1.0f, KEY_STEP}, {c.lastRow, 2.0f, KEY_LINEAR}};
        sync_track t = {"t", keys, 2};
        const sync_track* tracks[] = {&t};
        std::string path = dir + "/p.rocket";
        ASSERT_EQ(0, save_editor_project(tracks, 1, path.c_str()));
        std::string project = ReadFileBytes(path);
        EXPECT_NE(std::string::npos, project.find(std::string("<sync rows=\"") + c.rows + "\">")) << project;
        // The number of rows alone is not enough: the last key itself must be in the project, at
        // its exact row.
        EXPECT_NE(std::string::npos, project.find("<key row=\"" + std::to_string(c.lastRow) + "\" value=\"2\""))
            << project;
    }
}
