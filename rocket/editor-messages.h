// editor-messages: the bytes a sync editor sends, turned into commands.
//
// The editor link reads whatever the socket holds into a buffer and hands
// it here; each call takes one whole message off the front, says that more
// bytes are needed, or names what is wrong with the message. All integers on
// the wire are big-endian. Nothing here allocates or touches a socket.
// Depends on the C standard library only.
#pragma once

#include <cstddef>
#include <cstdint>

// What the program says first, and what the editor must answer.
extern const char editor_client_greeting[];  // 19 bytes, no terminator sent
extern const char editor_server_greeting[];  // 12 bytes

// Command bytes, both directions.
enum editor_command_type : uint8_t
{
    EDITOR_SET_KEY = 0,
    EDITOR_DELETE_KEY = 1,
    EDITOR_GET_TRACK = 2,
    EDITOR_SET_ROW = 3,
    EDITOR_PAUSE = 4,
    EDITOR_SAVE_TRACKS = 5
};

// Rows the link accepts, 0 to editor_max_row; a key or a seek beyond that
// is a malformed message.
const uint32_t editor_max_row = (1u << 20) - 1;

struct editor_command
{
    editor_command_type type;
    uint32_t track;   // SET_KEY, DELETE_KEY
    uint32_t row;     // SET_KEY, DELETE_KEY, SET_ROW
    float value;      // SET_KEY, always finite
    uint8_t interpolation;  // SET_KEY, 0 to 3
    bool paused;      // PAUSE
};

enum editor_parse_result
{
    EDITOR_PARSED,     // *command filled, *used bytes consumed
    EDITOR_NEED_MORE,  // the message is not complete yet
    EDITOR_MALFORMED   // *error names the fault; the link must end
};

// Reads one editor message from the front of `data`. `num_tracks` is how
// many track indices have been handed out. On EDITOR_MALFORMED, `error`
// (of `error_size` bytes) receives a short description.
editor_parse_result parse_editor_message(const uint8_t* data, size_t size, size_t num_tracks,
                                         editor_command* command, size_t* used, char* error,
                                         size_t error_size);

// Checks the editor's answer to the greeting so far: EDITOR_PARSED when all
// 12 bytes are there and right, EDITOR_NEED_MORE while they match so far.
editor_parse_result check_editor_greeting(const uint8_t* data, size_t size);

// Client messages, written at the start of `out` (which holds at least 5 +
// the name's length bytes, or 5); the result is the message's size.
size_t write_get_track(uint8_t* out, const char* name, uint32_t length);
size_t write_set_row(uint8_t* out, uint32_t row);
