// Preloaded into a recording to stand for an FFmpeg built without some
// encoders: FFmpeg's lookup by name finds none of those listed, comma
// separated, in ZARN_HIDDEN_ENCODERS; every other name reaches FFmpeg.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{

bool Hidden(const char* name)
{
    const char* list = std::getenv("ZARN_HIDDEN_ENCODERS");
    if (list == nullptr || name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* item = list; *item != '\0';)
    {
        const char* end = std::strchr(item, ',');
        const size_t itemLength = end != nullptr ? (size_t)(end - item) : std::strlen(item);
        if (itemLength == length && std::strncmp(item, name, length) == 0)
            return true;
        if (end == nullptr)
            break;
        item = end + 1;
    }
    return false;
}

} // namespace

extern "C" const void* avcodec_find_encoder_by_name(const char* name)
{
    using Lookup = const void* (*)(const char*);
    static Lookup next = (Lookup)dlsym(RTLD_NEXT, "avcodec_find_encoder_by_name");
    if (Hidden(name) || next == nullptr)
        return nullptr;
    return next(name);
}
