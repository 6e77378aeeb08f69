// Parses what tests/probes/probe_platform prints each tick and each draw.
#pragma once

#include <string>
#include <vector>

namespace zarn_test
{

// One parsed tick line. ParseTicks keeps a record only when every field was read, so a partial
// line never passes defaults on as values.
struct TickLine
{
    int number = 0;
    float elapsed = 0, delta = 0;
    unsigned pressed = 0, released = 0, held = 0;
    float stickX = 0, stickY = 0, cursorX = 0, cursorY = 0;
    int sameRecord = 0;
};

// One parsed draw line, under the same rule: all eight numbers or no record.
struct DrawLine
{
    float delta = 0;
    int viewport[4] = {0, 0, 0, 0};
    float aspect = 0;
    int screenWidth = 0, screenHeight = 0;
};

std::vector<TickLine> ParseTicks(const std::string& output);
std::vector<DrawLine> ParseDraws(const std::string& output);
std::vector<std::string> SplitLines(const std::string& text);

} // namespace zarn_test
