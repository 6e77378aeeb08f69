// Sound files from outside: any bytes must load as a playable effect or be
// refused with a message, never crash, leak or allocate without bound.
#include <cstddef>
#include <cstdint>

#include "fuzz_context.h"
#include "pc/pc-sound.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarn_fuzz::QuietStdout();
    zarn_fuzz::MakeALContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = zarn_fuzz::ScratchPath(".snd");
    if (!zarn_fuzz::WriteScratch(path, data, size))
        return 0;
    zarn::SoundPC sound;
    if (sound.LoadFile(path.c_str()))
    {
        sound.Play(0.0f, 0.0f);
        sound.SetElapsedSeconds(0.0f);
        (void)sound.GetElapsedSeconds();
        (void)sound.GetStatus();
        sound.Stop();
        sound.UnloadData();
    }
    return 0;
}
