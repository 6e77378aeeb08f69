// pc-ogg-end: tells whether an Ogg file stops before its stream's end.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "pc-music.h"

namespace zarn
{

namespace
{

// An Ogg page is a 27-byte header, up to 255 lacing values and up to
// 255 * 255 bytes of body.
const long kPageHeader = 27;
const long kLargestPage = kPageHeader + 255 + 255 * 255;
const unsigned char kEndOfStream = 0x04;

} // namespace

bool OggFileCutShort(const char* path)
{
    // Only a regular file has an end to look at; opening a pipe a second
    // time would wait for a writer that never comes.
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::vector<unsigned char> tail;
    bool read = false;
    if (fseek(file, 0, SEEK_END) == 0)
    {
        const long size = ftell(file);
        const long start = size > kLargestPage ? size - kLargestPage : 0;
        if (size >= 0 && fseek(file, start, SEEK_SET) == 0)
        {
            tail.resize((size_t)(size - start));
            read = fread(tail.data(), 1, tail.size(), file) == tail.size();
        }
    }
    fclose(file);
    if (!read)
        return false;

    // The last page is the one whose header, lacing and body reach exactly
    // to the end of the file; a capture pattern inside packet data does not
    // line up that way.
    const long n = (long)tail.size();
    for (long i = n - kPageHeader; i >= 0; --i)
    {
        if (std::memcmp(&tail[(size_t)i], "OggS", 4) != 0 || tail[(size_t)i + 4] != 0)
            continue;
        const long segments = tail[(size_t)i + 26];
        if (i + kPageHeader + segments > n)
            continue;
        long body = 0;
        for (long s = 0; s < segments; ++s)
            body += tail[(size_t)(i + kPageHeader + s)];
        if (i + kPageHeader + segments + body == n)
            return (tail[(size_t)i + 5] & kEndOfStream) == 0;
    }
    return true;
}

} // namespace zarn
