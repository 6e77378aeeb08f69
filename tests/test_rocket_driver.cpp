// The sync driver: rows from the music's clock, typed getters, play state,
// and the operations that must wait for a bound song.
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "rocket/zarn-rocket.h"
#include "support/fixtures.h"
#include "support/process.h"

using namespace zarn;

namespace
{

// A song whose clock the test sets, recording what the driver asks of it.
class ClockSound : public Sound
{
public:
    float clock = 0.0f;
    // Only Play, SetPaused and SetElapsedSeconds are recorded, in the order they arrive; the other
    // overrides leave no trace.
    std::vector<std::string> calls;

    bool LoadFile(const char*) override { return true; }
    bool LoadBuffer(const u8*, size_t) override { return false; }
    void UnloadData() override {}
    // std::to_string writes six decimals, which is why playCall below reads 1.000000 and
    // 100.000000.
    void Play(float a, float b) override { calls.push_back("Play " + std::to_string(a) + " " + std::to_string(b)); }
    void SetPaused(bool paused) override { calls.push_back(paused ? "Pause" : "Resume"); }
    void SetLooping(bool loop) override { looping = loop; }
    void Stop() override {}
    float GetElapsedSeconds() override { return clock; }
    // Moves the clock as well as recording the call, so the next UpdateRow works from the new
    // position, as it would with real music.
    void SetElapsedSeconds(float seconds) override
    {
        clock = seconds;
        calls.push_back("Seek " + std::to_string(seconds));
    }
    // The song reports playing even after a pause, so the stopped and paused states seen in the
    // tests are the driver's own.
    SoundStatus GetStatus() override { return SoundPlaying; }
    void UpdatePlay() override {}
};

class DriverTest : public testing::Test
{
protected:
    // The driver is one shared instance, so state left by an earlier test would leak into this
    // one. Disconnecting afterwards matters too: the driver holds a pointer to song, which is
    // destroyed with the fixture.
    void SetUp() override { RocketSync::Disconnect(); }
    void TearDown() override { RocketSync::Disconnect(); }
    ClockSound song;
};

const std::string playCall = "Play 1.000000 100.000000";

// Each file of a folder with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* folder = opendir(dir.c_str());
    // A folder that cannot be opened gives an empty map and not a failure, so a caller must
    // compare the result with the contents it expects.
    if (folder == nullptr)
        return files;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            files[name] = zarn_test::ReadFileBytes(dir + "/" + name);
    }
    closedir(folder);
    return files;
}

} // namespace

TEST_F(DriverTest, RowsFollowTheMusicClock)
{
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    RocketSync& sync = RocketSync::GetSingleton();
    // Rows per second are beats per second times rows per beat: 140 / 60 * 4 = 9.333.
    EXPECT_EQ(9.333333333333334, sync.rowRate);
    EXPECT_EQ(140.0, sync.bpm);
    EXPECT_EQ(4, sync.rowsPerBeat);
    EXPECT_NE(nullptr, RocketSync::GetDevice());
    EXPECT_EQ(SyncStop, sync.GetState());
    EXPECT_TRUE(song.calls.empty());   // binding plays nothing

    struct ClockCase
    {
        float clock;
        double row;
        int rowRoundedUp;
    };
    // At 1.5 seconds the row is 1.5 * 9.333 = 14 exactly, and rounding up leaves it alone; at 1.6
    // it is about 14.93, which becomes 15. The comparison is exact, so the expected value widens
    // 1.6f to double before multiplying.
    const ClockCase cases[] = {
        {1.5f, 14.0, 14},
        {1.6f, 9.333333333333334 * (double)1.6f, 15}, // about 14.9333333
        {0.0f, 0.0, 0},
    };
    for (const ClockCase& c : cases)
    {
        SCOPED_TRACE(c.clock);
        song.clock = c.clock;
        RocketSync::UpdateRow();
        EXPECT_EQ(c.row, RocketSync::GetRow());
        EXPECT_EQ(c.rowRoundedUp, RocketSync::GetRowInt());
        EXPECT_EQ(c.clock, RocketSync::GetTime());
    }
}

TEST_F(DriverTest, SetRowSeeksTheMusicAndGetTimeWaitsForUpdate)
{
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    song.clock = 1.5f;
    RocketSync::UpdateRow();
    // Row 28 lies at 28 / 9.333 = 3 seconds, which is where the song's clock must land.
    RocketSync::SetRow(28);
    EXPECT_EQ(28.0, RocketSync::GetRow());
    EXPECT_EQ(3.0f, song.clock);
    // SetRow changes the row at once, but the time stays as the last UpdateRow took it.
    EXPECT_EQ(1.5f, RocketSync::GetTime());
    // The free function must do the same as the static method: 14 / 9.333 = 1.5 seconds.
    RocketSetRow(14);
    EXPECT_EQ(1.5f, song.clock);
    RocketSync::UpdateRow();
    EXPECT_EQ(1.5f, RocketSync::GetTime());
    EXPECT_EQ(14.0, RocketSync::GetRow());
}

TEST_F(DriverTest, TypedGettersTruncateAndCompare)
{
    // With one row a second, each clock value used below is also a row number. The key at row 5 is
    // linear and row 6 has no key, which leaves a point between two keys to test.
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
    // Integers are cut towards zero, so -2.9 gives -2, and values beyond the int range stop at its
    // ends: 3e9 gives 2147483647. A bool is true only above zero and is taken from the float
    // itself: 0.001 is true although its integer is 0, and -1 is false.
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
    // Row 6 is midway between rows 5 and 7, so the value is 3e9 + 0.5 * (-6e9) = 0.
    song.clock = 6.0f;   // halfway from 3e9 to -3e9
    RocketSync::UpdateRow();
    EXPECT_EQ(0.0f, RocketSync::GetFloat(track));
}

// Steps: s StartSync, p RocketPause(1), r RocketPause(0), R Pause(false)
// on the object.
TEST_F(DriverTest, PlayStateThroughStartPauseAndResume)
{
    struct PlayCase
    {
        const char* steps;
        // Needs one entry for each letter in steps, because the loop reads it by the same index
        // without a check.
        std::vector<SyncState> states; // after each step
        std::vector<std::string> calls;
    };
    const PlayCase cases[] = {
        {"spr", {SyncPlay, SyncPause, SyncPlay}, {playCall, "Pause", "Resume"}},
        // Resuming a driver that never started starts the music.
        {"R", {SyncPlay}, {"Resume", playCall}},
    };
    for (const PlayCase& c : cases)
    {
        SCOPED_TRACE(c.steps);
        // Each case has to begin with a stopped driver and an empty call list, or the states and
        // calls of the case before would be counted in.
        RocketSync::Disconnect();
        song.calls.clear();
        ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
        EXPECT_EQ(0, RocketIsPlaying());
        for (size_t i = 0; c.steps[i] != 0; ++i)
        {
            switch (c.steps[i])
            {
            case 's': RocketSync::StartSync(); break;
            case 'p': RocketPause(1); break;
            case 'r': RocketPause(0); break;
            case 'R': RocketSync::GetSingleton().Pause(false); break;
            }
            EXPECT_EQ(c.states[i], RocketSync::GetSingleton().GetState()) << "after step " << i;
            EXPECT_EQ(c.states[i] == SyncPlay ? 1 : 0, RocketIsPlaying()) << "after step " << i;
        }
        // Compares the whole list, so a call too many or in another order fails as well. In case
        // "R" the song is resumed first and played second.
        EXPECT_EQ(c.calls, song.calls);
    }
}

TEST_F(DriverTest, NoSoundIsRefusedAndChangesNothing)
{
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_FALSE(RocketSync::InitRocket(nullptr, 140.0f, 4));
    std::string err = testing::internal::GetCapturedStderr();
    // Only the beginning of the message is compared; whatever follows the colon is left open.
    EXPECT_EQ(0u, err.find("No sound file give to RocketSync\n: ")) << err;
    RocketSync& sync = RocketSync::GetSingleton();
    EXPECT_EQ(nullptr, sync.rocket_device);
    EXPECT_EQ(nullptr, sync.music);
    EXPECT_EQ(SyncStop, sync.syncState);
    EXPECT_EQ(0.0, sync.rowRate);
    // The refused call asked for 4 rows per beat, so the 1 found here shows that the arguments
    // were not stored before the sound was checked.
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
    // A song is bound by now, so a seek would have been recorded; the empty list shows that SetRow
    // gave up before reaching the music.
    EXPECT_TRUE(song.calls.empty());
    EXPECT_EQ(0.0, RocketSync::GetRow());
}

TEST_F(DriverTest, SecondInitReplacesTheDeviceAndDisconnectStartsAfresh)
{
    ClockSound other;
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    ASSERT_TRUE(RocketSync::InitRocket(&other, 120.0f, 8));   // the first device is released (sanitizer build)
    EXPECT_EQ(&other, RocketSync::GetSingleton().music);
    // 120 / 60 * 8 = 16, so the rate comes from the second call and not from the first one's
    // 9.333.
    EXPECT_EQ(16.0, RocketSync::GetSingleton().rowRate);
    sync_device* d = RocketSync::GetDevice();
    ASSERT_NE(nullptr, d);
    EXPECT_STREQ("sync", d->base);

    RocketSync::StartSync();
    // At 16 rows a second this moves the row to 32, and StartSync has changed the state, so the
    // values checked after Disconnect have really been reset.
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

// The player's tracks are compiled in and it never writes track files:
// asked to save, it leaves the working folder as it was, even where files
// of the names a save would choose are waiting.
TEST_F(DriverTest, SaveOperationsLeaveTheWorkingFolderAsItWas)
{
    track_key key = {0, 1.0f, KEY_STEP};
    const sync_track track = {"t", &key, 1};
    ASSERT_TRUE(RocketSync::InitRocket(&song, 140.0f, 4));
    const std::string dir = zarn_test::MakeTempDir();
    // sync_t.track is the path a device with base "sync" gives to a track named "t", so a save by
    // the driver would overwrite this very file.
    const std::map<std::string, std::string> before = {
        {"sync_t.track", "the user's track"}, {"rocket_tracks.h", "the user's header"}};
    for (const auto& file : before)
        zarn_test::WriteFileBytes(dir + "/" + file.first, file.second);
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
    ASSERT_EQ(0, chdir(dir.c_str()));

    RocketSync::StartSaveToHeader();
    RocketSync::SetToBeSaved(track);
    RocketSync::SaveTrack(track);
    RocketSync::SaveAllTracks();
    RocketSync::EndSaveToHeader();

    ASSERT_EQ(0, chdir(previous));
    // Comparing names and bytes together catches a changed file, a removed one and a newly made
    // one.
    EXPECT_EQ(before, FolderContents(dir));
    // rmdir removes only an empty folder, so whatever is in it goes first, including files that
    // were not expected.
    for (const auto& file : FolderContents(dir))
        unlink((dir + "/" + file.first).c_str());
    rmdir(dir.c_str());
}

// Each assertion site of the driver, answered both ways: ignored, the
// report comes once and the program goes on; not ignored, it ends.
TEST(DriverAssert, ReportsTheSiteOnceAndGoesOnOrEnds)
{
    struct AssertCase
    {
        const char* probeCase;
        // The text contains the assertion's source line, so it must be updated whenever that line
        // moves in zarn-rocket.cpp.
        const char* report;
        const char* continued; // what the probe prints after ignoring
    };
    const AssertCase cases[] = {
        // Nothing started: no instance was created by the report.
        {"no-instance", "Assert failed! rocket/zarn-rocket.cpp:138:No RocketSync instance\n", "continued, state 0\n"},
        {"no-music", "Assert failed! rocket/zarn-rocket.cpp:193:No music loaded\n", "continued, state 1\n"},
    };
    for (const AssertCase& c : cases)
    {
        SCOPED_TRACE(c.probeCase);
        const std::string report = c.report;
        zarn_test::ProcessOptions ignore;
        // The probe reads its answer from standard input; "i" tells the assertion to ignore the
        // failure and carry on.
        ignore.input = "i\n";
        zarn_test::ProcessResult r = zarn_test::RunProcess({zarn_test::ProbePath("probe_rocket"), c.probeCase}, ignore);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(0, r.exitCode);
        // Position 0 means that nothing was printed before the report. Finding the same position
        // from the front and from the back means that it appears just once.
        EXPECT_EQ(0u, r.out.find(report)) << r.out;
        EXPECT_EQ(r.out.find(report), r.out.rfind(report)) << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.continued)) << r.out;

        // Without the "i" on its input the probe must not go on: it ends by SIGABRT, so it has a
        // signal and no normal exit. The report still has to come out first.
        zarn_test::ProcessResult end = zarn_test::RunProcess({zarn_test::ProbePath("probe_rocket"), c.probeCase});
        EXPECT_FALSE(end.exited);
        EXPECT_EQ(SIGABRT, end.signal);
        EXPECT_EQ(0u, end.out.find(report)) << end.out;
    }
}
