/*
 * Turns a probe's captured text into records: SplitLines cuts it into lines, and ParseTicks and
 * ParseDraws each scan them and keep those of their own format, in printed order.
 */
#include "support/probe_output.h"

#include <cstdio>
#include <sstream>

namespace zarn_test
{

std::vector<std::string> SplitLines(const std::string& text)
{
    // A last line without a newline is kept, and empty text gives no lines.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<TickLine> ParseTicks(const std::string& output)
{
    std::vector<TickLine> ticks;
    for (const std::string& line : SplitLines(output))
    {
        TickLine t;
        // All 11 fields have to convert, so other lines and lines cut short before the last field
        // are dropped. The pressed, released and held fields are read as hexadecimal: held=10
        // gives 16.
        if (sscanf(line.c_str(),
                   "tick %d elapsed=%f delta=%f pressed=%x released=%x held=%x stick=%g,%g cursor=%g,%g same=%d",
                   &t.number, &t.elapsed, &t.delta, &t.pressed, &t.released, &t.held, &t.stickX, &t.stickY,
                   &t.cursorX, &t.cursorY, &t.sameRecord) == 11)
            ticks.push_back(t);
    }
    return ticks;
}

std::vector<DrawLine> ParseDraws(const std::string& output)
{
    std::vector<DrawLine> draws;
    for (const std::string& line : SplitLines(output))
    {
        DrawLine d;
        if (sscanf(line.c_str(), "draw delta=%f viewport=%d,%d,%d,%d aspect=%f screen=%dx%d", &d.delta,
                   &d.viewport[0], &d.viewport[1], &d.viewport[2], &d.viewport[3], &d.aspect, &d.screenWidth,
                   &d.screenHeight) == 8)
            draws.push_back(d);
    }
    return draws;
}

} // namespace zarn_test
