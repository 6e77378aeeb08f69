// What the export tests share: the start and end of the exported files,
// a fixture that exports into a folder of its own, tracks saved as an
// editor session saves them, and where the track_export tool is.
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "rocket/device.h"
#include "rocket/sync.h"
#include "support/fixtures.h"

namespace
{

const char headerStart[] = "// sync data declaration\n#ifdef SYNC_PLAYER\n#pragma once\n#include \"rocket/track.h\"\n";
const char sourceStart[] = "// sync data implementation\n#ifdef SYNC_PLAYER\n#include \"rocket/track.h\"\n";
const char ending[] = "#endif\n // SYNC_PLAYER";

class ExportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = zarn_test::MakeTempDir();
        header = dir + "/tracks.h";
        source = dir + "/tracks.cpp";
    }
    void TearDown() override { zarn_test::RemoveTree(dir); }

    void Export(const std::vector<sync_track>& tracks)
    {
        start_save_sync(header.c_str(), source.c_str());
        for (const sync_track& t : tracks)
            save_sync(&t, header.c_str(), source.c_str());
        end_save_sync(header.c_str(), source.c_str());
    }

    std::string dir, header, source;
};

// Writes tracks to ".track" files the way an editor session would.
void SaveWithDevice(const std::string& dir, const char* base, const std::vector<sync_track>& tracks)
{
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(dir.c_str()));
    sync_device* d = sync_create_device(base);
    for (const sync_track& t : tracks)
    {
        sync_track* own = const_cast<sync_track*>(sync_get_track(d, t.name));
        own->keys = (track_key*)malloc(sizeof(track_key) * (size_t)t.num_keys + 1);
        if (t.num_keys > 0)
            memcpy(own->keys, t.keys, sizeof(track_key) * (size_t)t.num_keys);
        own->num_keys = t.num_keys;
    }
    EXPECT_EQ(0, sync_save_tracks(d));
    sync_destroy_device(d);
    ASSERT_EQ(0, chdir(previous));
}

// The tool as this build made it (track_export.exe on Windows).
const std::string tool = ZARN_TRACK_EXPORT;

} // namespace
