// random15: the 0..32767 draw the random helpers are written for.
//
// The range of the process-wide generator depends on the C library (RAND_MAX
// is 32767 on some, 2^31 - 1 on glibc), so each draw is scaled onto 15 bits
// and the helpers see the same range everywhere. Depends on nothing.
#pragma once

namespace zarn
{

// A draw in 0..randMax scaled onto 0..32767 by its top bits; when randMax + 1
// is a power of two this is a plain right shift.
int ScaleDrawTo15Bits(long long draw, long long randMax);

} // namespace zarn
