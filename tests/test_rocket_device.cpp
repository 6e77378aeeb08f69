// The sync device: path encoding, track files written and read back, and
// the refusal of damaged files.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "rocket/device.h"
#include "support/fixtures.h"
#include "support/process.h"

using zarn_test::MakeTempDir;
using zarn_test::ReadFileBytes;
using zarn_test::WriteFileBytes;

namespace
{

// Runs each test in a fresh folder: device bases are relative paths.
class DeviceTest : public testing::Test
{
protected:
    // The old working folder is saved before the change, as TearDown needs it to get back. A
    // failed ASSERT here makes gtest skip the test body, so no test writes its relative paths into
    // the wrong folder.
    void SetUp() override
    {
        ASSERT_NE(nullptr, getcwd(previous, sizeof(previous)));
        dir = MakeTempDir();
        ASSERT_EQ(0, chdir(dir.c_str()));
    }
    void TearDown() override
    {
        // Leave the folder before it is removed: a process left inside a deleted folder would get
        // an error from getcwd in the next SetUp.
        ASSERT_EQ(0, chdir(previous));
        zarn_test::RemoveTree(dir);
    }
    char previous[4096];
    std::string dir;
};

// Shifts out the lowest byte first, so the result is the same whatever the byte order of the
// machine: 2 gives 02 00 00 00, and (uint32_t)-1 gives four FF bytes.
std::string LE32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = (char)(v >> (8 * i));
    return s;
}

// Builds the nine bytes of one key: four of row, four of value, one of type. The type is an int
// and not a key_type so that the damage tests can write ones the reader must refuse, such as 4, or
// -1 as the byte FF.
std::string KeyBytes(int row, float value, int type)
{
    uint32_t bits;
    // Copies the float's bit pattern; a cast would convert the number instead and turn 2.5 into 2.
    memcpy(&bits, &value, 4);
    return LE32((uint32_t)row) + LE32(bits) + std::string(1, (char)type);
}

// Gives a device-owned track the keys (the device frees them with free()).
void SetKeys(const sync_track* t, const std::vector<track_key>& keys)
{
    // The track comes in as const, but its keys must be replaced in place so that the device later
    // saves and frees the new array.
    sync_track* mut = const_cast<sync_track*>(t);
    free(mut->keys);
    // The extra byte keeps the size above zero for an empty list, since malloc(0) may return null.
    // The copy below is skipped in that case, as data() of an empty vector may be null too.
    mut->keys = (track_key*)malloc(keys.size() * sizeof(track_key) + 1);
    if (!keys.empty())
        memcpy(mut->keys, keys.data(), keys.size() * sizeof(track_key));
    mut->num_keys = (int)keys.size();
}

// The ASSERTs leave only this helper, not the calling test, but they do keep the loop from reading
// through a null track or past a shorter key array.
void ExpectKeys(const std::vector<track_key>& expected, const sync_track* t)
{
    ASSERT_NE(nullptr, t);
    ASSERT_EQ((int)expected.size(), t->num_keys);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].row, t->keys[i].row) << i;
        // Compares bits, not numbers, so a value that was rounded on the way or came back as 0
        // instead of -0 counts as a difference.
        EXPECT_EQ(0, memcmp(&expected[i].value, &t->keys[i].value, 4)) << i;
        EXPECT_EQ(expected[i].type, t->keys[i].type) << i;
    }
}

// One key for each way of breaking the round trip: a negative row, a row too large for 16 bits, a
// very small and a very large float, and all four key types.
const std::vector<track_key> sampleKeys = {
    {-3, -0.5f, KEY_RAMP}, {0, 1.0f, KEY_STEP}, {8, 2.5f, KEY_LINEAR}, {9, 1e-30f, KEY_SMOOTH}, {70000, 3e38f, KEY_STEP}};

} // namespace

TEST(PathEncode, CharactersAndEscapes)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A byte outside the allowed set becomes '-' and two upper-case hex digits, so ':' (0x3A)
    // turns into "-3A". The '-' is escaped itself, as "-2D"; otherwise the names "a b" and "a-20b"
    // would share one file. The 0xE9 case shows that a char that may be negative still gives just
    // two digits.
    const Case cases[] = {
        {"camera:x", "camera-3Ax"}, {"a b", "a-20b"}, {"\xE9", "-E9"}, {"dir/name.v_1", "dir/name.v_1"},
        {"", ""},                   {"\x7F\x01-", "-7F-01-2D"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.out, path_encode(c.in)) << c.in;
    EXPECT_FALSE(valid_path_char((char)0xE9));
    EXPECT_FALSE(valid_path_char('-'));
    EXPECT_TRUE(valid_path_char('Z'));
}

TEST(PathEncode, CutsAt259WithoutSkipping)
{
    EXPECT_EQ(std::string(259, 'a'), path_encode(std::string(300, 'a').c_str()));
    std::string spaces;
    // An escape takes three characters, so 86 of them fill 258 of the 259 places. The 87th does
    // not fit, and the path ends before it instead of in the middle of an escape.
    for (int i = 0; i < 86; ++i)
        spaces += "-20";
    EXPECT_EQ(spaces, path_encode(std::string(100, ' ').c_str()));
    // After 257 letters two places are left, too few for the escaped space. The 'c' behind it
    // would fit, but the cut ends the path there, so no character goes missing from the middle.
    EXPECT_EQ(std::string(257, 'b'), path_encode((std::string(257, 'b') + " c").c_str()));
    // With one letter less the escape ends exactly at 259 and only the 'c' is lost.
    EXPECT_EQ(std::string(256, 'b') + "-20", path_encode((std::string(256, 'b') + " c").c_str()));
}

TEST(TrackPath, BaseNameAndCut)
{
    EXPECT_STREQ("sync_camera-3Ax.track", sync_track_path("sync", "camera:x"));
    EXPECT_STREQ("out/sync_camera-3Ax.track", sync_track_path("out/sync", "camera:x"));
    std::string longBase(250, 's');
    // 250 characters of base and 5 of "_abcd" leave four places of the 259, so ".track" is cut to
    // ".tra".
    EXPECT_EQ(longBase + "_abcd.tra", sync_track_path(longBase.c_str(), "abcd"));
    EXPECT_EQ(std::string(259, 's'), sync_track_path(std::string(400, 's').c_str(), "x"));
}

TEST(Device, RefusesMissingOrAbsoluteBaseAndEncodesTheBase)
{
    EXPECT_EQ(nullptr, sync_create_device(nullptr));
    EXPECT_EQ(nullptr, sync_create_device("/abs"));
    sync_device* d = sync_create_device("my track");
    ASSERT_NE(nullptr, d);
    // The base is encoded once, when the device is made, by the same rule as track names: the
    // space becomes "-20".
    EXPECT_STREQ("my-20track", d->base);
    EXPECT_EQ(0u, d->num_tracks);
    sync_destroy_device(d);
    sync_destroy_device(nullptr);
}

TEST_F(DeviceTest, MissingFileGivesAnEmptyTrackAndSameNameSameTrack)
{
    sync_device* d = sync_create_device("sync");
    const sync_track* a = sync_get_track(d, "camera:x");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0, a->num_keys);
    EXPECT_STREQ("camera:x", a->name);
    const sync_track* b = sync_get_track(d, "other");
    // Asking again must return the same pointer, because callers keep it; the count below shows
    // that the repeated requests added no track.
    EXPECT_EQ(a, sync_get_track(d, "camera:x"));
    EXPECT_EQ(b, sync_get_track(d, "other"));
    EXPECT_EQ(2u, d->num_tracks);
    // find_track gives the position in order of creation, so the second track is 1, and a negative
    // number means not found.
    EXPECT_EQ(1, find_track(d, "other"));
    EXPECT_EQ(-1, find_track(d, "nope"));
    sync_destroy_device(d);
}

TEST_F(DeviceTest, TwoKeysMakeATwentyTwoByteFile)
{
    sync_device* d = sync_create_device("sync");
    SetKeys(sync_get_track(d, "cam:x"), {{0, 1.0f, KEY_STEP}, {8, 2.5f, KEY_LINEAR}});
    ASSERT_EQ(0, sync_save_tracks(d));
    std::string bytes = ReadFileBytes("sync_cam-3Ax.track");
    // The types are written as plain 0 and 1, which pins the numbers in the file and not just the
    // enum names. The size is 4 bytes of count and 2 keys of 9, so 22.
    EXPECT_EQ(LE32(2) + KeyBytes(0, 1.0f, 0) + KeyBytes(8, 2.5f, 1), bytes);
    EXPECT_EQ(22u, bytes.size());
    sync_destroy_device(d);
}

// The file is bytes, not text: a row of 10 is a line feed, 13 a carriage
// return, 26 the Ctrl-Z that ends text on Windows, and the value's bytes are
// those too. Every system writes and reads exactly these bytes.
TEST_F(DeviceTest, KeysWhoseBytesLookLikeTextAreWrittenAndReadAsBytes)
{
    // Stored lowest byte first, these bits are 1A 0A 0D 1A. Negating the float flips only the top
    // bit, so the last key's value ends in 9A and keeps the other three bytes.
    uint32_t bits = 0x1A0D0A1Au;
    float awkward;
    memcpy(&awkward, &bits, 4);
    const std::vector<track_key> keys = {{10, awkward, KEY_LINEAR}, {13, 1.0f, KEY_STEP}, {26, -awkward, KEY_RAMP}};
    sync_device* d = sync_create_device("sync");
    SetKeys(sync_get_track(d, "text"), keys);
    ASSERT_EQ(0, sync_save_tracks(d));
    sync_destroy_device(d);
    std::string expected = LE32(3) + KeyBytes(10, awkward, KEY_LINEAR) + KeyBytes(13, 1.0f, KEY_STEP) +
                           KeyBytes(26, -awkward, KEY_RAMP);
    EXPECT_EQ(expected, ReadFileBytes("sync_text.track"));
    sync_device* back = sync_create_device("sync");
    ExpectKeys(keys, sync_get_track(back, "text"));
    sync_destroy_device(back);
}

TEST_F(DeviceTest, SavedTracksReadBackIdentical)
{
    // Neither "out" nor "out/deep" exists in the fresh folder, so the save has to create both.
    sync_device* d = sync_create_device("out/deep/sync");
    SetKeys(sync_get_track(d, "camera:x"), sampleKeys);
    SetKeys(sync_get_track(d, "empty"), {});
    SetKeys(sync_get_track(d, "\xE9t\xE9 fin"), {{5, 42.0f, KEY_LINEAR}});
    ASSERT_EQ(0, sync_save_tracks(d));
    sync_destroy_device(d);

    struct stat st;
    ASSERT_EQ(0, stat("out/deep", &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A track without keys still gets a file, holding only the four-byte count of zero.
    EXPECT_EQ(4u, ReadFileBytes("out/deep/sync_empty.track").size());

    // A second device starts with no tracks, so these keys can come only from the files.
    sync_device* back = sync_create_device("out/deep/sync");
    ExpectKeys(sampleKeys, sync_get_track(back, "camera:x"));
    ExpectKeys({}, sync_get_track(back, "empty"));
    ExpectKeys({{5, 42.0f, KEY_LINEAR}}, sync_get_track(back, "\xE9t\xE9 fin"));
    sync_destroy_device(back);
}

namespace
{

// Reads tracks from memory, counting the calls, to show the callbacks are used.
struct MemoryFiles
{
    // The one path that opens; MemOpen treats any other as a missing file.
    std::string path;
    std::string bytes;
    size_t pos = 0;
    int opens = 0;
    int closes = 0;
};
// The open callback is given no context of its own, so it finds the files here. This must be set
// before a device using the callbacks reads a track; read and close then work through the handle.
MemoryFiles* memory = nullptr;

void* MemOpen(const char* path, const char* mode)
{
    EXPECT_STREQ("rb", mode);
    if (memory->path != path)
        return nullptr;
    memory->opens++;
    memory->pos = 0;
    return memory;
}

// Follows fread in counting whole items: with 10 bytes left and a size of 4 it copies 8 bytes and
// returns 2. The size must not be zero, as it is divided by.
size_t MemRead(void* dst, size_t size, size_t count, void* handle)
{
    MemoryFiles* m = (MemoryFiles*)handle;
    size_t items = std::min(count, (m->bytes.size() - m->pos) / size);
    memcpy(dst, m->bytes.data() + m->pos, items * size);
    m->pos += items * size;
    return items;
}

int MemClose(void* handle)
{
    ((MemoryFiles*)handle)->closes++;
    return 0;
}

} // namespace

TEST_F(DeviceTest, CustomCallbacksReadWhatTheDeviceWrote)
{
    sync_device* d = sync_create_device("sync");
    SetKeys(sync_get_track(d, "a:b"), sampleKeys);
    ASSERT_EQ(0, sync_save_tracks(d));
    sync_destroy_device(d);

    MemoryFiles files;
    files.path = "sync_a-3Ab.track";
    files.bytes = ReadFileBytes(files.path);
    ASSERT_EQ(4u + 9u * sampleKeys.size(), files.bytes.size());
    // With the file gone from the disk, the keys can arrive only through the callbacks.
    ASSERT_EQ(0, unlink(files.path.c_str()));
    memory = &files;
    sync_io_cb cb = {MemOpen, MemRead, MemClose};
    sync_device* back = sync_create_device("sync");
    // Set before the first sync_get_track, because that call is what reads the file.
    sync_set_io_cb(back, &cb);
    ExpectKeys(sampleKeys, sync_get_track(back, "a:b"));
    sync_get_track(back, "a:b");
    EXPECT_EQ(1, files.opens);   // read once, however often it is asked for
    EXPECT_EQ(1, files.closes);
    ExpectKeys({}, sync_get_track(back, "absent"));
    sync_destroy_device(back);
    // The struct is local to this test, so the global must not go on pointing at it.
    memory = nullptr;
}

TEST_F(DeviceTest, DamagedFilesAreRefusedWithTheirReasonAndLeaveTheTrackEmpty)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* why;
    };
    const std::string twoKeys = LE32(2) + KeyBytes(1, 1.0f, 0) + KeyBytes(2, 2.0f, 1);
    // The reasons name keys from 0, so a count of 3 with two keys present fails at key 2. The huge
    // count claims over two billion keys but has bytes for one; it must fail for the missing key
    // 1, not for lack of memory. Rows have to rise strictly, so both 5 after 5 and 7 after 9 are
    // refused.
    const Case cases[] = {
        {"empty file", "", "the file ends inside the key count"},
        {"short count", std::string("\x02\x00", 2), "the file ends inside the key count"},
        {"negative count", LE32((uint32_t)-1) + KeyBytes(1, 1.0f, 0), "the key count -1 is negative"},
        {"keys cut short", twoKeys.substr(0, twoKeys.size() - 1), "the file ends inside key 1"},
        {"count beyond the keys", LE32(3) + KeyBytes(1, 1.0f, 0) + KeyBytes(2, 2.0f, 1), "the file ends inside key 2"},
        {"huge count, few bytes", LE32(0x7FFFFFFF) + KeyBytes(1, 1.0f, 0), "the file ends inside key 1"},
        {"type above 3", LE32(2) + KeyBytes(1, 1.0f, 4) + KeyBytes(2, 2.0f, 1), "key 0 has type 4, not 0 to 3"},
        {"negative type", LE32(2) + KeyBytes(1, 1.0f, 0) + KeyBytes(2, 2.0f, -1), "key 1 has type -1, not 0 to 3"},
        {"rows repeat", LE32(2) + KeyBytes(5, 1.0f, 0) + KeyBytes(5, 2.0f, 1), "key 1 at row 5 does not follow row 5"},
        {"rows fall", LE32(3) + KeyBytes(5, 1.0f, 0) + KeyBytes(9, 2.0f, 1) + KeyBytes(7, 2.0f, 1),
         "key 2 at row 7 does not follow row 9"},
    };
    for (const Case& c : cases)
    {
        WriteFileBytes("sync_t.track", c.bytes);
        sync_device* d = sync_create_device("sync");
        // The track is created directly, not through sync_get_track, so that the test sees the
        // reader's own return value.
        ASSERT_EQ(0, create_track(d, "t"));
        EXPECT_EQ(-1, read_track_data(d, d->tracks[0])) << c.what;
        EXPECT_EQ(0, d->tracks[0]->num_keys) << c.what;
        EXPECT_EQ(nullptr, d->tracks[0]->keys) << c.what;
        // The same file is read again through read_track_file, which also fills in the reason.
        char why[128] = "";
        EXPECT_EQ(-1, read_track_file(d, d->tracks[0], why, sizeof(why))) << c.what;
        EXPECT_STREQ(c.why, why) << c.what;
        EXPECT_EQ(0, d->tracks[0]->num_keys) << c.what;
        sync_destroy_device(d);
    }

    // A folder in the file's place is refused with the system's reason; a
    // missing file is no fault at all.
    ASSERT_EQ(0, unlink("sync_t.track"));
    sync_device* d = sync_create_device("sync");
    ASSERT_EQ(0, create_track(d, "t"));
    char why[128] = "";
    // read_track_file tells three results apart: 0 for read, 1 for no such file, -1 for refused.
    // read_track_data returns -1 for the missing file as well.
    EXPECT_EQ(1, read_track_file(d, d->tracks[0], why, sizeof(why)));
    EXPECT_EQ(-1, read_track_data(d, d->tracks[0]));
    ASSERT_TRUE(std::filesystem::create_directory("sync_t.track"));
    EXPECT_EQ(-1, read_track_file(d, d->tracks[0], why, sizeof(why)));
    // The system's own words for it (Linux fails the read, Windows the open).
    EXPECT_NE(nullptr, strstr(why, strerror(EISDIR))) << why;
    sync_destroy_device(d);

    // The good file, the zero-count file, and extra trailing bytes still read.
    ASSERT_EQ(0, rmdir("sync_t.track"));
    const Case good[] = {{"two keys", twoKeys, ""}, {"no keys", LE32(0), ""}, {"trailing", twoKeys + "xyz", ""}};
    for (const Case& c : good)
    {
        WriteFileBytes("sync_t.track", c.bytes);
        sync_device* d = sync_create_device("sync");
        ASSERT_EQ(0, create_track(d, "t"));
        EXPECT_EQ(0, read_track_data(d, d->tracks[0])) << c.what;
        // Reads into a track that already has its keys, and passes no buffer for the reason, which
        // the caller may leave out.
        EXPECT_EQ(0, read_track_file(d, d->tracks[0], nullptr, 0)) << c.what;
        sync_destroy_device(d);
    }
}

TEST_F(DeviceTest, ManyKeysReadBackAcrossArrayGrowth)
{
    std::vector<track_key> keys;
    // Rows go up by two to stay strictly rising, quarters are exact in a float, and the types
    // cycle through all four.
    for (int i = 0; i < 5000; ++i)
        keys.push_back({i * 2, (float)i * 0.25f, (key_type)(i % 4)});
    sync_device* d = sync_create_device("sync");
    SetKeys(sync_get_track(d, "big"), keys);
    ASSERT_EQ(0, sync_save_tracks(d));
    sync_destroy_device(d);
    sync_device* back = sync_create_device("sync");
    ExpectKeys(keys, sync_get_track(back, "big"));
    sync_destroy_device(back);
}

TEST_F(DeviceTest, SavingFailsWhereAFolderCannotBeMadeOrWritten)
{
    // An ordinary file where the base needs a folder: nothing can be created beneath it, so the
    // save must fail.
    WriteFileBytes("plain", "x");
    sync_device* d = sync_create_device("plain/sync");
    SetKeys(sync_get_track(d, "a"), {{1, 1.0f, KEY_STEP}});
    EXPECT_EQ(-1, sync_save_tracks(d));
    sync_destroy_device(d);
    EXPECT_EQ(-1, create_leading_dirs("plain/x/y.track"));
    EXPECT_EQ(0, create_leading_dirs("a/b/c/file.track"));
    struct stat st;
    EXPECT_EQ(0, stat("a/b/c", &st));
    EXPECT_NE(0, stat("a/b/c/file.track", &st));   // the file itself is never made

    // The first failure stops the save: later tracks are not written.
    sync_device* two = sync_create_device("sync");
    SetKeys(sync_get_track(two, "x/y"), {{1, 1.0f, KEY_STEP}});
    SetKeys(sync_get_track(two, "z"), {{1, 1.0f, KEY_STEP}});
    // The '/' in a track name is kept, so "x/y" is saved as sync_x/y.track. This file takes the
    // place of the folder sync_x and makes the first of the two tracks fail.
    WriteFileBytes("sync_x", "in the way");
    EXPECT_EQ(-1, sync_save_tracks(two));
    EXPECT_NE(0, stat("sync_z.track", &st));
    sync_destroy_device(two);
}

TEST(Device, AFullDiskIsAFailedSave)
{
    // This track belongs to no device, so its keys may live in a vector; nothing here frees them.
    sync_track t = {"t", nullptr, 0};
    std::vector<track_key> keys(2000, track_key{0, 0.0f, KEY_STEP});
    for (int i = 0; i < 2000; ++i)
        keys[i].row = i;
    t.keys = keys.data();
    t.num_keys = 2000;
    // /dev/full opens normally and then fails writes for lack of space, so save_track has to
    // notice errors after the open, including those that buffering delays until the flush or
    // close.
    EXPECT_EQ(-1, save_track(&t, "/dev/full"));
}

TEST(DeviceDeathTest, DuplicateTrackIsAProgrammingError)
{
    // The block runs in a child process, whose error output must match this pattern. The pattern
    // contains the position and signature of the assert, so moving it within rocket/device.cpp
    // means changing the text here, and a build with asserts turned off cannot pass.
    EXPECT_DEATH(
        {
            sync_device* d = sync_create_device("sync");
            create_track(d, "dup");
            create_track(d, "dup");
        },
        "rocket/device.cpp:574: int create_track\\(sync_device\\*, const char\\*\\): "
        "Assertion `find_track\\(d, name\\) < 0' failed");
}
