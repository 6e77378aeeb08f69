// pc-loaders: the sound loaders of the desktop.
//
// Each creates the desktop sound class, loads it, and on failure destroys it
// through the Sound interface and returns null; the load operation has
// already printed why. Depends on pc-sound and pc-music.
#include "zarn-main.h"

#include "pc-music.h"
#include "pc-sound.h"

namespace zarn
{

namespace
{

Sound* KeepIfLoaded(Sound* sound, bool loaded)
{
    if (loaded)
        return sound;
    delete sound;
    return nullptr;
}

} // namespace

Sound* LoadSound(const std::string& path)
{
    Sound* sound = new SoundPC();
    return KeepIfLoaded(sound, sound->LoadFile(path.c_str()));
}

Sound* LoadSound(const u8* data, size_t length)
{
    Sound* sound = new SoundPC();
    return KeepIfLoaded(sound, sound->LoadBuffer(data, length));
}

Sound* LoadOgg(const std::string& path)
{
    Sound* sound = new MusicPC();
    return KeepIfLoaded(sound, sound->LoadFile(path.c_str()));
}

} // namespace zarn
