// zarn-audio-device: opening the default OpenAL device and making a context
// on it current, shared by the window platform and the browser platform.
// Depends only on OpenAL.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

namespace zarn
{

// Prints each step and what failed. On failure both handles are left null,
// so nothing closed is released again on the way out.
void OpenDefaultAudio(ALCdevice*& device, ALCcontext*& context);

} // namespace zarn
