// The bytes of an editor's messages, for the tests that feed them to the
// link or its reader: socket-free, so every build of the tests has them.
#include "support/editor_standin.h"

#include <cstring>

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

} // namespace zarn_test
