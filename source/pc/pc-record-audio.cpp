// The loopback OpenAL device that mixes a recording's sound frame by frame.
#include "pc-record-audio.h"

#include <AL/alext.h>

namespace zarn
{

namespace
{

// Open finds the extension's entry points, opens a loopback device and makes a context on it
// current; Render then pulls mixed samples from that device, and Close undoes it all. The entry
// points are shared by the whole file, while device and context belong to each object.
LPALCLOOPBACKOPENDEVICESOFT openLoopback = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
LPALCRENDERSAMPLESSOFT renderSamples = nullptr;

// Asks with a null device because none is open yet. True means all three pointers are set, so the
// callers use them unchecked.
bool FindLoopback()
{
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
        return false;
    openLoopback = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
    formatSupported =
        (LPALCISRENDERFORMATSUPPORTEDSOFT)alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT");
    renderSamples = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    return openLoopback != nullptr && formatSupported != nullptr && renderSamples != nullptr;
}

} // namespace

bool RecordAudioPC::Open(int sampleRate, std::string& error)
{
    if (!FindLoopback())
    {
        error = "OpenAL offers no loopback device (ALC_SOFT_loopback) to record the sound with";
        return false;
    }
    device = openLoopback(nullptr);
    if (device == nullptr)
    {
        error = "OpenAL could not open its loopback device";
        return false;
    }
    if (!formatSupported(device, sampleRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT))
    {
        error = "OpenAL's loopback device cannot mix 16-bit stereo at " + std::to_string(sampleRate) + " Hz";
        Close();
        return false;
    }
    // Key and value pairs ended by a zero; they ask for the same format that was just checked.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, sampleRate, 0};
    context = alcCreateContext(device, attributes);
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE)
    {
        error = "OpenAL could not make a context on its loopback device";
        Close();
        return false;
    }
    return true;
}

// out needs room for frames * 2 shorts: 800 frames fill 1600. Without a device, or with no frames
// to mix, out is left as it was.
void RecordAudioPC::Render(short* out, int frames)
{
    if (device != nullptr && frames > 0)
        renderSamples(device, out, frames);
}

// Copes with a half-finished Open and with a second call, since each step checks its pointer and
// both end up null.
void RecordAudioPC::Close()
{
    if (context != nullptr || device != nullptr)
        alcMakeContextCurrent(nullptr);
    if (context != nullptr)
        alcDestroyContext(context);
    if (device != nullptr)
        alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}

} // namespace zarn
