// The editor link against a stand-in editor on a real localhost socket: the
// greeting, track requests by name and order, keys applied by the next
// frame, rows and pause both ways, saving, losing and finding the editor
// again, bad and dribbled bytes, floods of keys, and seeks past the song.
// The files a save writes, checked with POSIX tools, are in
// test_sync_editor_files.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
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

TEST_F(SyncEditorTest, AsksForTracksByNameAndAppliesKeysByTheNextFrame)
{
    EditorStandIn e;
    ASSERT_TRUE(e.Listening());
    Link(e);
    EXPECT_EQ("hello, synctracker!", e.greeting);
    // Paused, the program reports no row.
    EXPECT_EQ(GetTracks(), e.received);

    // A track first asked for while linked is requested at once, as index 3.
    e.received.clear();
    const sync_track& lateTrack = editor->Track(late);
    Frame();
    e.Step();
    EXPECT_EQ(zarn_test::GetTrackMessage("late"), e.received);

    const sync_track& face = editor->Track(faceX);
    const sync_track& lateRef = editor->Track(late);
    EXPECT_EQ(&lateTrack, &lateRef);
    EXPECT_EQ(&face, editor->Find("faceX"));

    // Add, replace, extend, delete, and delete a row that holds no key.
    struct Step
    {
        const char* what;
        Bytes message;
        std::vector<track_key> keys;
    };
    const Step steps[] = {
        {"add", zarn_test::SetKeyMessage(3, 8, 20.0f, 0), {{8, 20.0f, KEY_STEP}}},
        {"replace", zarn_test::SetKeyMessage(3, 8, -5.0f, 1), {{8, -5.0f, KEY_LINEAR}}},
        {"insert before", zarn_test::SetKeyMessage(3, 2, 7.0f, 3), {{2, 7.0f, KEY_RAMP}, {8, -5.0f, KEY_LINEAR}}},
        {"append", zarn_test::SetKeyMessage(3, 16, 5.0f, 2),
         {{2, 7.0f, KEY_RAMP}, {8, -5.0f, KEY_LINEAR}, {16, 5.0f, KEY_SMOOTH}}},
        {"delete", zarn_test::DeleteKeyMessage(3, 2), {{8, -5.0f, KEY_LINEAR}, {16, 5.0f, KEY_SMOOTH}}},
        {"delete nothing", zarn_test::DeleteKeyMessage(3, 9), {{8, -5.0f, KEY_LINEAR}, {16, 5.0f, KEY_SMOOTH}}},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        e.Queue(s.message);
        Deliver(e);
        EXPECT_TRUE(SameKeys(s.keys, Keys(lateTrack)));
    }
    EXPECT_DOUBLE_EQ(0.0, sync_get_val_ref(lateTrack, 12.0));
    EXPECT_TRUE(editor->IsLinked());
    // The other tracks kept their compiled-in keys.
    EXPECT_TRUE(SameKeys(Keys(faceX), Keys(face)));

    // What the card reads through RocketSync changes with the key.
    e.Queue(zarn_test::SetKeyMessage(1, 0, 42.0f, 0));
    Deliver(e);
    EXPECT_FLOAT_EQ(42.0f, RocketSync::GetFloat(editor->Track(faceX)));
}

TEST_F(SyncEditorTest, RowsAndPauseFollowTheEditorAndTheMusic)
{
    EditorStandIn e;
    Link(e);
    const double rowRate = 4.0 * 140.0 / 60.0;

    // The editor seeks: the music moves there and nothing is echoed back.
    e.received.clear();
    e.Queue(zarn_test::SetRowMessage(28));
    Deliver(e);
    EXPECT_DOUBLE_EQ(28.0, RocketSync::GetRow());
    Frame();
    e.Step();
    EXPECT_NEAR(3.0, music->GetElapsedSeconds(), 1e-6);
    EXPECT_NEAR(28.0, RocketSync::GetRow(), 1e-4);
    EXPECT_TRUE(e.received.empty());

    // Paused, the program's own seek is not reported: as in Rocket's own
    // client, only a playing program tells the editor its row.
    RocketSync::SetRow(100);
    music->SetElapsedSeconds((float)(100 / rowRate));
    Frame();
    e.Step();
    EXPECT_TRUE(e.received.empty());

    // Play: the rows move on from 100 and are reported as they change.
    e.Queue(zarn_test::PauseMessage(0));
    Deliver(e);
    EXPECT_EQ(1, RocketIsPlaying());
    ASSERT_TRUE(RunUntil(e, [&] { return e.received.size() >= 10; }));
    std::vector<uint32_t> rows = RowsSent(e.received);
    ASSERT_EQ(e.received.size() / 5, rows.size());
    EXPECT_EQ(100u, rows.front());
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1], rows[i]);

    // Pause: the row stands still.
    e.Queue(zarn_test::PauseMessage(1));
    Deliver(e);
    EXPECT_EQ(0, RocketIsPlaying());
    // The frame that paused read the clock just before; from the next on
    // the row holds.
    Frame();
    double row = RocketSync::GetRow();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Frame();
    EXPECT_DOUBLE_EQ(row, RocketSync::GetRow());
}

TEST_F(SyncEditorTest, SavesOnRequestAndLinksAgainAfterTheEditorRestarts)
{
    auto e = std::make_unique<EditorStandIn>();
    int port = e->Port();
    Link(*e);
    e->Queue(Concat({zarn_test::SetKeyMessage(0, 30, 9.5f, 2), zarn_test::SetKeyMessage(2, 1, -1.0f, 0),
                     {5}}));
    Deliver(*e);
    // The files are what a fresh device reads back.
    sync_device* d = sync_create_device("sync");
    std::vector<track_key> camExpected = {{0, 1.0f, KEY_LINEAR}, {8, 3.0f, KEY_STEP}, {30, 9.5f, KEY_SMOOTH}};
    EXPECT_TRUE(SameKeys(camExpected, Keys(*sync_get_track(d, "cam:x"))));
    EXPECT_TRUE(SameKeys(Keys(faceX), Keys(*sync_get_track(d, "faceX"))));
    EXPECT_TRUE(SameKeys({{1, -1.0f, KEY_STEP}}, Keys(*sync_get_track(d, "empty"))));
    sync_destroy_device(d);
    EXPECT_EQ(4u + 9 * 3, ReadFileBytes("sync_cam-3Ax.track").size());

    // The editor goes away: one line, and the keys stay.
    testing::internal::CaptureStdout();
    e.reset();
    EditorStandIn elsewhere;
    ASSERT_TRUE(RunUntil(elsewhere, [&] { return !editor->IsLinked(); }));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, said.find("link to 127.0.0.1:" + std::to_string(port) + " ended")) << said;
    EXPECT_TRUE(SameKeys(camExpected, Keys(*editor->Find("cam:x"))));

    // It comes back on the same port: the program links again by itself and
    // asks for its tracks anew, in the same order.
    e.reset(new EditorStandIn(port));
    ASSERT_TRUE(e->Listening());
    ASSERT_TRUE(RunUntil(*e, [&] { return editor->IsLinked() && e->received.size() >= GetTracks().size(); }));
    EXPECT_EQ(GetTracks(), Bytes(e->received.begin(), e->received.begin() + GetTracks().size()));
}

TEST_F(SyncEditorTest, StartsWithoutAnEditorAndLinksWhenOneAppears)
{
    int port;
    {
        EditorStandIn probe;
        port = probe.Port();
    }
    testing::internal::CaptureStdout();
    editor->Connect("127.0.0.1:" + std::to_string(port));
    for (int i = 0; i < 50; ++i)
        Frame();
    EXPECT_FALSE(editor->IsLinked());
    EditorStandIn e(port);
    ASSERT_TRUE(e.Listening());
    ASSERT_TRUE(RunUntil(e, [&] { return editor->IsLinked(); }));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, said.find("no editor at 127.0.0.1:" + std::to_string(port))) << said;
    EXPECT_NE(std::string::npos, said.find("connected to 127.0.0.1:" + std::to_string(port))) << said;
}

TEST_F(SyncEditorTest, StartingKeysComeFromTrackFilesElseFromTheCompiledIn)
{
    track_key fileKeys[] = {{3, 4.5f, KEY_RAMP}};
    sync_track fromFile = {"cam:x", fileKeys, 1};
    ASSERT_EQ(0, save_track(&fromFile, "sync_cam-3Ax.track"));
    // A damaged file (a key count with no keys) leaves the compiled keys.
    zarn_test::WriteFileBytes("sync_faceX.track", std::string("\x05\0\0\0\x01", 5));
    NewEditor();
    EXPECT_TRUE(SameKeys(Keys(fromFile), Keys(*editor->Find("cam:x"))));
    EXPECT_TRUE(SameKeys(Keys(faceX), Keys(*editor->Find("faceX"))));
    EXPECT_EQ(0, editor->Find("empty")->num_keys);
    // The compiled-in tables themselves are never written to.
    EXPECT_EQ(1.0f, camKeys[0].value);
}

TEST_F(SyncEditorTest, BadInputEndsTheLinkWithOneLineAndKeepsTheKeys)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* line;
        std::string answer;
    };
    Bytes cut = zarn_test::SetKeyMessage(0, 40, 1.0f, 0);
    cut.resize(7);
    const Case cases[] = {
        {"unknown command", {9}, "unknown command byte 9", "hello, demo!"},
        {"track never handed out", zarn_test::SetKeyMessage(3, 0, 1.0f, 0), "track index 3 was never handed out",
         "hello, demo!"},
        {"interpolation above 3", zarn_test::SetKeyMessage(0, 0, 1.0f, 4), "interpolation 4", "hello, demo!"},
        {"row beyond the limit", zarn_test::SetKeyMessage(0, 0x7FFFFFFF, 1.0f, 0), "key row 2147483647",
         "hello, demo!"},
        {"seek beyond the limit", zarn_test::SetRowMessage(0xFFFFFFFF), "row 4294967295", "hello, demo!"},
        {"NaN", zarn_test::SetKeyMessage(0, 0, std::numeric_limits<float>::quiet_NaN(), 0), "not a finite number",
         "hello, demo!"},
        {"infinity", zarn_test::SetKeyMessage(0, 0, std::numeric_limits<float>::infinity(), 0),
         "not a finite number", "hello, demo!"},
        {"cut off, then closed", cut, "closed the connection", "hello, demo!"},
        {"wrong greeting", {}, "greeting was not", "hello, dEmo!"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        NewEditor();
        EditorStandIn e;
        e.answer = k.answer;
        e.project = CompiledProject();
        editor->Connect(e.Address());
        bool greets = k.answer == "hello, demo!";
        if (greets)
        {
            ASSERT_TRUE(RunUntil(e, [&] { return editor->IsLinked() && e.requested.size() == 3; }));
            // A good key in the same burst is applied; the bad message ends it.
            e.Queue(Concat({zarn_test::SetKeyMessage(1, 50, 2.0f, 0), k.bytes}));
        }
        testing::internal::CaptureStdout();
        if (k.line == std::string("closed the connection"))
        {
            Deliver(e);
            e.Disconnect();
        }
        bool ended = RunUntil(e, [&] {
            return e.Greeted() && !editor->IsLinked() && e.Queued() == 0 && (greets || e.PeerClosed());
        });
        std::string said = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended);
        EXPECT_NE(std::string::npos, said.find(k.line)) << said;
        EXPECT_NE(std::string::npos, said.find("ended"));
        EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
        // The tracks are the compiled ones, plus the good key.
        EXPECT_TRUE(SameKeys(Keys(camX), Keys(*editor->Find("cam:x"))));
        std::vector<track_key> face = Keys(faceX);
        if (greets)
            face.push_back({50, 2.0f, KEY_STEP});
        EXPECT_TRUE(SameKeys(face, Keys(*editor->Find("faceX"))));
        EXPECT_EQ(0, editor->Find("empty")->num_keys);
    }
}

TEST_F(SyncEditorTest, DribbledBytesAreWaitedFor)
{
    EditorStandIn e;
    Link(e);
    Bytes m = zarn_test::SetKeyMessage(2, 6, 0.25f, 1);
    for (size_t i = 0; i < m.size(); ++i)
    {
        EXPECT_EQ(0, editor->Find("empty")->num_keys) << i << " bytes";
        e.Queue({m[i]});
        Deliver(e);
    }
    EXPECT_TRUE(SameKeys({{6, 0.25f, KEY_LINEAR}}, Keys(*editor->Find("empty"))));
    EXPECT_TRUE(editor->IsLinked());
}

TEST_F(SyncEditorTest, FloodsOfKeysStayBounded)
{
    EditorStandIn e;
    Link(e);
    // 100 000 keys over 1000 rows: every one applied, the last value wins.
    Bytes flood;
    for (uint32_t i = 0; i < 100000; ++i)
    {
        Bytes m = zarn_test::SetKeyMessage(2, i % 1000, (float)i, 1);
        flood.insert(flood.end(), m.begin(), m.end());
    }
    e.Queue(flood);
    const sync_track* t = editor->Find("empty");
    ASSERT_TRUE(RunUntil(e, [&] {
        return e.Queued() == 0 && t->num_keys == 1000 && t->keys[999].value == 99999.0f;
    }));
    for (int r = 0; r < 1000; ++r)
        ASSERT_EQ((float)(99000 + r), t->keys[r].value) << r;
    EXPECT_TRUE(editor->IsLinked());

    // 100 000 distinct rows: the track fills to its cap and the link ends.
    flood.clear();
    for (uint32_t i = 0; i < 100000; ++i)
    {
        Bytes m = zarn_test::SetKeyMessage(0, 100000 - i, 1.0f, 0);
        flood.insert(flood.end(), m.begin(), m.end());
    }
    testing::internal::CaptureStdout();
    e.Queue(flood);
    ASSERT_TRUE(RunUntil(e, [&] { return !editor->IsLinked(); }));
    std::string said = testing::internal::GetCapturedStdout();
    // A key on every row of a ten-minute song at 60 rows a second fits.
    static_assert(SyncEditor::maxKeysPerTrack >= 36000, "too small for real demos");
    EXPECT_NE(std::string::npos,
              said.find("track 'cam:x' is full (" + std::to_string(SyncEditor::maxKeysPerTrack) + " keys)"))
        << said;
    const sync_track* cam = editor->Find("cam:x");
    ASSERT_EQ(SyncEditor::maxKeysPerTrack, cam->num_keys);
    for (int i = 1; i < cam->num_keys; ++i)
        ASSERT_LT(cam->keys[i - 1].row, cam->keys[i].row);
}

TEST_F(SyncEditorTest, TracksBeyondTheEditorsCapKeepEveryKey)
{
    // A file and a compiled-in table each holding more keys than the
    // editor may add: all of them are kept, and written back whole.
    const int many = SyncEditor::maxKeysPerTrack + 4000;
    std::vector<track_key> fileKeys, tableKeys;
    for (int i = 0; i < many; ++i)
    {
        fileKeys.push_back({i * 3, (float)i, (key_type)(i % 4)});
        tableKeys.push_back({i * 2, (float)-i, (key_type)((i + 1) % 4)});
    }
    sync_track fromFile = {"cam:x", fileKeys.data(), many};
    ASSERT_EQ(0, save_track(&fromFile, "sync_cam-3Ax.track"));
    std::string written = ReadFileBytes("sync_cam-3Ax.track");
    const sync_track bigTable = {"big", tableKeys.data(), many};
    testing::internal::CaptureStdout();
    NewEditor();
    const sync_track& big = editor->Track(bigTable);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(SameKeys(fileKeys, Keys(*editor->Find("cam:x"))));
    EXPECT_TRUE(SameKeys(tableKeys, Keys(big)));

    // Linked to an editor holding the same keys, keys already there can
    // still change; a new one does not fit.
    EditorStandIn e;
    e.project = CompiledProject();
    e.project["cam:x"] = fileKeys;
    e.project["big"] = tableKeys;
    Link(e, 4);
    // The editor's answers take many frames at the messages a frame takes.
    ASSERT_TRUE(RunUntil(e, [&] { return editor->Find("big")->num_keys == many; }));
    EXPECT_TRUE(SameKeys(fileKeys, Keys(*editor->Find("cam:x"))));
    e.Queue(zarn_test::SetKeyMessage(0, 3, 0.5f, 2));
    Deliver(e);
    EXPECT_EQ(0.5f, editor->Find("cam:x")->keys[1].value);
    testing::internal::CaptureStdout();
    e.Queue(zarn_test::SetKeyMessage(0, 4, 1.0f, 0));
    ASSERT_TRUE(RunUntil(e, [&] { return !editor->IsLinked(); }));
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, said.find("track 'cam:x' is full (" + std::to_string(many) + " keys)")) << said;
    EXPECT_EQ(many, editor->Find("cam:x")->num_keys);

    // Saved, the file holds every key again.
    ASSERT_TRUE(editor->SaveTrackFiles("."));
    fileKeys[1].value = 0.5f;
    fileKeys[1].type = KEY_SMOOTH;
    sync_device* d = sync_create_device("sync");
    EXPECT_TRUE(SameKeys(fileKeys, Keys(*sync_get_track(d, "cam:x"))));
    EXPECT_TRUE(SameKeys(tableKeys, Keys(*sync_get_track(d, "big"))));
    sync_destroy_device(d);
}

TEST_F(SyncEditorTest, SeeksPastTheSongsEndStopAtItsLastRowWithOneLine)
{
    zarn_test::EnsureALContext();
    // A real song of 2 s: at 140 bpm and 4 rows a beat its last row is 18.
    MusicPC song;
    ASSERT_TRUE(song.LoadFile(zarn_test::AudioFixture("gen-sine-stereo-44100-2s.ogg").c_str()));
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    song.Play(1.0f, 100.0f);
    song.SetPaused(true);
    EditorStandIn e;
    Link(e);

    // A burst of seeks past the end, then one within the song.
    Bytes burst;
    for (uint32_t row = 19; row < 19 + 2000; ++row)
    {
        Bytes m = zarn_test::SetRowMessage(row);
        burst.insert(burst.end(), m.begin(), m.end());
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    e.Queue(burst);
    Deliver(e);
    Frame();
    std::string said = testing::internal::GetCapturedStdout();
    std::string complained = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", complained);
    EXPECT_EQ("Sync editor: row 19 is past the end of the song; seeks past row 18 stop there\n", said);
    EXPECT_NEAR(18.0, RocketSync::GetRow(), 1e-3);
    EXPECT_TRUE(editor->IsLinked());

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    e.Queue(Concat({zarn_test::SetRowMessage(500), zarn_test::SetRowMessage(5)}));
    Deliver(e);
    Frame();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_NEAR(5.0, RocketSync::GetRow(), 1e-3);
    EXPECT_NEAR(5.0 / (4.0 * 140.0 / 60.0), song.GetElapsedSeconds(), 1e-4);
    RocketSync::Disconnect();
}
