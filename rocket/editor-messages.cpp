// editor-messages: parsing of sync-editor messages and writing of ours.
//
// Every field is checked before a command is handed out: the caller may
// apply a parsed command without further checks on its numbers. Depends on
// the C standard library only.
#include "rocket/editor-messages.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const char editor_client_greeting[] = "hello, synctracker!";
const char editor_server_greeting[] = "hello, demo!";

namespace
{

// Leaves out the terminator, which the editor does not send.
const size_t server_greeting_size = 12;

// Bytes 00 00 01 02 give 258. Each byte is widened before its shift, because a first byte of 128
// or more shifted as an int would overflow.
uint32_t get_u32(const uint8_t* in)
{
    return (uint32_t)in[0] << 24 | (uint32_t)in[1] << 16 | (uint32_t)in[2] << 8 | (uint32_t)in[3];
}

void put_u32(uint8_t* out, uint32_t v)
{
    out[0] = (uint8_t)(v >> 24);
    out[1] = (uint8_t)(v >> 16);
    out[2] = (uint8_t)(v >> 8);
    out[3] = (uint8_t)v;
}

// Whole size of a message by its command byte, 0 for an unknown byte.
size_t message_size(uint8_t type)
{
    // A key is 1 command byte, 4 of track, 4 of row, 4 of value and 1 of interpolation, 14 in all.
    // EDITOR_GET_TRACK has no size here, so receiving it is malformed.
    switch (type)
    {
    case EDITOR_SET_KEY:
        return 14;
    case EDITOR_DELETE_KEY:
        return 9;
    case EDITOR_SET_ROW:
        return 5;
    case EDITOR_PAUSE:
        return 2;
    case EDITOR_SAVE_TRACKS:
        return 1;
    default:
        return 0;
    }
}

// The parameters are unsigned long to match the %lu and %lX in the formats; a text too long for
// the buffer is cut.
editor_parse_result fail(char* error, size_t error_size, const char* format, unsigned long a,
                         unsigned long b = 0)
{
    if (error && error_size > 0)
        snprintf(error, error_size, format, a, b);
    return EDITOR_MALFORMED;
}

} // namespace

// *command and *used are written only on EDITOR_PARSED, so after any other result the caller must
// not advance.
editor_parse_result parse_editor_message(const uint8_t* data, size_t size, size_t num_tracks,
                                         editor_command* command, size_t* used, char* error,
                                         size_t error_size)
{
    if (size == 0)
        return EDITOR_NEED_MORE;
    uint8_t type = data[0];
    size_t need = message_size(type);
    if (need == 0)
        return fail(error, error_size, "unknown command byte %lu", type);
    // Nothing is kept between calls: the caller passes the same bytes again once more have
    // arrived.
    if (size < need)
        return EDITOR_NEED_MORE;

    editor_command c = {};
    c.type = (editor_command_type)type;
    if (type == EDITOR_SET_KEY || type == EDITOR_DELETE_KEY)
    {
        c.track = get_u32(data + 1);
        c.row = get_u32(data + 5);
        // With 3 tracks, indices 0 to 2 pass; with none, every index is refused.
        if (c.track >= num_tracks)
            return fail(error, error_size, "track index %lu was never handed out (%lu tracks)", c.track,
                        num_tracks);
        // The last row, 1048575, fits an int, which SyncEditor::Apply relies on when it casts the
        // row.
        if (c.row > editor_max_row)
            return fail(error, error_size, "key row %lu is beyond the last row %lu", c.row, editor_max_row);
    }
    if (type == EDITOR_SET_KEY)
    {
        uint32_t bits = get_u32(data + 9);
        // Copies the bit pattern, not the number: 0x3F800000 becomes 1.0.
        memcpy(&c.value, &bits, sizeof(bits));
        c.interpolation = data[13];
        if (!std::isfinite(c.value))
            return fail(error, error_size, "key value bits 0x%08lX are not a finite number", bits);
        // SyncEditor::Apply casts this straight to key_type, so the range has to be settled here.
        if (c.interpolation > 3)
            return fail(error, error_size, "interpolation %lu is not 0 to 3", c.interpolation);
    }
    else if (type == EDITOR_SET_ROW)
    {
        c.row = get_u32(data + 1);
        if (c.row > editor_max_row)
            return fail(error, error_size, "row %lu is beyond the last row %lu", c.row, editor_max_row);
    }
    else if (type == EDITOR_PAUSE)
    {
        c.paused = data[1] != 0;
    }
    *command = c;
    *used = need;
    return EDITOR_PARSED;
}

editor_parse_result check_editor_greeting(const uint8_t* data, size_t size)
{
    // Compares only what has arrived: "hel" needs more, while "hex" is malformed without waiting
    // for 12 bytes.
    size_t n = size < server_greeting_size ? size : server_greeting_size;
    // Empty input may come with a null pointer, which memcmp must not be given.
    if (n == 0)
        return EDITOR_NEED_MORE;
    if (memcmp(data, editor_server_greeting, n) != 0)
        return EDITOR_MALFORMED;
    return n == server_greeting_size ? EDITOR_PARSED : EDITOR_NEED_MORE;
}

// The length goes ahead of the name, so no terminator is written; a 4-letter name makes 9 bytes.
size_t write_get_track(uint8_t* out, const char* name, uint32_t length)
{
    out[0] = EDITOR_GET_TRACK;
    put_u32(out + 1, length);
    memcpy(out + 5, name, length);
    return 5 + (size_t)length;
}

// Row 256 is written as 03 00 00 01 00.
size_t write_set_row(uint8_t* out, uint32_t row)
{
    out[0] = EDITOR_SET_ROW;
    put_u32(out + 1, row);
    return 5;
}
