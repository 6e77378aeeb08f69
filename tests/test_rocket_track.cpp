// Sync-track keys: the search for the governing key and the four
// interpolations, evaluated through both entry points.
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "rocket/track.h"

namespace
{

// Owns the keys and a sync_track that points into them. A copy would get a new vector while its
// sync_track still pointed at the old one, so pass it by reference; returning it straight from an
// expression, as TwoKeys does, makes no copy.
struct Track
{
    std::vector<track_key> keys;
    sync_track track;
    explicit Track(std::vector<track_key> k) : keys(std::move(k))
    {
        track.name = "test";
        // Taken from the member, not from the parameter, which has been moved from. The vector
        // must not grow afterwards, or this pointer would dangle.
        track.keys = keys.data();
        track.num_keys = (int)keys.size();
    }
};

// Both entry points must agree on every row.
double Value(const Track& t, double row)
{
    // Evaluates through both functions so that each value test covers the two at once. NaN never
    // equals itself, so a pair of NaNs is accepted separately.
    double byRef = sync_get_val_ref(t.track, row);
    double byPtr = sync_get_val_ptr(&t.track, row);
    EXPECT_TRUE(byRef == byPtr || (std::isnan(byRef) && std::isnan(byPtr))) << "row " << row;
    return byRef;
}

// Values run from 0 to 1 over rows 10 to 20, so a result inside the segment is the shaped fraction
// itself. The second key's type plays no part.
Track TwoKeys(key_type first)
{
    return Track({{10, 0.0f, first}, {20, 1.0f, KEY_STEP}});
}

} // namespace

TEST(TrackSearch, FindKeyAndFloorOnRowsZeroFourEight)
{
    Track t({{0, 0.0f, KEY_STEP}, {4, 1.0f, KEY_STEP}, {8, 2.0f, KEY_STEP}});
    struct Case
    {
        int row;
        int find;
        int floor;
    };
    // A hit returns the key's index, a miss the bitwise complement of the place where the row
    // would be inserted. Row 5 belongs at index 2, and ~2 is -3. The floor is the last key at or
    // before the row: 1 for row 5, and -1 when the row lies before the first key.
    const Case cases[] = {{4, 1, 1}, {5, -3, 1}, {-1, -1, -1}, {9, -4, 2}, {0, 0, 0}, {8, 2, 2}, {3, -2, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.find, sync_find_key(&t.track, c.row)) << "row " << c.row;
        EXPECT_EQ(c.floor, key_idx_floor(&t.track, c.row)) << "row " << c.row;
    }
    Track empty({});
    // With no keys the insertion place is 0, and ~0 is -1, the same as for a row before the first
    // key.
    EXPECT_EQ(-1, sync_find_key(&empty.track, 7));
    EXPECT_EQ(-1, key_idx_floor(&empty.track, 7));
}

TEST(TrackSearch, LargeTrackFindsEveryKeyAndGap)
{
    std::vector<track_key> keys;
    // Keys sit three rows apart from -1500 to 1500, leaving two empty rows after each one to probe
    // for misses.
    for (int i = 0; i < 1001; ++i)
        keys.push_back({i * 3 - 1500, (float)i, KEY_LINEAR});
    Track t(keys);
    for (int i = 0; i < 1001; ++i)
    {
        int row = i * 3 - 1500;
        ASSERT_EQ(i, sync_find_key(&t.track, row));
        // After the last key this is ~1001, an insertion place one past the end.
        ASSERT_EQ(~(i + 1), sync_find_key(&t.track, row + 1));
        ASSERT_EQ(i, key_idx_floor(&t.track, row + 2));
    }
}

TEST(TrackValue, EmptyAndSingleKeyTracks)
{
    Track empty({});
    Track one({{50, 3.5f, KEY_RAMP}});
    // Rows on both sides of the single key and on it: one key means a constant, whatever its type.
    for (double row : {-1000.0, -0.5, 0.0, 49.9, 50.0, 50.5, 1e6})
    {
        EXPECT_EQ(0.0, Value(empty, row));
        EXPECT_EQ(3.5, Value(one, row));
    }
}

TEST(TrackValue, InterpolationTypes)
{
    struct Case
    {
        key_type type;
        double row;
        double expected;
    };
    // At row 12.5 the fraction t is 0.25: ramp gives t*t = 0.0625, smooth gives t*t*(3 - 2t) =
    // 0.0625 * 2.5 = 0.15625. These are exact in binary, which allows EXPECT_EQ. Rows 5 and 1000
    // lie outside the keys and take the nearest end value.
    const Case cases[] = {
        {KEY_LINEAR, 5.0, 0.0},     {KEY_LINEAR, 10.0, 0.0},   {KEY_LINEAR, 15.0, 0.5},
        {KEY_LINEAR, 20.0, 1.0},    {KEY_LINEAR, 1000.0, 1.0}, {KEY_SMOOTH, 15.0, 0.5},
        {KEY_SMOOTH, 12.5, 0.15625}, {KEY_RAMP, 15.0, 0.25},   {KEY_RAMP, 12.5, 0.0625},
        {KEY_STEP, 10.0, 0.0},      {KEY_STEP, 15.0, 0.0},     {KEY_STEP, 19.999, 0.0},
        {KEY_STEP, 20.0, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Value(TwoKeys(c.type), c.row)) << "type " << c.type << " row " << c.row;
    // Not exactly representable: compare with the formula's own rounding.
    EXPECT_DOUBLE_EQ(0.95, Value(TwoKeys(KEY_LINEAR), 19.5));
    EXPECT_DOUBLE_EQ(0.9999, Value(TwoKeys(KEY_LINEAR), 19.999));
}

TEST(TrackValue, ArithmeticFollowsFloatDifferenceAndDoubleRest)
{
    // The value difference is formed in single precision: 1e8f + 5 rounds
    // back to 1e8f, so the float difference of these keys is 8, not 5.
    Track t({{0, 1e8f, KEY_LINEAR}, {4, 1e8f + 8.0f, KEY_STEP}});
    // One quarter of the float difference 8 is 2; a difference of 5 would give 1.25.
    EXPECT_EQ(1e8 + 2.0, Value(t, 1.0));
    // Values come back widened, never rounded.
    Track v({{0, 0.1f, KEY_STEP}});
    EXPECT_EQ((double)0.1f, Value(v, 3.0));
}

TEST(TrackValue, SegmentShapeComesFromItsStartingKey)
{
    Track t({{0, 0.0f, KEY_LINEAR}, {10, 10.0f, KEY_STEP}, {20, 0.0f, KEY_RAMP}, {30, 40.0f, KEY_SMOOTH}});
    EXPECT_EQ(5.0, Value(t, 5.0));      // linear, though the key after is a step
    EXPECT_EQ(10.0, Value(t, 15.0));    // step
    EXPECT_EQ(10.0, Value(t, 25.0));    // ramp: 0 + 40 * 0.25
    EXPECT_EQ(40.0, Value(t, 31.0));    // after the last key, its type unused
}

TEST(TrackValue, RowsBeforeTheFirstKeyAndNegativeRows)
{
    // Row -0.5 lies a quarter of the way from -1 to 1, so the result is 7 + 2 * 0.25 = 7.5.
    Track t({{-1, 7.0f, KEY_LINEAR}, {1, 9.0f, KEY_STEP}});
    EXPECT_EQ(7.0, Value(t, -5.0));
    // -0.5 is searched as row -1 and interpolated at -0.5.
    EXPECT_EQ(7.5, Value(t, -0.5));
    Track later({{10, 2.0f, KEY_LINEAR}, {20, 4.0f, KEY_STEP}});
    EXPECT_EQ(2.0, Value(later, -0.5));
    EXPECT_EQ(2.0, Value(later, 9.999));
}

TEST(TrackValue, ExtremeRowsStayDefined)
{
    Track t({{-2000000000, 0.0f, KEY_LINEAR}, {2000000000, 4.0f, KEY_STEP}});
    // The 4e9 row span does not fit 32 bits and must still interpolate.
    EXPECT_EQ(2.0, Value(t, 0.0));
    // These rows do not fit an int, and converting such a double directly is undefined, so they
    // must be handled before the key search. They take the end values, and NaN takes the first
    // key's.
    EXPECT_EQ(0.0, Value(t, -1e300));
    EXPECT_EQ(4.0, Value(t, 1e300));
    EXPECT_EQ(0.0, Value(t, NAN));
}

TEST(TrackValue, UnknownKeyTypeReportsOncePerEntryPointAndKeepsTheKeyValue)
{
    // Type 7 lies outside the enum, and all four rows below fall in the segment it starts. The
    // result stays at 3 with no blending towards 5.
    std::vector<track_key> keys = {{0, 3.0f, (key_type)7}, {10, 5.0f, KEY_STEP}};
    sync_track t = {"bad", keys.data(), 2};

    // Each function is called twice under one capture, so a repeated report would show up. No
    // other test in this program may evaluate an unknown type first, or the single report would
    // already be used up.
    testing::internal::CaptureStderr();
    double a = sync_get_val_ref(t, 4.0);
    double b = sync_get_val_ref(t, 5.0);
    double c = sync_get_val_ptr(&t, 6.0);
    double d = sync_get_val_ptr(&t, 7.0);
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(3.0, a);
    EXPECT_EQ(3.0, b);
    EXPECT_EQ(3.0, c);
    EXPECT_EQ(3.0, d);
    // The expected text includes the position of each check in rocket/track.cpp, so moving those
    // statements means updating both strings.
    const std::string refReport = "rocket/track.cpp:55: double sync_get_val_ref(const sync_track&, double): "
                                  "Assertion `0' failed.\n";
    const std::string ptrReport = "rocket/track.cpp:88: double sync_get_val_ptr(const sync_track*, double): "
                                  "Assertion `0 && \"Invalid key type\"' failed.\n";
    EXPECT_NE(std::string::npos, err.find(refReport)) << err;
    EXPECT_NE(std::string::npos, err.find(ptrReport)) << err;
    // One report per site, then silence.
    EXPECT_EQ(err.find(refReport), err.rfind(refReport)) << err;
    EXPECT_EQ(err.find(ptrReport), err.rfind(ptrReport)) << err;
    // The message opens with the program's name, so renaming the test binary breaks this check.
    EXPECT_EQ(0u, err.find("test_rocket_track: ")) << err;
}
