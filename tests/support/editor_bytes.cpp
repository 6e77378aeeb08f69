// The bytes of an editor's messages, for the tests that feed them to the
// link or its reader, and what the stand-in editor answers: socket-free, so
// every build of the tests has them (the sockets are behind
// standin_sockets.h).
#include "support/editor_standin.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace zarn_test
{

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(v >> shift));
}

std::vector<uint8_t> SetKeyMessage(uint32_t track, uint32_t row, float value, uint8_t interpolation)
{
    std::vector<uint8_t> b = {0};
    PutU32(b, track);
    PutU32(b, row);
    uint32_t bits;
    memcpy(&bits, &value, 4);
    PutU32(b, bits);
    b.push_back(interpolation);
    return b;
}

std::vector<uint8_t> DeleteKeyMessage(uint32_t track, uint32_t row)
{
    std::vector<uint8_t> b = {1};
    PutU32(b, track);
    PutU32(b, row);
    return b;
}

std::vector<uint8_t> SetRowMessage(uint32_t row)
{
    std::vector<uint8_t> b = {3};
    PutU32(b, row);
    return b;
}

std::vector<uint8_t> PauseMessage(uint8_t flag)
{
    return {4, flag};
}

std::vector<uint8_t> GetTrackMessage(const std::string& name)
{
    std::vector<uint8_t> b = {2};
    PutU32(b, (uint32_t)name.size());
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// Track requests (2, length, name) are answered; rows (3, row) pass.
void EditorStandIn::AnswerRequests()
{
    size_t at = 0;
    while (at + 5 <= unparsed.size())
    {
        uint32_t n = (uint32_t)unparsed[at + 1] << 24 | unparsed[at + 2] << 16 | unparsed[at + 3] << 8 | unparsed[at + 4];
        if (unparsed[at] == 3)
        {
            at += 5;
            continue;
        }
        if (unparsed[at] != 2 || unparsed.size() - at - 5 < n)
            break;
        std::string name(unparsed.begin() + at + 5, unparsed.begin() + at + 5 + n);
        at += 5 + n;
        uint32_t index = (uint32_t)requested.size();
        requested.push_back(name);
        auto found = project.find(name);
        if (found == project.end())
            continue;
        for (const track_key& k : found->second)
            Queue(SetKeyMessage(index, (uint32_t)k.row, k.value, (uint8_t)k.type));
    }
    unparsed.erase(unparsed.begin(), unparsed.begin() + at);
}

void EditorStandIn::Queue(const std::vector<uint8_t>& bytes)
{
    outbox.insert(outbox.end(), bytes.begin(), bytes.end());
}

bool StepUntil(EditorStandIn& e, const std::function<bool()>& done, double seconds)
{
    for (int i = 0; i < (int)(seconds * 200); ++i)
    {
        e.Step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace zarn_test
