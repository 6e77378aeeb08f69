// The sync driver: rows from the music's clock, typed getters, play state,
// and the operations that must wait for a bound song.
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rocket/zarn-rocket.h"
#include "support/process.h"

using namespace zarn;

namespace
{

// A song whose clock the test sets, recording what the driver asks of it.
class ClockSound : public Sound
{
public:
    float clock = 0.0f;
    std::vector<std::string> calls;

    bool LoadFile(const char*) override { return true; }
    bool LoadBuffer(const u8*, size_t) override { return false; }
    void UnloadData() override {}
    void Play(float a, float b) override { calls.push_back("Play " + std::to_string(a) + " " + std::to_string(b)); }
    void SetPaused(bool paused) override { calls.push_back(paused ? "Pause" : "Resume"); }
    void SetLooping(bool loop) override { looping = loop; }
    void Stop() override {}
    float GetElapsedSeconds() override { return clock; }
    void SetElapsedSeconds(float seconds) override
    {
        clock = seconds;
        calls.push_back("Seek " + std::to_string(seconds));
    }
    SoundStatus GetStatus() override { return SoundPlaying; }
    void UpdatePlay() override {}
};

class DriverTest : public testing::Test
{
protected:
    void SetUp() override { RocketSync::Disconnect(); }
    void TearDown() override { RocketSync::Disconnect(); }
    ClockSound song;
};

const std::string playCall = "Play 1.000000 100.000000";

} // namespace

TEST_F(DriverTest, RowsFollowTheMusicClock)
{
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    RocketSync& sync = RocketSync::GetSingleton();
    EXPECT_EQ(9.333333333333334, sync.rowRate);
    EXPECT_EQ(140.0, sync.bpm);
    EXPECT_EQ(4, sync.rowsPerBeat);
    EXPECT_NE(nullptr, RocketSync::GetDevice());
    EXPECT_EQ(SyncStop, sync.GetState());
    EXPECT_TRUE(song.calls.empty());   // binding plays nothing

    song.clock = 1.5f;
    RocketSync::UpdateRow();
    EXPECT_EQ(14.0, RocketSync::GetRow());
    EXPECT_EQ(14, RocketSync::GetRowInt());
    EXPECT_EQ(1.5f, RocketSync::GetTime());

    song.clock = 1.6f;
    RocketSync::UpdateRow();
    EXPECT_EQ(9.333333333333334 * (double)1.6f, RocketSync::GetRow());
    EXPECT_NEAR(14.9333333, RocketSync::GetRow(), 1e-6);
    EXPECT_EQ(15, RocketSync::GetRowInt());

    song.clock = 0.0f;
    RocketSync::UpdateRow();
    EXPECT_EQ(0.0, RocketSync::GetRow());
    EXPECT_EQ(0, RocketSync::GetRowInt());
}

TEST_F(DriverTest, SetRowSeeksTheMusicAndGetTimeWaitsForUpdate)
{
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    song.clock = 1.5f;
    RocketSync::UpdateRow();
    RocketSync::SetRow(28);
    EXPECT_EQ(28.0, RocketSync::GetRow());
    EXPECT_EQ(3.0f, song.clock);
    EXPECT_EQ(1.5f, RocketSync::GetTime());
    RocketSetRow(14);
    EXPECT_EQ(1.5f, song.clock);
    RocketSync::UpdateRow();
    EXPECT_EQ(1.5f, RocketSync::GetTime());
    EXPECT_EQ(14.0, RocketSync::GetRow());
}

TEST_F(DriverTest, TypedGettersTruncateAndCompare)
{
    track_key keys[] = {{0, 2.9f, KEY_STEP}, {1, -2.9f, KEY_STEP}, {2, 0.0f, KEY_STEP},
                        {3, 0.001f, KEY_STEP}, {4, -1.0f, KEY_STEP}, {5, 3e9f, KEY_LINEAR}, {7, -3e9f, KEY_STEP}};
    const sync_track track = {"t", keys, 7};
    ASSERT_TRUE(RocketSync::InitRocket(&song, 60.0f, 1));   // one row per second

    // Before any update the getters read row 0.
    EXPECT_EQ(2, RocketSync::GetInt(track));
    EXPECT_EQ(2.9f, RocketSync::GetFloat(track));
    EXPECT_EQ((double)2.9f, RocketSync::GetDouble(track));

    struct Case
    {
        float seconds;
        int asInt;
        bool asBool;
    };
    const Case cases[] = {{0.0f, 2, true},   {1.0f, -2, false},         {2.0f, 0, false},
                          {3.0f, 0, true},   {4.0f, -1, false},         {5.0f, 2147483647, true},
                          {7.0f, (int)-2147483648LL, false}};
    for (const Case& c : cases)
    {
        song.clock = c.seconds;
        RocketSync::UpdateRow();
        EXPECT_EQ(c.asInt, RocketSync::GetInt(track)) << c.seconds;
        EXPECT_EQ(c.asBool, RocketSync::GetBool(track)) << c.seconds;
    }
    song.clock = 6.0f;   // halfway from 3e9 to -3e9
    RocketSync::UpdateRow();
    EXPECT_EQ(0.0f, RocketSync::GetFloat(track));
}

TEST_F(DriverTest, PlayStateThroughStartPauseAndResume)
{
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    EXPECT_EQ(0, RocketIsPlaying());
    RocketSync::StartSync();
    EXPECT_EQ(1, RocketIsPlaying());
    RocketPause(1);
    EXPECT_EQ(0, RocketIsPlaying());
    EXPECT_EQ(SyncPause, RocketSync::GetSingleton().GetState());
    RocketPause(0);
    EXPECT_EQ(1, RocketIsPlaying());
    EXPECT_EQ((std::vector<std::string>{playCall, "Pause", "Resume"}), song.calls);
}

TEST_F(DriverTest, ResumingANeverStartedDriverStartsTheMusic)
{
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    RocketSync::GetSingleton().Pause(false);
    EXPECT_EQ(SyncPlay, RocketSync::GetSingleton().GetState());
    EXPECT_EQ((std::vector<std::string>{"Resume", playCall}), song.calls);
}

TEST_F(DriverTest, NoSoundIsRefusedAndChangesNothing)
{
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_FALSE(RocketSync::InitRocket(nullptr, 140.0f, 4));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, err.find("No sound file give to RocketSync\n: ")) << err;
    RocketSync& sync = RocketSync::GetSingleton();
    EXPECT_EQ(nullptr, sync.rocket_device);
    EXPECT_EQ(nullptr, sync.music);
    EXPECT_EQ(SyncStop, sync.syncState);
    EXPECT_EQ(0.0, sync.rowRate);
    EXPECT_EQ(1, sync.rowsPerBeat);
}

TEST_F(DriverTest, OperationsBeforeASongDoNothing)
{
    RocketSync::UpdateRow();
    RocketSync::SetRow(28);
    RocketPause(1);
    RocketPause(0);
    EXPECT_EQ(0.0, RocketSync::GetRow());
    EXPECT_EQ(SyncStop, RocketSync::GetSingleton().GetState());

    // A zero tempo leaves no rate to seek with.
    ASSERT_TRUE(RocketSync::InitRocket(&song, 0.0f, 4));
    RocketSync::SetRow(28);
    EXPECT_TRUE(song.calls.empty());
    EXPECT_EQ(0.0, RocketSync::GetRow());
}

TEST_F(DriverTest, SecondInitReplacesTheDeviceAndDisconnectStartsAfresh)
{
    ClockSound other;
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    ASSERT_TRUE(RocketSync::InitRocket(&other, 120.0f, 8));   // the first device is released (sanitizer build)
    EXPECT_EQ(&other, RocketSync::GetSingleton().music);
    EXPECT_EQ(16.0, RocketSync::GetSingleton().rowRate);
    sync_device* d = RocketSync::GetDevice();
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("sync", d->base);

    RocketSync::StartSync();
    other.clock = 2.0f;
    RocketSync::UpdateRow();
    RocketSync::Disconnect();
    RocketSync& fresh = RocketSync::GetSingleton();
    EXPECT_EQ(nullptr, fresh.rocket_device);
    EXPECT_EQ(nullptr, fresh.music);
    EXPECT_EQ(0.0, fresh.row);
    EXPECT_EQ(SyncStop, fresh.syncState);
    EXPECT_TRUE(fresh.tracks.empty());
}

TEST_F(DriverTest, SaveOperationsChangeNothing)
{
    track_key key = {0, 1.0f, KEY_STEP};
    const sync_track track = {"t", &key, 1};
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    RocketSync::StartSaveToHeader();
    RocketSync::SetToBeSaved(track);
    RocketSync::SaveTrack(track);
    RocketSync::SaveAllTracks();
    RocketSync::EndSaveToHeader();
    EXPECT_TRUE(RocketSync::GetSingleton().tracks.empty());
    EXPECT_TRUE(song.calls.empty());
    EXPECT_EQ(SyncStop, RocketSync::GetSingleton().syncState);
}

TEST(DriverAssert, StartWithoutInstanceReportsLine138)
{
    const std::string report = "Assert failed! rocket/zarn-rocket.cpp:138:No RocketSync instance\n";
    zarn_test::ProcessOptions ignore;
    ignore.input = "i\n";
    zarn_test::ProcessResult r = zarn_test::RunProcess({zarn_test::ProbePath("probe_rocket"), "no-instance"}, ignore);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.out.find(report)) << r.out;
    // Nothing started: no instance was created by the report.
    EXPECT_NE(std::string::npos, r.out.find("continued, state 0\n")) << r.out;

    zarn_test::ProcessResult end = zarn_test::RunProcess({zarn_test::ProbePath("probe_rocket"), "no-instance"});
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(SIGABRT, end.signal);
    EXPECT_EQ(0u, end.out.find(report)) << end.out;
}

TEST(DriverAssert, PlayWithoutMusicReportsLine193OnceWhenIgnored)
{
    const std::string report = "Assert failed! rocket/zarn-rocket.cpp:193:No music loaded\n";
    zarn_test::ProcessOptions ignore;
    ignore.input = "i\n";
    zarn_test::ProcessResult r = zarn_test::RunProcess({zarn_test::ProbePath("probe_rocket"), "no-music"}, ignore);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(0u, r.out.find(report)) << r.out;
    EXPECT_EQ(r.out.find(report), r.out.rfind(report)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("continued, state 1\n")) << r.out;
}
