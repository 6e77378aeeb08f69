// How well the main loop holds its 16 ms tick: the program runs itself as a
// child with an empty application on the display for ten seconds and
// reports ticks per second and the median and 99th-percentile interval.
// Beside it, the cost of one controller frame and of the colour helpers.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cross/zarn-input.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

std::vector<double> tickTimes;
double loopSeconds = 10.0;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Every tick only records its time until ten seconds have passed; that tick then computes and
// prints the figures. A perfect 16 ms tick gives 625 intervals, with the median at index 312 and
// the 99th percentile at 618.
void ChildUpdate()
{
    tickTimes.push_back(Now());
    if (tickTimes.back() - tickTimes.front() < loopSeconds)
        return;
    std::vector<double> intervals;
    for (size_t i = 1; i < tickTimes.size(); ++i)
        intervals.push_back((tickTimes[i] - tickTimes[i - 1]) * 1000.0);
    std::sort(intervals.begin(), intervals.end());
    double span = tickTimes.back() - tickTimes.front();
    printf("loop-stats %f %f %f\n", (double)intervals.size() / span, intervals[intervals.size() / 2],
           intervals[(size_t)(intervals.size() * 0.99)]);
    // The parent reads through a pipe, which is block-buffered, so the line is flushed before the
    // exit is requested.
    fflush(stdout);
    DoProgramExit();
}

int RunLoopChild()
{
    // Ten seconds at 16 ms need about 626 entries, so the vector does not reallocate in the middle
    // of a run.
    tickTimes.reserve(4096);
    InitSystem(Screen4x3, [] {}, ChildUpdate, [] {}, 0);
    return 1;
}

void BM_LoopTicks(benchmark::State& state)
{
    double perSecond = 0, median = 0, p99 = 0;
    for (auto _ : state)
    {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
        // Terminates the path, which readlink does not do; on failure it becomes an empty string.
        self[n > 0 ? n : 0] = 0;
        std::string command = std::string(self) + " --loop-child";
        FILE* child = popen(command.c_str(), "r");
        char line[512];
        bool found = false;
        // The child's output is read to its end, and lines that do not yield all three numbers are
        // ignored.
        while (child && fgets(line, sizeof(line), child))
            if (sscanf(line, "loop-stats %lf %lf %lf", &perSecond, &median, &p99) == 3)
                found = true;
        if (child)
            pclose(child);
        if (!found)
        {
            state.SkipWithError("the loop child printed no statistics (is DISPLAY set?)");
            return;
        }
    }
    state.counters["ticks_per_s"] = perSecond;
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    // A 16 ms tick allows at most 1000 / 16 = 62.5 ticks per second, so 1.0 means the loop kept
    // its full rate.
    state.counters["ceiling_ratio"] = perSecond / 62.5;
}
BENCHMARK(BM_LoopTicks)->Iterations(1)->Unit(benchmark::kSecond);

// Calls the input handlers directly, with no window or event loop. The key goes down and up within
// one pass, so no pass begins with it still pressed.
void BM_ControllerFrame(benchmark::State& state)
{
    for (auto _ : state)
    {
        keyboardDown('1', 0, 0);
        mouseMove(100, 200);
        mouseKey(0, 0, 0, 0);
        keyboardUp('1', 0, 0);
        glutController.StartFrame();
        benchmark::DoNotOptimize(glutController.heldButtons);
    }
}
BENCHMARK(BM_ControllerFrame);

void BM_ColorHelpers(benchmark::State& state)
{
    u32 c = 0x12345678;
    for (auto _ : state)
    {
        ColorFloats f = ColorToFloats(c);
        // The result feeds the next pass, so the conversions form a dependent chain that the
        // compiler cannot lift out of the loop.
        c = ComponentsToColor(ColorToComponents(c + 1));
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_ColorHelpers);

} // namespace

int main(int argc, char** argv)
{
    // The child must be recognised before the benchmark library starts, or it would run the
    // benchmarks and launch children of its own.
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--loop-child") == 0)
            return RunLoopChild();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
