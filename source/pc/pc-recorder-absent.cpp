// pc-recorder for builds without the recorder module (Windows): a program
// asked to record says in one line that it cannot and ends with status 1,
// rather than open a window nobody asked for.
#include "pc-recorder.h"

#include <cstdio>
#include <cstdlib>

namespace zarn
{

bool RecordingRequested()
{
    const char* output = std::getenv("ZARN_RECORD");
    return output != nullptr && *output != '\0';
}

Platform* OpenRecordingPlatform()
{
    std::fprintf(stderr, "zarn record: this build cannot record (recording needs the Linux build)\n");
    std::fflush(stderr);
    std::exit(1);
}

} // namespace zarn
