// Using zarn from another project: the installed tree (headers, libraries,
// the CMake package and zarn.pc) and the build tree through add_subdirectory.
// A small outside project (tests/outside) is configured, built and run
// against each; its output must match what the same calls give here. Its
// second program, the live-editing probe built from the same source as here,
// must follow an editor with no glue of its own.
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

#include "rocket/track.h"
#include "support/al_context.h"
#include "support/probe_output.h"
#include "support/installed_zarn.h"
#include "support/live_edit_checks.h"
#include "support/process.h"
#include "zarn-fbx.h"
#include "zarn-png.h"
#include "zarn-scene.h"

using namespace zarn_test;

namespace
{

// Must stay above the two paths built from it, because objects in one source file are initialised
// in the order they are written.
const std::string kSource = ZARN_SOURCE_DIR;
const std::string kPicture = kSource + "/assets/pelko.png";
const std::string kScene = kSource + "/assets/wrapped_present.fbx";

// True for folders as well as files. Any failure of stat, a missing parent folder for example,
// counts as not existing.
bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The lines of ldd's report that name FFmpeg's libraries or EGL.
std::string HeavyLibraries(const std::string& program)
{
    // The report also covers libraries that are needed only by other libraries, so an indirect
    // dependency is caught too. The exit code is checked because a failed ldd prints no matching
    // lines, which would look like a pass.
    ProcessResult ldd = Shell("ldd '" + program + "'");
    EXPECT_EQ(0, ldd.exitCode) << "ldd " << program << ": " << ldd.err;
    std::string heavy;
    for (const std::string& line : zarn_test::SplitLines(ldd.out))
        for (const char* name : {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample", "libEGL"})
            if (line.find(name) != std::string::npos)
                heavy += line + "\n";
    return heavy;
}

// What the outside program should print, from the same calls made here.
std::string ExpectedOutput()
{
    char line[128];
    std::string out;
    zarn::PNGFile png;
    EXPECT_TRUE(png.ReadFile(kPicture.c_str()));
    snprintf(line, sizeof line, "png %d x %d\n", (int)png.GetWidth(), (int)png.GetHeight());
    out += line;
    zarn::FBXFile importer;
    zarn::Scene* scene = importer.LoadFile(kScene, false);
    EXPECT_NE(nullptr, scene);
    int nodes = 0;
    // Nodes are counted by asking for index 0, 1, 2 and so on until null comes back; the index at
    // which that happens is the count. A scene that failed to load counts as 0 nodes.
    while (scene != nullptr && scene->GetNodeByIndex((short)nodes) != nullptr)
        ++nodes;
    // The scene belongs to the caller and not to the importer. Deleting null is harmless.
    delete scene;
    snprintf(line, sizeof line, "scene nodes %d\n", nodes);
    out += line;
    // Row 2 is a quarter of the way from row 0 to row 8, and the first key asks for linear
    // interpolation, so the value is 1 + (5 - 1) * 2 / 8 = 2 and the text reads "track 2.00".
    track_key keys[] = {{0, 1.0f, KEY_LINEAR}, {8, 5.0f, KEY_STEP}};
    sync_track track = {"outside", keys, 2};
    snprintf(line, sizeof line, "track %.2f\n", sync_get_val_ref(track, 2.0));
    return out + line;
}

// The base class supplies the installed tree as prefix, a folder for builds and output as work,
// and BuildProject. The helpers here build the outside program and judge its runs; a test passes
// them the program's path.
class Install : public InstalledZarn
{
protected:
    // Configures and builds tests/outside in a fresh folder; returns its program.
    std::string BuildOutside(const std::string& name, std::vector<std::string> options, double timeout,
                             const std::string& target = "outside")
    {
        return BuildProject(kSource + "/tests/outside", name, target, options, timeout);
    }

    // An empty path stands for a build that failed, so nothing is run in that case.
    void ExpectRunsLikeHere(const std::string& program)
    {
        ASSERT_FALSE(program.empty());
        ProcessResult r = RunProcess({program, kPicture, kScene});
        EXPECT_EQ(0, r.exitCode) << Describe(r);
        // The library's own progress lines come between the program's.
        std::string expected = ExpectedOutput();
        // Each expected line is searched for together with its newline, so that "scene nodes 1"
        // cannot be satisfied by "scene nodes 12". The order of the lines is not checked.
        for (size_t at = 0, end; (end = expected.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(std::string::npos, r.out.find(expected.substr(at, end - at + 1)))
                << "missing \"" << expected.substr(at, end - at) << "\" in:\n" << r.out;
    }

    // Records the program's "draw" mode for one second into a folder of
    // frames; the loader's trace tells which recorder module it opened.
    void ExpectRecordsWithTheInstalledModule(const std::string& program, const std::string& name)
    {
        ASSERT_FALSE(program.empty());
        const std::string frames = work + "/" + name + "-frames/";
        ProcessOptions options;
        // LD_DEBUG=files makes the dynamic loader report on stderr the files it opens and
        // initialises, with their paths. The module variable is set to nothing so that no other
        // module is named through it.
        options.env = {"ZARN_RECORD=" + frames, "ZARN_RECORD_SECONDS=1", "ZARN_RECORD_FPS=30",
                       "ZARN_RECORD_SIZE=64x48", "DISPLAY=:9999", "LD_DEBUG=files", "ZARN_RECORD_MODULE="};
        options.timeoutSeconds = 120;
        ProcessResult r = RunProcess({program, "draw"}, options);
        ASSERT_EQ(0, r.exitCode) << Describe(r);
        // One second at 30 frames per second is 30 files, numbered 000000 to 000029; a file 000030
        // would mean that the recording ran too long.
        EXPECT_TRUE(Exists(frames + "000029.png") && !Exists(frames + "000030.png")) << r.err;
        // One second of sound at 48000 samples for each of two channels.
        EXPECT_EQ(2u * 48000u, zarn_test::ReadShorts(frames + "audio.wav").size());
        std::string opened;
        for (const std::string& line : zarn_test::SplitLines(r.err))
            if (line.find("calling init:") != std::string::npos && line.find("libzarn_record.so") != std::string::npos)
                opened = line;
        // If the trace never named the module, opened is still empty and the search fails as well,
        // so this covers both a missing module and one from another folder.
        EXPECT_NE(std::string::npos, opened.find(prefix + "/lib")) << "the module did not come from the install:\n"
                                                                   << r.err;
    }
};

TEST_F(Install, PutsLibrariesPublicHeadersAndPackagesUnderThePrefix)
{
    for (const char* file : {"lib/libzarn.a", "lib/libzarn_ufbx.a", "lib/libzarn_record.so", "bin/track_export",
                             "include/zarn/zarn-main.h", "include/zarn/zarn-scene.h", "include/zarn/ufbx/ufbx.h",
                             "include/rocket/zarn-rocket.h", "include/rocket/track.h", "include/rocket/device.h",
                             "lib/cmake/zarn/zarnConfig.cmake", "lib/cmake/zarn/zarnConfigVersion.cmake",
                             "lib/cmake/zarn/zarnTargets.cmake", "lib/pkgconfig/zarn.pc"})
        EXPECT_TRUE(Exists(prefix + "/" + file)) << file << " is not installed";
    // Private headers stay behind.
    ProcessResult r = Shell("cd '" + prefix + "/include' && find . -name '*.h' | grep -v -e '^./zarn/zarn-' "
                            "-e '^./zarn/ufbx/ufbx.h$' -e '^./rocket/'");
    // The listing is judged and not the exit code, since grep -v returns 1 when it filters out
    // every line, which is the good outcome here.
    EXPECT_EQ("", r.out) << "headers that are not public were installed";
}

TEST_F(Install, FindPackageProjectBuildsAndRuns)
{
    // CMAKE_PREFIX_PATH is what leads find_package to the installed zarnConfig.cmake.
    ExpectRunsLikeHere(BuildOutside("find-package", {"-DCMAKE_PREFIX_PATH=" + prefix}, 240));
}

TEST_F(Install, PkgConfigProgramBuildsAndRuns)
{
    std::string program = work + "/outside-pkg-config";
    ProcessResult flags = Shell("PKG_CONFIG_PATH='" + prefix + "/lib/pkgconfig' pkg-config --cflags --libs zarn");
    ASSERT_EQ(0, flags.exitCode) << "pkg-config does not know zarn: " << Describe(flags);
    // The package finds its prefix from the folder that zarn.pc lies in, which is why the path
    // climbs out of lib/pkgconfig. The space at the end closes the flag, so a longer folder name
    // does not match.
    EXPECT_NE(std::string::npos, flags.out.find("-I" + prefix + "/lib/pkgconfig/../../include "))
        << "zarn.pc does not point into the prefix: " << flags.out;
    // PKG_CONFIG_PATH is exported because the shell runs the $(pkg-config) part by itself, before
    // the compiler, and would not see a variable set for the compiler alone. LD_PRELOAD is emptied
    // for the compiler only. The library flags come after the source file because a static library
    // is searched only for symbols already needed.
    ProcessResult r = Shell("export PKG_CONFIG_PATH='" + prefix + "/lib/pkgconfig'; LD_PRELOAD= " ZARN_CXX_COMPILER
                            " -std=c++17 " + SanitizeFlags() + " '" + kSource + "/tests/outside/main.cpp' -o '" +
                            program + "' $(pkg-config --cflags --libs zarn)", 240);
    ASSERT_EQ(0, r.exitCode) << "building with pkg-config's flags failed: " << Describe(r);
    ExpectRunsLikeHere(program);
}

TEST_F(Install, PackagesNameNeitherFFmpegNorEGL)
{
    // Lower-case egl counts only between characters that are not lower-case letters, so a longer
    // word containing it does not match. With -l the output is the names of the offending files,
    // which the failure then shows.
    ProcessResult r = Shell("grep -l -E 'av(codec|format|util)|sw(scale|resample)|EGL|[^a-z]egl[^a-z]' '" + prefix +
                            "/lib/pkgconfig/zarn.pc' '" + prefix + "/lib/cmake/zarn/'*.cmake");
    EXPECT_EQ("", r.out) << "a package still asks for FFmpeg or EGL";
}

TEST_F(Install, FindPackageProgramLoadsNoFFmpegUntilItRecords)
{
    const std::string program = BuildOutside("find-package-record", {"-DCMAKE_PREFIX_PATH=" + prefix}, 240);
    ASSERT_FALSE(program.empty());
    // ldd sees what the program needs at start-up. The recorder module is opened while the program
    // runs, so it must not show here, only in the loader's trace of the recording.
    EXPECT_EQ("", HeavyLibraries(program));
    ExpectRecordsWithTheInstalledModule(program, "find-package");
}

TEST_F(Install, PkgConfigProgramLoadsNoFFmpegUntilItRecords)
{
    const std::string program = work + "/outside-pkg-config-record";
    ProcessResult r = Shell("export PKG_CONFIG_PATH='" + prefix + "/lib/pkgconfig'; LD_PRELOAD= " ZARN_CXX_COMPILER
                            " -std=c++17 " + SanitizeFlags() + " '" + kSource + "/tests/outside/main.cpp' -o '" +
                            program + "' $(pkg-config --cflags --libs zarn)", 240);
    ASSERT_EQ(0, r.exitCode) << "building with pkg-config's flags failed: " << Describe(r);
    EXPECT_EQ("", HeavyLibraries(program));
    ExpectRecordsWithTheInstalledModule(program, "pkg-config");
}

TEST_F(Install, FindPackageProgramIsEditedLiveOnlyThroughTheEnvironment)
{
    const std::string program =
        BuildOutside("find-package-live", {"-DCMAKE_PREFIX_PATH=" + prefix}, 240, "outside_live");
    ASSERT_FALSE(program.empty());
    // A folder for each run, so that files left by the linked run cannot be taken for something
    // the unlinked one wrote.
    const std::string linked = work + "/live-linked", alone = work + "/live-alone";
    // mkdir fails on a folder that already exists, so success also means that it starts out empty.
    ASSERT_EQ(0, mkdir(linked.c_str(), 0700));
    ASSERT_EQ(0, mkdir(alone.c_str(), 0700));
    ExpectFollowsTheEditor(program, linked);
    ExpectKeepsToItselfWithoutTheVariable(program, alone);
}

TEST_F(Install, AddSubdirectoryProjectBuildsAndRuns)
{
    // The time limit is longer than for the installed package because zarn itself is built from
    // source inside the outside project.
    ExpectRunsLikeHere(BuildOutside("add-subdirectory", {"-DZARN_SOURCE=" + kSource}, 280));
}

} // namespace
