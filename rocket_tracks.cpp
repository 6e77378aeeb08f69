// rocket_tracks: key tables of the card's sixteen sync tracks.
//
// Each key is row, value, and the interpolation of the segment that starts
// at it. Depends on rocket/track.
#include "rocket_tracks.h"

// Stores the animation as data: a key array per track, wrapped by a sync_track that gives its
// name, its keys and their count. Keys must stay in ascending row order, since a reader looks up
// the segment around a row. At 140 beats a minute and four rows a beat there are about 9.33 rows a
// second, so row 96 falls near 10.3 s and row 288 near 30.9 s. Tracks share rows and should be
// retimed together: presentVisible becomes 1 at 288, and every scroll and greet track drops to 0
// at 664.
static track_key faceX_keys[] = {
    {96, 0.0f, KEY_STEP}, {104, 20.0f, KEY_STEP}, {112, -20.0f, KEY_STEP}, {120, 20.0f, KEY_STEP},
    {128, -20.0f, KEY_STEP}, {136, 20.0f, KEY_STEP}, {144, -20.0f, KEY_STEP}, {152, 10.0f, KEY_STEP},
    {156, -10.0f, KEY_STEP}, {160, 10.0f, KEY_STEP}, {164, -10.0f, KEY_STEP}, {168, 10.0f, KEY_STEP},
    {172, -10.0f, KEY_STEP}, {176, 10.0f, KEY_STEP}, {180, -10.0f, KEY_STEP}, {184, 10.0f, KEY_STEP},
    {188, -10.0f, KEY_STEP}, {192, 10.0f, KEY_STEP}, {196, -10.0f, KEY_STEP}, {200, 10.0f, KEY_STEP},
    {204, -10.0f, KEY_STEP}, {208, 10.0f, KEY_STEP}, {212, -10.0f, KEY_STEP}, {220, 10.0f, KEY_STEP},
    {224, -10.0f, KEY_STEP}, {228, 10.0f, KEY_STEP}, {232, -10.0f, KEY_STEP}, {236, 10.0f, KEY_STEP},
    {240, 10.0f, KEY_STEP}, {244, 10.0f, KEY_STEP}, {248, 10.0f, KEY_STEP}, {252, 10.0f, KEY_STEP},
    {256, 10.0f, KEY_STEP}, {260, 10.0f, KEY_STEP}, {264, -10.0f, KEY_STEP}, {268, 10.0f, KEY_STEP},
    {272, -10.0f, KEY_STEP}, {276, 10.0f, KEY_STEP}, {280, -10.0f, KEY_STEP},
};
// The 39 must match the entries in faceX_keys: a larger count reads past the array, a smaller one
// drops the last keys. The extern declaration in rocket_tracks.h gives this const external
// linkage; without that include C++ would make it internal to this source.
const sync_track faceX = {"faceX", faceX_keys, 39};

// From 220 to 236 this flips every four rows with the sign opposite to faceX; from 240 to 260 it
// goes on flipping while faceX repeats 10.
static track_key faceY_keys[] = {
    {120, -1.300003f, KEY_STEP}, {216, 10.0f, KEY_STEP}, {220, -10.0f, KEY_STEP}, {224, 10.0f, KEY_STEP},
    {228, -10.0f, KEY_STEP}, {232, 10.0f, KEY_STEP}, {236, -10.0f, KEY_STEP}, {240, 10.0f, KEY_STEP},
    {244, -10.0f, KEY_STEP}, {248, 10.0f, KEY_STEP}, {252, -10.0f, KEY_STEP}, {256, 10.0f, KEY_STEP},
    {260, -10.0f, KEY_STEP}, {264, 10.0f, KEY_STEP}, {268, -10.0f, KEY_STEP}, {272, 10.0f, KEY_STEP},
    {276, -10.0f, KEY_STEP},
};
const sync_track faceY = {"faceY", faceY_keys, 17};

// Row 48 lies halfway from 30 to 2 and gives 16. From 288 a 16-row pattern climbs from 2 to 2.5 in
// eight rows, holds for eight and snaps back; from 352 each 24-row round climbs on to 5 before its
// hold.
static track_key faceScale_keys[] = {
    {0, 30.0f, KEY_LINEAR}, {96, 2.0f, KEY_LINEAR}, {104, 2.100001f, KEY_LINEAR}, {120, 1.8f, KEY_STEP},
    {288, 2.0f, KEY_LINEAR}, {296, 2.5f, KEY_STEP}, {304, 2.0f, KEY_LINEAR}, {312, 2.5f, KEY_STEP},
    {320, 2.0f, KEY_LINEAR}, {328, 2.5f, KEY_STEP}, {336, 2.0f, KEY_LINEAR}, {344, 2.5f, KEY_STEP},
    {352, 2.0f, KEY_LINEAR}, {360, 2.5f, KEY_LINEAR}, {368, 5.0f, KEY_STEP}, {376, 2.0f, KEY_LINEAR},
    {384, 2.5f, KEY_LINEAR}, {392, 5.0f, KEY_STEP}, {400, 2.0f, KEY_LINEAR}, {408, 2.5f, KEY_LINEAR},
    {416, 5.0f, KEY_STEP}, {424, 2.0f, KEY_LINEAR}, {432, 2.5f, KEY_LINEAR}, {440, 5.0f, KEY_LINEAR},
    {528, 2.0f, KEY_STEP}, {640, 42.3f, KEY_STEP},
};
const sync_track faceScale = {"faceScale", faceScale_keys, 26};

// A single key makes the track constant, the same value at every row.
static track_key faceRotation_keys[] = {
    {0, 4.300002f, KEY_STEP},
};
const sync_track faceRotation = {"faceRotation", faceRotation_keys, 1};

static track_key faceZeta_keys[] = {
    {0, -19.0f, KEY_STEP},
};
const sync_track faceZeta = {"faceZeta", faceZeta_keys, 1};

// KEY_RAMP eases in by the square of the fraction: row 336, halfway from 328 to 344, gives 10 - 17
// * 0.25 = 5.75, where KEY_LINEAR would give 1.5.
static track_key presentX_keys[] = {
    {288, 0.0f, KEY_LINEAR}, {296, 5.0f, KEY_LINEAR}, {320, -10.0f, KEY_LINEAR}, {328, 10.0f, KEY_RAMP},
    {344, -7.0f, KEY_LINEAR}, {368, 5.0f, KEY_LINEAR}, {389, 8.0f, KEY_RAMP}, {402, -4.0f, KEY_RAMP},
    {424, 8.0f, KEY_STEP}, {432, 0.0f, KEY_STEP},
};
const sync_track presentX = {"presentX", presentX_keys, 10};

static track_key presentY_keys[] = {
    {0, 0.0f, KEY_STEP}, {1, 0.0f, KEY_STEP}, {304, -10.0f, KEY_LINEAR}, {312, 10.0f, KEY_LINEAR},
    {336, -10.0f, KEY_LINEAR}, {344, 10.0f, KEY_LINEAR}, {360, 6.0f, KEY_LINEAR}, {368, -8.900002f, KEY_LINEAR},
    {400, 7.0f, KEY_LINEAR}, {424, -10.0f, KEY_STEP}, {432, 0.0f, KEY_STEP},
};
const sync_track presentY = {"presentY", presentY_keys, 11};

static track_key presentZ_keys[] = {
    {0, 9.199982f, KEY_STEP}, {1, -6.0f, KEY_STEP}, {288, -3.799999f, KEY_STEP}, {312, -5.0f, KEY_LINEAR},
    {360, -10.4f, KEY_LINEAR}, {384, -7.0f, KEY_LINEAR}, {400, -5.0f, KEY_LINEAR}, {424, -12.0f, KEY_STEP},
    {432, -30.0f, KEY_LINEAR}, {488, 0.0f, KEY_STEP},
};
const sync_track presentZ = {"presentZ", presentZ_keys, 10};

static track_key presentScale_keys[] = {
    {0, 150.0f, KEY_LINEAR}, {288, 100.0f, KEY_RAMP}, {296, 300.0f, KEY_RAMP}, {304, 100.0f, KEY_LINEAR},
    {312, 300.0f, KEY_RAMP}, {320, 100.0f, KEY_LINEAR}, {328, 300.0f, KEY_RAMP}, {336, 100.0f, KEY_LINEAR},
    {344, 300.0f, KEY_LINEAR}, {352, 100.0f, KEY_RAMP}, {360, 300.0f, KEY_LINEAR}, {368, 100.0f, KEY_LINEAR},
    {376, 300.0f, KEY_LINEAR}, {384, 150.0f, KEY_RAMP}, {392, 60.0f, KEY_RAMP}, {408, 400.0f, KEY_LINEAR},
    {424, 40.0f, KEY_STEP},
};
const sync_track presentScale = {"presentScale", presentScale_keys, 17};

static track_key presentVisible_keys[] = {
    {0, 0.0f, KEY_STEP}, {288, 1.0f, KEY_STEP},
};
const sync_track presentVisible = {"presentVisible", presentVisible_keys, 2};

// From 96 to 659 the value falls about 12634 over 563 rows, roughly 22.4 a row or 209 a second.
// KEY_STEP at 659 ends the slide, so the jump at 663 is not interpolated.
static track_key scrollX_keys[] = {
    {0, 640.0f, KEY_STEP}, {96, 644.00006f, KEY_LINEAR}, {659, -11990.0f, KEY_STEP}, {663, -200700.0f, KEY_STEP},
    {664, 0.0f, KEY_STEP}, {792, -11440.0f, KEY_STEP},
};
const sync_track scrollX = {"scrollX", scrollX_keys, 6};

static track_key scrollY_keys[] = {
    {0, 140.0f, KEY_STEP}, {96, 140.0f, KEY_RAMP}, {160, 392.0f, KEY_RAMP}, {264, 32.0f, KEY_RAMP},
    {336, 400.0f, KEY_RAMP}, {400, 32.0f, KEY_RAMP}, {480, 150.0f, KEY_LINEAR}, {600, 400.0f, KEY_RAMP},
    {608, 32.0f, KEY_RAMP}, {616, 500.0f, KEY_RAMP}, {624, 32.0f, KEY_RAMP}, {632, 400.0f, KEY_RAMP},
    {640, 32.0f, KEY_RAMP}, {648, 301.0f, KEY_STEP}, {664, 0.0f, KEY_STEP},
};
const sync_track scrollY = {"scrollY", scrollY_keys, 15};

static track_key scrollSize_keys[] = {
    {0, 36.0f, KEY_LINEAR}, {520, 32.0f, KEY_LINEAR}, {568, 32.0f, KEY_STEP}, {595, 32.0f, KEY_LINEAR},
    {648, 265.0f, KEY_STEP}, {664, 0.0f, KEY_STEP},
};
const sync_track scrollSize = {"scrollSize", scrollSize_keys, 6};

// Slides over the same rows as scrollX but covers 8440, about 15 a row, so it moves more slowly.
static track_key greetX_keys[] = {
    {0, 640.0f, KEY_STEP}, {96, 640.0f, KEY_LINEAR}, {659, -7800.0f, KEY_STEP}, {664, 0.0f, KEY_STEP},
    {792, -11440.0f, KEY_STEP},
};
const sync_track greetX = {"greetX", greetX_keys, 5};

static track_key greetY_keys[] = {
    {0, 100.0f, KEY_STEP}, {96, 32.0f, KEY_RAMP}, {208, 400.0f, KEY_RAMP}, {288, 34.0f, KEY_RAMP},
    {344, 400.0f, KEY_RAMP}, {384, 32.0f, KEY_RAMP}, {432, 400.0f, KEY_RAMP}, {480, 102.0f, KEY_RAMP},
    {536, 400.0f, KEY_LINEAR}, {648, 400.0f, KEY_STEP}, {664, 0.0f, KEY_STEP},
};
const sync_track greetY = {"greetY", greetY_keys, 11};

static track_key greetSize_keys[] = {
    {0, 32.0f, KEY_STEP}, {96, 32.0f, KEY_LINEAR}, {160, 64.0f, KEY_LINEAR}, {232, 32.0f, KEY_LINEAR},
    {280, 28.0f, KEY_LINEAR}, {320, 32.0f, KEY_LINEAR}, {368, 32.0f, KEY_LINEAR}, {416, 32.0f, KEY_LINEAR},
    {464, 30.0f, KEY_LINEAR}, {648, 32.0f, KEY_STEP}, {664, 0.0f, KEY_STEP},
};
const sync_track greetSize = {"greetSize", greetSize_keys, 11};
