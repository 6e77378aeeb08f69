// Songs from outside, both ways of loading: preloaded whole and streamed.
// Any bytes must play or be refused, never crash, leak or allocate past the
// song's declared length.
#include <cstddef>
#include <cstdint>

#include "fuzz_context.h"
#include "pc/pc-music.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarn_fuzz::QuietStdout();
    zarn_fuzz::MakeALContext();
    return 0;
}

static void Exercise(zarn::MusicPC& music)
{
    music.Play(0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        music.UpdatePlay();
    music.SetElapsedSeconds(0.5f);
    (void)music.GetElapsedSeconds();
    music.UpdatePlay();
    music.Stop();
    music.UnloadData();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = zarn_fuzz::ScratchPath(".ogg");
    if (!zarn_fuzz::WriteScratch(path, data, size))
        return 0;
    {
        zarn::MusicPC whole;
        if (whole.LoadFile(path.c_str()))
            Exercise(whole);
    }
    {
        zarn::MusicPC streamed;
        if (streamed.LoadFileStreaming(path.c_str()))
            Exercise(streamed);
    }
    return 0;
}
