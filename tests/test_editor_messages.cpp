// The sync-editor message reader: every command decoded from its exact
// bytes, every prefix of a message waiting for more, and each kind of bad
// message refused with a reason. The live link is tested in
// test_sync_editor.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "rocket/editor-messages.h"
#include "support/editor_standin.h"

namespace
{

typedef std::vector<uint8_t> Bytes;

using zarn_test::PutU32;
const auto SetKey = zarn_test::SetKeyMessage;

// Lays a message out as the type byte, then the words through PutU32, then the tail bytes as they
// are. Command(4, {}, {1}) is the two bytes 4 and 1; Command(5, {}) is the single byte 5.
Bytes Command(uint8_t type, std::vector<uint32_t> words, std::vector<uint8_t> tail = {})
{
    Bytes b = {type};
    for (uint32_t w : words)
        PutU32(b, w);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// The default of four tracks makes 3 the highest index accepted, so a test for an index never
// handed out can use 4. The error text is copied out only when the caller passes a string for it.
editor_parse_result Parse(const Bytes& b, editor_command* c, size_t* used, std::string* error = nullptr,
                          size_t tracks = 4)
{
    // Starts as an empty string, so a result without a reason leaves valid text to copy into the
    // caller's string.
    char text[128] = "";
    editor_parse_result r = parse_editor_message(b.data(), b.size(), tracks, c, used, text, sizeof(text));
    if (error)
        *error = text;
    return r;
}

} // namespace

TEST(EditorMessages, DecodesEveryCommandFromItsBytes)
{
    // Fields that a command does not carry stand at zero here. Track, value, interpolation and
    // paused are compared only for the commands that carry them.
    struct Case
    {
        const char* what;
        Bytes bytes;
        editor_command_type type;
        uint32_t track, row;
        float value;
        uint8_t interpolation;
        bool paused;
    };
    const Case cases[] = {
        {"set key", SetKey(3, 0x00012345, -2.5f, 2), EDITOR_SET_KEY, 3, 0x12345, -2.5f, 2, false},
        {"set key at the last row", SetKey(0, editor_max_row, 1e30f, 3), EDITOR_SET_KEY, 0, editor_max_row, 1e30f, 3,
         false},
        {"delete key", Command(1, {2, 77}), EDITOR_DELETE_KEY, 2, 77, 0.0f, 0, false},
        {"set row", Command(3, {0x000A0B0C}), EDITOR_SET_ROW, 0, 0x000A0B0C, 0.0f, 0, false},
        {"pause", Command(4, {}, {1}), EDITOR_PAUSE, 0, 0, 0.0f, 0, true},
        {"play", Command(4, {}, {0}), EDITOR_PAUSE, 0, 0, 0.0f, 0, false},
        {"save tracks", Command(5, {}), EDITOR_SAVE_TRACKS, 0, 0, 0.0f, 0, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        // A second message behind the first must stay unread.
        Bytes b = k.bytes;
        b.push_back(5);
        editor_command c;
        size_t used = 0;
        ASSERT_EQ(EDITOR_PARSED, Parse(b, &c, &used));
        // The count must leave out the byte added above: pause is 2 bytes in a buffer of 3, and
        // used has to be 2.
        EXPECT_EQ(k.bytes.size(), used);
        EXPECT_EQ(k.type, c.type);
        // Compared for all commands, so the parser must also set row to 0 for pause, play and
        // save, which carry none.
        EXPECT_EQ(k.row, c.row);
        if (k.type == EDITOR_SET_KEY || k.type == EDITOR_DELETE_KEY)
        {
            EXPECT_EQ(k.track, c.track);
        }
        if (k.type == EDITOR_SET_KEY)
        {
            EXPECT_EQ(k.value, c.value);
            EXPECT_EQ(k.interpolation, c.interpolation);
        }
        if (k.type == EDITOR_PAUSE)
        {
            EXPECT_EQ(k.paused, c.paused);
        }
    }
}

TEST(EditorMessages, EveryCutOffMessageWaitsForMore)
{
    const Bytes messages[] = {SetKey(1, 2, 3.0f, 1), Command(1, {1, 2}), Command(3, {9}), Command(4, {}, {1})};
    for (const Bytes& m : messages)
    {
        // Starts at 0, so an empty buffer counts as a cut-off message too, and stops one byte
        // short of the whole message.
        for (size_t n = 0; n < m.size(); ++n)
        {
            SCOPED_TRACE("command " + std::to_string(m[0]) + ", " + std::to_string(n) + " bytes");
            editor_command c;
            // A marker value: while a message is incomplete the parser must leave used untouched,
            // and 99 would show a write of 0 or of the prefix's length.
            size_t used = 99;
            Bytes prefix(m.begin(), m.begin() + n);
            EXPECT_EQ(EDITOR_NEED_MORE, Parse(prefix, &c, &used));
            EXPECT_EQ(99u, used);
        }
    }
}

TEST(EditorMessages, RefusesBadMessagesNamingTheFault)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    // The expected reasons pin the limits as well as the wording: one row past editor_max_row
    // prints as 1048576, so the last valid row is 1048575.
    const Case cases[] = {
        {"unknown command", Command(9, {}), "unknown command byte 9"},
        {"GET_TRACK is ours to send", Command(2, {1}), "unknown command byte 2"},
        {"track never handed out", SetKey(4, 0, 1.0f, 0), "track index 4 was never handed out"},
        {"huge track index", Command(1, {0xFFFFFFFF, 0}), "track index 4294967295"},
        {"interpolation above 3", SetKey(0, 0, 1.0f, 4), "interpolation 4"},
        {"key row beyond the limit", SetKey(0, editor_max_row + 1, 1.0f, 0), "key row 1048576"},
        {"row that would be negative", Command(1, {0, 0x80000000}), "key row 2147483648"},
        {"seek beyond the limit", Command(3, {0xFFFFFFFF}), "row 4294967295"},
        {"NaN", SetKey(0, 0, std::numeric_limits<float>::quiet_NaN(), 0), "not a finite number"},
        {"infinity", SetKey(0, 0, -std::numeric_limits<float>::infinity(), 0), "0xFF800000"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        editor_command c;
        size_t used = 0;
        std::string error;
        EXPECT_EQ(EDITOR_MALFORMED, Parse(k.bytes, &c, &used, &error));
        // A reason is matched as a part of the message, so the text around it may change without
        // breaking the test.
        EXPECT_NE(std::string::npos, error.find(k.reason)) << error;
    }
    // With no tracks handed out, no key message can be right.
    editor_command c;
    size_t used;
    EXPECT_EQ(EDITOR_MALFORMED, Parse(Command(1, {0, 0}), &c, &used, nullptr, 0));
}

TEST(EditorMessages, GreetingAndOurMessagesHaveTheirExactBytes)
{
    const std::string answer = "hello, demo!";
    for (size_t n = 0; n < answer.size(); ++n)
        EXPECT_EQ(EDITOR_NEED_MORE, check_editor_greeting((const uint8_t*)answer.data(), n)) << n;
    EXPECT_EQ(EDITOR_PARSED, check_editor_greeting((const uint8_t*)answer.data(), answer.size()));
    // Right length but wrong last byte: the closing exclamation mark is checked, not just the
    // start and the length.
    EXPECT_EQ(EDITOR_MALFORMED, check_editor_greeting((const uint8_t*)"hello, demo?", 12));
    // Eight bytes are fewer than the demo greeting's twelve, yet the answer must be a refusal and
    // not a wait, since the opening bytes already differ.
    EXPECT_EQ(EDITOR_MALFORMED, check_editor_greeting((const uint8_t*)"HTTP/1.1", 8));
    EXPECT_EQ(19u, strlen(editor_client_greeting));
    EXPECT_STREQ("hello, synctracker!", editor_client_greeting);

    uint8_t out[32];
    size_t n = write_get_track(out, "cam:x", 5);
    // The name's length goes out as four bytes, highest first, and the name follows without a
    // terminating zero: 1 + 4 + 5 = 10 bytes.
    EXPECT_EQ(Bytes({2, 0, 0, 0, 5, 'c', 'a', 'm', ':', 'x'}), Bytes(out, out + n));
    // Four different bytes in the row make a swapped byte order visible.
    n = write_set_row(out, 0x01020304);
    EXPECT_EQ(Bytes({3, 1, 2, 3, 4}), Bytes(out, out + n));
}
