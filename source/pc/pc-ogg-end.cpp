// pc-ogg-end: tells a song that was cut off from one that is whole.
//
// The decoder plays a cut file up to the cut without complaint, so the music
// player asks here whether the last intact page of the file is the one that
// closes its stream. Bytes after that page (padding, a tag some tool
// appended) are not part of the stream and do not count. Depends on libogg
// for the page checksum and flags, and on stdio through port-files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <ogg/ogg.h>

#include "pc-music.h"
#include "port/port-files.h"

namespace zarn
{

namespace
{

// An Ogg page is a 27-byte header, up to 255 lacing values and up to
// 255 * 255 bytes of body.
const long kPageHeader = 27;
const long kLargestPage = kPageHeader + 255 + 255 * 255;
// Bytes searched per step when walking back from the end of the file.
const long kSearchStep = 1L << 16;

// Whether a whole page with a correct checksum starts at bytes[at]; if so,
// page describes it (pointing into bytes).
bool WholePageAt(std::vector<unsigned char>& bytes, long at, ogg_page& page)
{
    const long n = (long)bytes.size();
    if (at + kPageHeader > n || std::memcmp(&bytes[(size_t)at], "OggS", 4) != 0 || bytes[(size_t)at + 4] != 0)
        return false;
    const long segments = bytes[(size_t)at + 26];
    if (at + kPageHeader + segments > n)
        return false;
    long body = 0;
    for (long s = 0; s < segments; ++s)
        body += bytes[(size_t)(at + kPageHeader + s)];
    if (at + kPageHeader + segments + body > n)
        return false;

    page.header = &bytes[(size_t)at];
    page.header_len = kPageHeader + segments;
    page.body = &bytes[(size_t)(at + kPageHeader + segments)];
    page.body_len = body;
    // The checksum tells a real page from a capture pattern that happens to
    // sit in packet data or in trailing bytes. libogg recomputes it in place.
    unsigned char stored[4];
    std::memcpy(stored, page.header + 22, 4);
    ogg_page_checksum_set(&page);
    const bool intact = std::memcmp(stored, page.header + 22, 4) == 0;
    std::memcpy(page.header + 22, stored, 4);
    return intact;
}

// Reads bytes [start, stop) of the file; false when they cannot all be read.
bool ReadRange(FILE* file, long start, long stop, std::vector<unsigned char>& bytes)
{
    bytes.resize((size_t)(stop - start));
    return fseek(file, start, SEEK_SET) == 0 && fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// 1 when the last whole page of the file ends a stream, 0 when it does not
// or there is none, -1 when the file could not be read.
int LastPageEndsStream(FILE* file, long size)
{
    std::vector<unsigned char> bytes;
    // Pages starting before `end` are still to be looked at; each step reads
    // enough past it to hold a page that starts just before it.
    for (long end = size; end > 0;)
    {
        const long start = std::max(0L, end - kSearchStep);
        const long stop = std::min(size, end + kLargestPage);
        if (!ReadRange(file, start, stop, bytes))
            return -1;
        ogg_page page;
        for (long at = end - 1; at >= start; --at)
            if (WholePageAt(bytes, at - start, page))
                return ogg_page_eos(&page) ? 1 : 0;
        end = start;
    }
    return 0;
}

} // namespace

bool OggFileCutShort(const char* path)
{
    // Only a regular file has an end to look at; opening a pipe a second
    // time would wait for a writer that never comes.
    port::PathInfo info;
    if (!port::LookThrough(path, &info) || info.kind != port::PathKind::File)
        return false;
    FILE* file = port::OpenFile(path, "rb");
    if (file == nullptr)
        return false;
    int ends = -1;
    if (fseek(file, 0, SEEK_END) == 0)
    {
        const long size = ftell(file);
        if (size >= 0)
            ends = LastPageEndsStream(file, size);
    }
    fclose(file);
    return ends == 0;
}

} // namespace zarn
