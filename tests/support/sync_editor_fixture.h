// The editor link's test fixture, shared by the tests that link a
// SyncEditor to a stand-in editor: three small tracks, a paused clock song
// in a folder of the test's own, frames, and linking. The editor gets the
// driver's hooks, as the driver's own editor does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "rocket/sync-editor.h"
#include "rocket/track.h"
#include "rocket/zarn-rocket.h"
#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "zarn-clock-sound.h"

namespace zarn_test
{

typedef std::vector<uint8_t> Bytes;

inline track_key camKeys[] = {{0, 1.0f, KEY_LINEAR}, {8, 3.0f, KEY_STEP}};
inline track_key faceKeys[] = {{4, -2.0f, KEY_SMOOTH}, {12, 6.0f, KEY_RAMP}, {20, 0.5f, KEY_STEP}};
inline const sync_track camX = {"cam:x", camKeys, 2};
inline const sync_track faceX = {"faceX", faceKeys, 3};
inline const sync_track empty = {"empty", nullptr, 0};
inline const sync_track late = {"late", nullptr, 0};

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::vector<track_key> Keys(const sync_track& t)
{
    return std::vector<track_key>(t.keys, t.keys + t.num_keys);
}

inline bool SameKeys(const std::vector<track_key>& a, const std::vector<track_key>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i].row != b[i].row || a[i].value != b[i].value || a[i].type != b[i].type)
            return false;
    }
    return true;
}

// What an editor that opened the three tracks' project holds.
inline std::map<std::string, std::vector<track_key>> CompiledProject()
{
    return {{camX.name, Keys(camX)}, {faceX.name, Keys(faceX)}, {empty.name, {}}};
}

// SET_ROW rows in what the program sent, in order, from `from` on; other
// messages end the list.
inline std::vector<uint32_t> RowsSent(const Bytes& received, size_t from = 0)
{
    std::vector<uint32_t> rows;
    for (size_t i = from; i + 5 <= received.size() && received[i] == 3; i += 5)
        rows.push_back((uint32_t)received[i + 1] << 24 | received[i + 2] << 16 | received[i + 3] << 8 |
                       received[i + 4]);
    return rows;
}

class SyncEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        oldDir = here;
        dir = MakeTempDir();
        ASSERT_EQ(0, chdir(dir.c_str()));
        music = new zarn::ClockSound();
        ASSERT_TRUE(zarn::RocketSync::InitRocket(music, 140.0f, 4));
        zarn::RocketSync::StartSync();
        // Paused, the row stands still unless a test moves it.
        zarn::RocketSync::GetSingleton().Pause(true);
        NewEditor();
    }
    void TearDown() override
    {
        editor.reset();
        zarn::RocketSync::Disconnect();
        delete music;
        EXPECT_EQ(0, chdir(oldDir.c_str()));
        RemoveTree(dir);
    }

    // A fresh editor holding the three tracks, in that order.
    void NewEditor()
    {
        editor.reset(new zarn::SyncEditor("sync", zarn::RocketSync::EditorHooks()));
        editor->Track(camX);
        editor->Track(faceX);
        editor->Track(empty);
    }

    void Frame()
    {
        zarn::RocketSync::UpdateRow();
        editor->Update();
    }

    // Frames and stand-in steps until `done`; false after 10 s.
    bool RunUntil(EditorStandIn& e, const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000; ++i)
        {
            e.Step();
            Frame();
            e.Step();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Links to the stand-in, an editor holding the compiled keys unless the
    // test gave it a project, and waits until the program holds its answers
    // to its track requests (the three tracks unless a test added more).
    void Link(EditorStandIn& e, size_t tracks = 3)
    {
        if (e.project.empty())
            e.project = CompiledProject();
        editor->Connect(e.Address());
        ASSERT_TRUE(RunUntil(e, [&] { return editor->IsLinked() && e.requested.size() == tracks && e.Queued() == 0; }));
        Frame();
    }

    // One frame after the stand-in has sent everything queued.
    void Deliver(EditorStandIn& e)
    {
        e.Step();
        ASSERT_EQ(0u, e.Queued());
        Frame();
        e.Step();
    }

    static Bytes GetTracks()
    {
        return Concat({GetTrackMessage("cam:x"), GetTrackMessage("faceX"), GetTrackMessage("empty")});
    }

    std::string oldDir, dir;
    zarn::ClockSound* music = nullptr;
    std::unique_ptr<zarn::SyncEditor> editor;
};

} // namespace zarn_test
