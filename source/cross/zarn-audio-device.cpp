// Opening the default OpenAL device with its progress and failure lines.
#include "zarn-audio-device.h"

#include <cstdio>

namespace zarn
{

// Opens the default device, creates a context on it and makes that current, in that order; a
// failed step returns early, with Release undoing what the steps before it had made.
static void Release(ALCdevice*& device, ALCcontext*& context)
{
    // The context is null when its creation failed. It goes before the device because OpenAL will
    // not close a device that still has a context.
    if (context != nullptr)
        alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

void OpenDefaultAudio(ALCdevice*& device, ALCcontext*& context)
{
    printf("Setting up OpenAL Audio Device.\n");
    device = alcOpenDevice(nullptr);
    if (device == nullptr)
    {
        printf("Failed to open OpenAL device\n");
        return;
    }

    printf("Setting up OpenAL Audio Contex.\n");
    context = alcCreateContext(device, nullptr);
    if (alcGetError(device) != ALC_NO_ERROR || context == nullptr)
    {
        printf("Failed to create OpenAL context\n");
        Release(device, context);
        return;
    }

    if (!alcMakeContextCurrent(context))
    {
        printf("Failed to make OpenAL context current\n");
        Release(device, context);
        return;
    }
    printf("OpenAL context created\n");
}

} // namespace zarn
