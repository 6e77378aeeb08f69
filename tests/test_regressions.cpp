// Inputs the fuzz targets found trouble with, kept in tests/regressions/ by
// the reader they broke, replayed through the same loaders: each must be
// refused (or load) cleanly, leaving nothing behind for the leak check.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "pc/pc-music.h"
#include "support/al_context.h"
#include "zarn-main.h"

namespace
{

std::vector<std::string> Regressions(const std::string& kind)
{
    std::string dir = std::string(ZARN_SOURCE_DIR) + "/tests/regressions/" + kind;
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str()))
    {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    EXPECT_FALSE(files.empty()) << "no inputs in " << dir;
    return files;
}

} // namespace

// Songs whose Ogg headers fail part-way: both ways of loading refuse them.
TEST(Regressions, BrokenSongsAreRefusedBothWays)
{
    zarn_test::EnsureALContext();
    for (const std::string& path : Regressions("music"))
    {
        SCOPED_TRACE(path);
        zarn::Sound* whole = zarn::LoadOgg(path);
        EXPECT_EQ(nullptr, whole);
        delete whole;
        zarn::MusicPC streamed;
        EXPECT_FALSE(streamed.LoadFileStreaming(path.c_str()));
        streamed.UnloadData();
    }
}
