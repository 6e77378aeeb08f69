// Feeds arbitrary bytes to the PNG decoder's memory path: it must fail
// cleanly or decode within its limits, never crash or leak.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zarn-png.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The decoder's progress lines would drown the fuzzer's own.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zarn::PNGFile png;
    if (png.ReadBuffer(data, size))
    {
        // Touch the last texel so a short buffer would show.
        volatile float last = png.GetGrayscale(png.GetWidth() - 1, png.GetHeight() - 1);
        (void)last;
    }
    return 0;
}
