// Bytes from a sync editor are data from outside: any stream must parse
// into commands whose numbers are all in range, wait for more, or be
// refused, and never read beyond what it was given.
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rocket/editor-messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says how many tracks were handed out; copying the rest
    // lets the sanitizer catch any read past the end.
    size_t tracks = data[0] % 20;
    std::vector<uint8_t> stream(data + 1, data + size);
    size_t offset = 0;
    while (offset < stream.size())
    {
        editor_command c;
        size_t used = 0;
        char error[128];
        editor_parse_result r = parse_editor_message(stream.data() + offset, stream.size() - offset, tracks, &c,
                                                     &used, error, sizeof(error));
        if (r != EDITOR_PARSED)
        {
            assert(r == EDITOR_NEED_MORE || strlen(error) > 0);
            break;
        }
        assert(used > 0 && used <= stream.size() - offset);
        if (c.type == EDITOR_SET_KEY || c.type == EDITOR_DELETE_KEY)
            assert(c.track < tracks && c.row <= editor_max_row);
        if (c.type == EDITOR_SET_KEY)
            assert(std::isfinite(c.value) && c.interpolation <= 3);
        if (c.type == EDITOR_SET_ROW)
            assert(c.row <= editor_max_row);
        offset += used;
    }
    check_editor_greeting(stream.data(), stream.size());
    return 0;
}
