// pc-recorder: the program's side of recording. When ZARN_RECORD asks for
// a recording, the recorder module (libzarn_record.so) is opened and its
// platform takes the window's place; a program that does not record never
// loads it, nor FFmpeg and EGL behind it.
#pragma once

#include "zarn-platform.h"

namespace zarn
{

// True when the environment asks for a recording.
bool RecordingRequested();

// Opens the recorder module and returns its platform. A module that is
// missing or cannot be used ends the program with one "zarn record:" line
// and status 1.
Platform* OpenRecordingPlatform();

} // namespace zarn
