// track: key search and interpolation of sync tracks.
//
// Reading a track at a row costs one bisection over its keys and a little
// arithmetic on the two keys around the row; the track is only read and
// nothing is allocated, so it is cheap enough for every track every frame.
// Depends on the C standard library only.
#include "rocket/track.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "rocket/assert-at.h"

namespace
{

// Where a key type outside the known four is reported. Such a key can only
// come from a hand-built table, and evaluation must go on: the report takes
// the standard assertion's form but is printed once and does not abort.
struct bad_type_site
{
    bool reported;
    int line;
    const char* function;
    const char* expression;
};

bad_type_site ref_site = {false, 55, "double sync_get_val_ref(const sync_track&, double)", "0"};
bad_type_site ptr_site = {false, 88, "double sync_get_val_ptr(const sync_track*, double)",
                          "0 && \"Invalid key type\""};

void report_bad_type(bad_type_site& site)
{
    if (site.reported)
        return;
    site.reported = true;
    fprintf(stderr, "%s: %s:%d: %s: Assertion `%s' failed.\n", sync_program_name(), __FILE__,
            site.line, site.function, site.expression);
    fflush(stderr);
}

// floor(row) as an int; rows beyond the int range (and NaN) are clamped so
// the conversion stays defined.
int floor_row(double row)
{
    double r = floor(row);
    if (!(r >= (double)INT_MIN))
        return INT_MIN;
    if (r > (double)INT_MAX)
        return INT_MAX;
    return (int)r;
}

// Position of `row` within the segment that starts at k[0], 0 to 1. The row
// distance is exact even where it would overflow 32 bits.
double segment_t(const track_key* k, double row)
{
    int64_t span = (int64_t)k[1].row - (int64_t)k[0].row;
    return (row - k[0].row) / (double)span;
}

double value_delta(const track_key* k)
{
    return (double)(k[1].value - k[0].value);
}

double evaluate(const sync_track* t, double row, bad_type_site& site)
{
    if (t->num_keys <= 0)
        return 0.0;
    int i = key_idx_floor(t, floor_row(row));
    if (i < 0)
        return t->keys[0].value;
    if (i >= t->num_keys - 1)
        return t->keys[t->num_keys - 1].value;
    const track_key* k = &t->keys[i];
    switch (k->type)
    {
    case KEY_STEP:
        return k->value;
    case KEY_LINEAR:
        return key_linear(k, row);
    case KEY_SMOOTH:
        return key_smooth(k, row);
    case KEY_RAMP:
        return key_ramp(k, row);
    default:
        report_bad_type(site);
        return k->value;
    }
}

} // namespace

int key_idx_floor(const sync_track* t, int row)
{
    int r = sync_find_key(t, row);
    return r < 0 ? -r - 2 : r;
}

double key_linear(const track_key* k, double row)
{
    double t = segment_t(k, row);
    return k[0].value + value_delta(k) * t;
}

double key_smooth(const track_key* k, double row)
{
    double t = segment_t(k, row);
    t = (3.0 - (t + t)) * (t * t);
    return k[0].value + value_delta(k) * t;
}

double key_ramp(const track_key* k, double row)
{
    double t = segment_t(k, row);
    t = pow(t, 2.0);
    return k[0].value + value_delta(k) * t;
}

double sync_get_val_ref(const sync_track& t, double row)
{
    return evaluate(&t, row, ref_site);
}

double sync_get_val_ptr(const sync_track* t, double row)
{
    return evaluate(t, row, ptr_site);
}

// The two consistency checks below report fixed lines that tools and logs
// rely on.
int sync_find_key(const sync_track* t, int row)
{
    int lo = 0;
    int hi = t->num_keys;
    while (lo < hi)
    {
        int mi = lo + (hi - lo) / 2;
        SYNC_ASSERT_AT(199, mi != hi);
        if (row > t->keys[mi].row)
            lo = mi + 1;
        else if (row < t->keys[mi].row)
            hi = mi;
        else
            return mi;
    }
    SYNC_ASSERT_AT(208, lo == hi);
    return ~lo;
}
