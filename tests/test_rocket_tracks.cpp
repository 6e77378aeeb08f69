// The card's sixteen compiled-in tracks: their shape, and the values the
// card's choreography depends on.
#include <gtest/gtest.h>
#include <string>

#include "rocket_tracks.h"

namespace
{

// Pins a track by its key count and its two end keys, enough to notice lost, added or shifted keys
// without repeating the whole table.
struct TrackShape
{
    const sync_track* track;
    const char* name;
    int count;
    track_key first;
    track_key last;
};

const TrackShape shapes[] = {
    {&faceX, "faceX", 39, {96, 0.0f, KEY_STEP}, {280, -10.0f, KEY_STEP}},
    {&faceY, "faceY", 17, {120, -1.300003f, KEY_STEP}, {276, -10.0f, KEY_STEP}},
    {&faceScale, "faceScale", 26, {0, 30.0f, KEY_LINEAR}, {640, 42.3f, KEY_STEP}},
    {&faceRotation, "faceRotation", 1, {0, 4.300002f, KEY_STEP}, {0, 4.300002f, KEY_STEP}},
    {&faceZeta, "faceZeta", 1, {0, -19.0f, KEY_STEP}, {0, -19.0f, KEY_STEP}},
    {&presentX, "presentX", 10, {288, 0.0f, KEY_LINEAR}, {432, 0.0f, KEY_STEP}},
    {&presentY, "presentY", 11, {0, 0.0f, KEY_STEP}, {432, 0.0f, KEY_STEP}},
    {&presentZ, "presentZ", 10, {0, 9.199982f, KEY_STEP}, {488, 0.0f, KEY_STEP}},
    {&presentScale, "presentScale", 17, {0, 150.0f, KEY_LINEAR}, {424, 40.0f, KEY_STEP}},
    {&presentVisible, "presentVisible", 2, {0, 0.0f, KEY_STEP}, {288, 1.0f, KEY_STEP}},
    {&scrollX, "scrollX", 6, {0, 640.0f, KEY_STEP}, {792, -11440.0f, KEY_STEP}},
    {&scrollY, "scrollY", 15, {0, 140.0f, KEY_STEP}, {664, 0.0f, KEY_STEP}},
    {&scrollSize, "scrollSize", 6, {0, 36.0f, KEY_LINEAR}, {664, 0.0f, KEY_STEP}},
    {&greetX, "greetX", 5, {0, 640.0f, KEY_STEP}, {792, -11440.0f, KEY_STEP}},
    {&greetY, "greetY", 11, {0, 100.0f, KEY_STEP}, {664, 0.0f, KEY_STEP}},
    {&greetSize, "greetSize", 11, {0, 32.0f, KEY_STEP}, {664, 0.0f, KEY_STEP}},
};

// Compares values exactly. That works because the expected numbers are float literals, rounded the
// same way as the stored ones. The text in where names the track and the end being checked.
void ExpectKey(const track_key& want, const track_key& got, const std::string& where)
{
    EXPECT_EQ(want.row, got.row) << where;
    EXPECT_EQ(want.value, got.value) << where;
    EXPECT_EQ(want.type, got.type) << where;
}

} // namespace

TEST(CardTracks, NamesCountsOrderAndEnds)
{
    int total = 0;
    for (const TrackShape& s : shapes)
    {
        const sync_track& t = *s.track;
        EXPECT_STREQ(s.name, t.name);
        // Fatal, because the count is used as an index just below. The expected counts are all at
        // least 1, so the first and last key exist once this passes.
        ASSERT_EQ(s.count, t.num_keys) << s.name;
        total += t.num_keys;
        ExpectKey(s.first, t.keys[0], std::string(s.name) + " first key");
        ExpectKey(s.last, t.keys[t.num_keys - 1], std::string(s.name) + " last key");
        for (int i = 0; i < t.num_keys; ++i)
        {
            EXPECT_NE(KEY_SMOOTH, t.keys[i].type) << s.name << " key " << i;
            // Rules out values outside the enum, which the evaluator would report at run time
            // instead of interpolating.
            EXPECT_TRUE(t.keys[i].type >= KEY_STEP && t.keys[i].type <= KEY_RAMP) << s.name << " key " << i;
            if (i > 0)
            {
                // Rows must rise strictly: the key search relies on their order, and two keys on
                // one row would leave a segment of zero length.
                EXPECT_LT(t.keys[i - 1].row, t.keys[i].row) << s.name << " key " << i;
            }
        }
    }
    // The sum of the sixteen counts in the table, so dropping a line from the table fails here
    // even if the remaining ones match.
    EXPECT_EQ(188, total);
}

TEST(CardTracks, ChoreographySamples)
{
    // The value is a double, so a float literal such as 42.3f is widened exactly as the evaluator
    // widens a stored key.
    struct Sample
    {
        const sync_track* track;
        double row;
        double value;
    };
    // The ramp sample works out as 100 + 200 * 0.5 * 0.5 = 150. Rows 287.99 and 288 bracket a
    // step: the old value holds right up to the key. Rows before a track's first key, such as 0
    // and 95.5 for faceX, whose keys start at 96, give that first key's value.
    const Sample samples[] = {
        {&faceScale, 48, 16.0},           // 30 -> 2 over rows 0..96
        {&faceScale, 640, 42.3f},         // the closing jump in size
        {&faceScale, 650, 42.3f},
        {&presentScale, 292, 150.0},      // ramp 100 -> 300, t = 0.5
        {&presentVisible, 287.99, 0.0},
        {&presentVisible, 288, 1.0},
        {&scrollX, 0, 640.0},
        {&greetX, 0, 640.0},
        {&scrollSize, 0, 36.0},
        {&greetSize, 0, 32.0},
        {&faceX, 0, 0.0},
        {&faceX, 95.5, 0.0},
        {&faceY, 0, -1.300003f},
        {&faceY, 119.9, -1.300003f},
        {&faceZeta, 400, -19.0},
        {&scrollX, 96, 644.00006f},
        {&scrollX, 663, -200700.0},
        {&greetX, 661, -7800.0},
        {&scrollX, 792, -11440.0},
        {&greetX, 1000, -11440.0},
    };
    // Exact equality is intended, so a change in the order or precision of the arithmetic shows up
    // here as well as a change in the keys.
    for (const Sample& s : samples)
        EXPECT_EQ(s.value, sync_get_val_ref(*s.track, s.row)) << s.track->name << " row " << s.row;

    // Every text track returns to 0 at row 664.
    for (const sync_track* t : {&scrollX, &scrollY, &scrollSize, &greetX, &greetY, &greetSize})
        EXPECT_EQ(0.0, sync_get_val_ref(*t, 664)) << t->name;

    // The scroll text falls about 22.4 units per row between rows 96 and 659.
    double perRow = sync_get_val_ref(scrollX, 300) - sync_get_val_ref(scrollX, 301);
    // The later row is subtracted from the earlier one, so a falling value gives a positive rate.
    // On a linear segment two neighbouring rows are enough to measure the slope.
    EXPECT_NEAR(22.44, perRow, 0.01);
}
