// pc-record-audio: the OpenAL device of a recording.
//
// OpenAL Soft's loopback device (ALC_SOFT_loopback) mixes only when asked,
// so the program's sound advances exactly by the samples each frame
// renders. Its context is made current like the window platform's, so the
// sound and music code run unchanged. Depends on OpenAL Soft.
#pragma once

#include <string>

#include <AL/al.h>
#include <AL/alc.h>

namespace zarn
{

class RecordAudioPC
{
public:
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;

    // Opens a 16-bit stereo loopback device at the rate and makes its
    // context current. On failure returns false with the reason.
    bool Open(int sampleRate, std::string& error);
    // Mixes the next frames (stereo, interleaved) into out.
    void Render(short* out, int frames);
    void Close();
};

} // namespace zarn
