// Which back end a desktop program runs on, decided once at first use: the
// recording when ZARN_RECORD asks for one, otherwise the window.
#include "pc-platform.h"
#include "pc-recorder.h"

namespace zarn
{

Platform& Platform::GetPlatform()
{
    // A function-local static is initialised exactly once, even when
    // several threads arrive together.
    static Platform* instance = RecordingRequested() ? OpenRecordingPlatform() : new PlatformPC();
    return *instance;
}

} // namespace zarn
