// Exported tracks through the compiler: names that must not break the
// generated code, and the track_export tool's round trip from ".track"
// files back to the same values; and the tool on a disk that fills up.
// These need the build's own compiler and /dev/full, so only the Linux
// build runs them.
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "rocket_export_fixture.h"
#include "support/process.h"

using zarn_test::ReadFileBytes;
using zarn_test::RunProcess;

namespace
{

// Builds the files with the project's compiler and runs the result.
zarn_test::ProcessResult CompileAndRun(const std::string& dir, const std::vector<std::string>& sources)
{
    std::string compiler = ZARN_CXX_COMPILER;
    EXPECT_EQ(0, access(compiler.c_str(), X_OK)) << "the C++ compiler " << compiler << " is missing";
    // -Werror makes any warning in the generated code fail the build. -trigraphs makes the
    // compiler replace sequences such as ?\?= even inside strings, so a name containing one keeps
    // its text only if the exporter escapes it.
    std::vector<std::string> argv = {compiler, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-DSYNC_PLAYER", "-trigraphs",
                                     "-I" ZARN_SOURCE_DIR, "-o", dir + "/prog"};
    for (const std::string& s : sources)
        argv.push_back(s);
    argv.push_back(ZARN_SOURCE_DIR "/rocket/track.cpp");
    zarn_test::ProcessResult build = RunProcess(argv, zarn_test::ProcessOptions());
    EXPECT_TRUE(build.exited && build.exitCode == 0) << build.out << build.err;
    // EXPECT does not stop the function, so a failed build is returned here and its exit code
    // fails the caller's ASSERT, instead of a program that was never built being run.
    if (!build.exited || build.exitCode != 0)
        return build;
    return RunProcess({dir + "/prog"});
}

} // namespace

TEST_F(ExportTest, AwkwardNamesStillCompileAndKeepTheirText)
{
    // Row 5 is halfway along the linear key from 1 at row 0 to 2 at row 10, which gives the
    // "1.500" expected for every name.
    track_key keys[] = {{0, 1.0f, KEY_LINEAR}, {10, 2.0f, KEY_STEP}};
    // The literal is split before the 7 because a hex escape takes in every hex digit that
    // follows; unsplit it would be one character. Names with quotes, a final backslash or comment
    // marks would break the generated source if they were copied as they are.
    const std::vector<std::string> names = {
        "a\"b\\c", "1st track", "x-y.z/w", "", "\xE9t\xE9\t\n\x01" "7", "ends\\", "*/ /* ?\?= \" );",
    };
    // In the same order as the names. Each byte not allowed in an identifier becomes '_', a
    // leading digit gets one in front, and the empty name becomes a single '_'.
    const std::vector<std::string> identifiers = {"a_b_c", "_1st_track", "x_y_z_w", "_", "_t____7", "ends_",
                                                  "______________"};
    std::vector<sync_track> tracks;
    // The tracks only point at the text of the names, so that vector must outlive them.
    for (const std::string& n : names)
        tracks.push_back({n.c_str(), keys, 2});
    Export(tracks);

    std::ostringstream main;
    main << "#include <cstdio>\n#include \"tracks.h\"\nint main() {\n";
    for (const std::string& id : identifiers)
    {
        // The terminating zero is written too, as an end mark, since the names themselves contain
        // line breaks and spaces.
        main << "  { const sync_track& t = " << id << "; fwrite(t.name, 1, __builtin_strlen(t.name) + 1, stdout);"
             << " printf(\"%d %.3f\\n\", t.num_keys, sync_get_val_ref(t, 5.0)); }\n";
    }
    main << "}\n";
    zarn_test::WriteFileBytes(dir + "/main.cpp", main.str());
    zarn_test::ProcessResult run = CompileAndRun(dir, {dir + "/main.cpp", source});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;
    std::string expected;
    for (const std::string& n : names)
        expected += n + std::string(1, '\0') + "2 1.500\n";
    EXPECT_EQ(expected, run.out);
}

TEST_F(ExportTest, ToolTurnsTrackFilesIntoSourceThatEvaluatesTheSame)
{
    ASSERT_EQ(0, access(tool.c_str(), X_OK)) << "the track_export tool is not built at " << tool;
    track_key camKeys[] = {{0, 1.0f, KEY_STEP}, {8, 2.5f, KEY_LINEAR}, {16, -3.25f, KEY_SMOOTH},
                           {24, 0.1234567f, KEY_RAMP}, {40, 1000.5f, KEY_STEP}};
    track_key fadeKeys[] = {{-10, 3.3333333f, KEY_RAMP}, {90, -7.0000005f, KEY_LINEAR}, {91, 0.0f, KEY_STEP}};
    std::vector<sync_track> tracks = {{"camera:x", camKeys, 5}, {"fade out", fadeKeys, 3}, {"none", nullptr, 0}};
    SaveWithDevice(dir, "edit/sync", tracks);

    zarn_test::ProcessOptions inDir;
    inDir.workingDirectory = dir;
    // "camera:x" is asked for twice but three tracks are reported: the tool drops the repeat,
    // which would otherwise define the same variable twice and not compile.
    zarn_test::ProcessResult r =
        RunProcess({tool, "edit/sync", "out.h", "out.cpp", "camera:x", "fade out", "none", "camera:x"}, inDir);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
    EXPECT_EQ("Exported 3 tracks to out.h and out.cpp\n", r.out);

    // Evaluate every track at rows across all segments in the compiled program.
    const std::vector<double> rows = {-20, -10, -3.5, 0, 3, 8, 11.25, 16, 19.5, 24, 31, 39.99, 40, 60, 89.9, 95};
    std::ostringstream main;
    // The program prints a line with name and key count for each track, then one value per row.
    // The loops that read the output below must keep this order.
    main << "#include <cstdio>\n#include \"out.h\"\nint main() {\n"
         << "  const sync_track* tracks[] = {&camera_x, &fade_out, &none};\n"
         << "  const double rows[] = {";
    for (double row : rows)
        main << row << ", ";
    main << "};\n  for (const sync_track* t : tracks) {\n"
         << "    printf(\"%s %d\\n\", t->name, t->num_keys);\n"
         << "    for (double row : rows) printf(\"%.9g\\n\", sync_get_val_ptr(t, row));\n  }\n}\n";
    zarn_test::WriteFileBytes(dir + "/main.cpp", main.str());
    zarn_test::ProcessResult run = CompileAndRun(dir, {dir + "/main.cpp", dir + "/out.cpp"});
    ASSERT_TRUE(run.exited && run.exitCode == 0) << run.err;

    std::istringstream in(run.out);
    for (const sync_track& t : tracks)
    {
        std::string name = t.name;
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(name + " " + std::to_string(t.num_keys), line);
        for (double row : rows)
        {
            ASSERT_TRUE(std::getline(in, line));
            double got = std::stod(line);
            // The expected value comes from the original keys, evaluated in this process. The
            // allowed gap grows with the value: about 0.000001 near zero and 0.0001 near 1000.
            double want = sync_get_val_ref(t, row);
            // "%f" keeps six decimals; the float holding them adds its own rounding.
            EXPECT_NEAR(want, got, 1e-6 + 1e-7 * std::fabs(want)) << name << " row " << row;
        }
    }
}

TEST_F(ExportTest, ToolReportsADiskThatFillsUpWhileWriting)
{
    ASSERT_EQ(0, access(tool.c_str(), X_OK)) << "the track_export tool is not built at " << tool;
    zarn_test::ProcessOptions inDir;
    inDir.workingDirectory = dir;
    zarn_test::WriteFileBytes(dir + "/sync_ok.track", std::string("\x00\x00\x00\x00", 4));
    // Only the source goes to the full device; the header is an ordinary file. The track is empty,
    // so the output is short and may sit in a buffer until the file is flushed or closed, and the
    // tool must check for errors there as well.
    zarn_test::ProcessResult full = RunProcess({tool, "sync", "o.h", "/dev/full", "ok"}, inDir);
    EXPECT_TRUE(full.exited && full.exitCode == 1) << full.out;
    EXPECT_EQ("track_export: cannot write /dev/full: No space left on device\n", full.err);
    // The "Exported" line must not appear for a failed export.
    EXPECT_EQ("", full.out);
}
