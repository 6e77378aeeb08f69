// Live editing as any program on zarn gets it, checked the same way whether
// the program was built here or against an installed zarn. The program is
// tests/probes/probe_live_tracks.cpp, built either way: it reads
// "fill:red" and "fill:green" each frame, "late" from frame 30 on, never
// "never", prints what it read and the pixel it drew, and ends when a file
// named "stop" appears in its folder.
#pragma once

#include <string>

namespace zarn_test
{

// Runs `program` in `dir` (an empty folder of the test's own) on the virtual
// display, linked to a stand-in editor through ZARN_SYNC_EDITOR alone: it
// asks for exactly the tracks it reads, by name, in first-read order; an
// edited key shows in its pixels; SAVE_TRACKS writes files that read back.
void ExpectFollowsTheEditor(const std::string& program, const std::string& dir);

// Runs `program` in `dir` without the variable: no TCP socket, no file
// beyond the test's stop file, the compiled-in keys drawn.
void ExpectKeepsToItselfWithoutTheVariable(const std::string& program, const std::string& dir);

} // namespace zarn_test
