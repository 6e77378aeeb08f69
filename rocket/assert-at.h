// assert-at: the standard assertion with a line chosen by the caller.
//
// A few standard checks report a fixed line that logs and tools look for,
// whatever line they sit on now. This gives them assert()'s own report and
// abort with that line, without pointing the compiler's diagnostics and the
// debugger at lines that are not there. Like the rest of the sync-track
// code it needs only the C library (glibc or musl, whose assert.h declares
// __assert_fail), so track.cpp still builds on its own.
#pragma once

#include <cassert>

#define SYNC_ASSERT_AT(line, condition) \
    (static_cast<bool>(condition) ? void(0) : __assert_fail(#condition, __FILE__, (line), __PRETTY_FUNCTION__))
