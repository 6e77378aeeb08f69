// Front functions: stateless forwarders to the one platform object.
#include "zarn-main.h"

namespace zarn
{

// Platform cores built on PlatformCore run init and then their loop inside this call, so code
// after it waits until that loop ends.
void InitSystem(ScreenAspect aspect, PlatformCallback initCallback, PlatformCallback updateCallback,
                PlatformCallback drawCallback, u32 flags)
{
    Platform::GetPlatform().InitSystem(aspect, initCallback, updateCallback, drawCallback, flags);
}

WiiController& GetController(int channel) { return Platform::GetPlatform().GetController(channel); }
void DoProgramExit() { Platform::GetPlatform().DoProgramExit(); }
u16 GetScreenWidth() { return Platform::GetPlatform().GetScreenWidth(); }
u16 GetScreenHeight() { return Platform::GetPlatform().GetScreenHeight(); }
float GetAspectRatio() { return Platform::GetPlatform().GetAspectRatio(); }
float GetElapsedSeconds() { return Platform::GetPlatform().GetElapsedSeconds(); }
// PlatformCore::Tick closes the interval once update has run: with ticks at 1000 and 1016 ms,
// update sees 0.016 and a later draw sees 0.
float GetDeltaTime() { return Platform::GetPlatform().GetDeltaTime(); }

void cross_glClear(GLbitfield buffers) { glClear(buffers); }

} // namespace zarn
