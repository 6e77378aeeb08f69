// pc-record-module: what the program and the recorder module hand each
// other.
//
// The recorder, with FFmpeg and EGL behind it, is a module of its own that
// is opened only when ZARN_RECORD asks for a recording. The program links
// zarn statically, so everything that holds state (the controller record,
// the sync driver, the music, the assertion sites) stays in the program;
// the module reaches it only through the host record below, and gives back
// a Platform. Depends only on public headers.
#pragma once

#include "zarn-controller.h"
#include "zarn-platform.h"
#include "zarn-sound.h"

namespace zarn
{

// Raised whenever the record below changes shape, so a module built for
// another zarn is refused instead of misread.
const int kRecordModuleVersion = 1;

struct RecordHostPC
{
    int version;
    WiiController* controller;
    // The controller record's own operations, which live in the program.
    void (*clearInputs)();
    void (*startInputFrame)();
    // The song the sync tracks follow while it plays, or null.
    Sound* (*drivingSong)();
    // ZARN_ASSERT's handler, so a failed check reads like any other.
    void (*assertFailed)(const char* file, int line, bool& ignoreFlag, const char* message);
};

} // namespace zarn

// The one symbol the module exports. Returns the recording platform, or
// null when the host record is not one this module understands.
extern "C" typedef zarn::Platform* (*ZarnRecordCreate)(const zarn::RecordHostPC* host);
#define ZARN_RECORD_CREATE_SYMBOL "zarn_record_create_platform"
