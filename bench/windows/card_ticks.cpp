// The card's own code in the platform loop, built alike for Linux and for
// Windows so the two can be run side by side (bench/windows/bench-wine.sh).
// It prints when the first frame was drawn (wall-clock seconds since the
// epoch, which the script compares with the moment it started the program)
// and, after ZARN_CARD_SECONDS of ticks, the tick rate and the median and
// 99th-percentile tick intervals. Run it from the folder that holds assets/.
#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "example.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

typedef std::chrono::steady_clock Clock;

Example example;
std::vector<double> tickTimes;
double tickSeconds = 20.0;
bool drawn = false;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void PrintStatsAndExit()
{
    std::vector<double> intervals;
    for (size_t i = 1; i < tickTimes.size(); ++i)
        intervals.push_back((tickTimes[i] - tickTimes[i - 1]) * 1000.0);
    std::sort(intervals.begin(), intervals.end());
    if (intervals.empty())
        intervals.push_back(0.0);
    double span = tickTimes.size() > 1 ? tickTimes.back() - tickTimes.front() : 1.0;
    printf("tick-stats %f %f %f\n", (double)(tickTimes.size() - 1) / span, intervals[intervals.size() / 2],
           intervals[(size_t)(intervals.size() * 0.99)]);
    fflush(stdout);
    DoProgramExit();
}

void Update()
{
    tickTimes.push_back(Now());
    if (GetController(0).ButtonPress(ButtonHome) || tickTimes.back() - tickTimes.front() >= tickSeconds)
    {
        PrintStatsAndExit();
        return;
    }
    example.Update();
}

void Draw()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    example.Draw();
    if (!drawn)
    {
        drawn = true;
        glFinish();
        double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        printf("first-frame %.6f\n", wall);
        fflush(stdout);
    }
}

} // namespace

int main()
{
    if (const char* s = getenv("ZARN_CARD_SECONDS"))
        tickSeconds = atof(s);
    tickTimes.reserve(1 << 16);
    InitSystem(Screen4x3,
               [] {
                   glClearColor(0.96862745f, 1.0f, 0.68235296f, 0.0f);
                   example.Init();
               },
               Update, Draw, FlagFullScreen);
    return 1;
}
