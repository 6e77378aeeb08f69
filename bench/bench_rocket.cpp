// Sync-track evaluation: one card frame (the driver's row update and the
// sixteen track samples) and one evaluation on a 100,000-key track, each
// against a bare baseline of plain arrays searched with std::upper_bound
// and interpolated inline. Also checks that evaluation never allocates.
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rocket/zarn-rocket.h"
#include "rocket_tracks.h"

// Counts every heap allocation in the process.
static std::atomic<long> allocations{0};
// These are glibc's own entry points. The replacements below forward to them, since calling malloc
// from within malloc would recurse without end.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void* malloc(size_t size)
{
    // Relaxed order is enough because only the total matters. operator new in the usual C++
    // library obtains its memory from malloc, so container growth is counted as well.
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace
{

using namespace zarn;

const sync_track* const cardTracks[] = {&faceX, &faceY, &faceScale, &faceRotation, &faceZeta, &presentX,
                                        &presentY, &presentZ, &presentScale, &presentVisible, &scrollX,
                                        &scrollY, &scrollSize, &greetX, &greetY, &greetSize};

// A sound without audio: the benchmark sets clock directly, and GetElapsedSeconds hands it back as
// the playing position. Frames can thus be stepped without waiting for real time.
class BenchSound : public Sound
{
public:
    float clock = 0.0f;
    bool LoadFile(const char*) override { return true; }
    bool LoadBuffer(const u8*, size_t) override { return false; }
    void UnloadData() override {}
    void Play(float, float) override {}
    void SetPaused(bool) override {}
    void SetLooping(bool) override {}
    void Stop() override {}
    float GetElapsedSeconds() override { return clock; }
    void SetElapsedSeconds(float seconds) override { clock = seconds; }
    SoundStatus GetStatus() override { return SoundPlaying; }
    void UpdatePlay() override {}
};

// The same keys as plain arrays, for the baseline.
struct BareTrack
{
    std::vector<int> rows;
    std::vector<float> values;
};

BareTrack Bare(const sync_track& t)
{
    BareTrack b;
    // Only rows and values are copied. The interpolation type is dropped, because the baseline
    // draws a straight line between any two keys.
    for (int i = 0; i < t.num_keys; ++i)
    {
        b.rows.push_back(t.keys[i].row);
        b.values.push_back(t.keys[i].value);
    }
    return b;
}

// Floor search and a straight line: the least any evaluation must do.
inline double BareValue(const BareTrack& t, double row)
{
    // Finds the first key beyond the row, so the key before it is the one in force. With keys at
    // rows 0, 3 and 6 and row 4.5, the search for 4 stops at 6, i becomes 1 and f is (4.5 - 3) / 3
    // = 0.5.
    auto it = std::upper_bound(t.rows.begin(), t.rows.end(), (int)row);
    if (it == t.rows.begin())
        return t.values.front();
    size_t i = (size_t)(it - t.rows.begin()) - 1;
    // From the last key onwards there is nothing to interpolate towards, so its value holds; this
    // also keeps the reads of i + 1 in range.
    if (i + 1 >= t.rows.size())
        return t.values.back();
    double f = (row - t.rows[i]) / (double)(t.rows[i + 1] - t.rows[i]);
    return t.values[i] + (t.values[i + 1] - t.values[i]) * f;
}

std::vector<track_key> ManyKeys(int count)
{
    std::vector<track_key> keys;
    // Keys lie three rows apart, values repeat every 97 keys and the types cycle through 1, 2 and
    // 3. Key 100 gets row 300, value 3 and type 2.
    for (int i = 0; i < count; ++i)
        keys.push_back({i * 3, (float)(i % 97), (key_type)(1 + i % 3)});
    return keys;
}

std::vector<double> RandomRows(int keyCount)
{
    // The fixed seed gives both evaluation benchmarks the same rows for the same key count. The
    // range reaches ten rows past either end, so positions outside the keys are exercised too.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> rows(-10.0, keyCount * 3.0 + 10.0);
    std::vector<double> out(4096);
    for (double& r : out)
        r = rows(random);
    return out;
}

void CheckNoAllocation(benchmark::State& state, long before)
{
    // The count is read before the counter is stored, because inserting into the counters map
    // allocates memory itself.
    long count = allocations.load() - before;
    state.counters["allocations"] = (double)count;
    if (count != 0)
        state.SkipWithError("evaluation allocated memory");
}

void BM_CardFrame(benchmark::State& state)
{
    BenchSound song;
    RocketSync::InitRocket(&song, 140.0f, 4);
    float sink = 0.0f;
    int frame = 0;
    // Taken after the set-up, so that allocations made by InitRocket do not count against the
    // evaluation.
    long before = allocations.load();
    for (auto _ : state)
    {
        // 16 ms frames through the 90 seconds the card's tracks cover.
        song.clock = (float)(frame++ % 5600) * 0.016f;
        // The row is updated once per frame, ahead of the sixteen samples. The frame number wraps
        // at 5600, which is 5600 * 0.016 = 89.6 s.
        RocketSync::UpdateRow();
        for (const sync_track* t : cardTracks)
            sink += RocketSync::GetFloat(*t);
        benchmark::DoNotOptimize(sink);
    }
    CheckNoAllocation(state, before);
    RocketSync::Disconnect();
}
BENCHMARK(BM_CardFrame);

void BM_CardFrameBare(benchmark::State& state)
{
    std::vector<BareTrack> tracks;
    for (const sync_track* t : cardTracks)
        tracks.push_back(Bare(*t));
    float sink = 0.0f;
    int frame = 0;
    for (auto _ : state)
    {
        float clock = (float)(frame++ % 5600) * 0.016f;
        // 140 beats a minute at 4 rows a beat is 140 / 60 * 4 = 9.33 rows a second, the same tempo
        // that BM_CardFrame passes to InitRocket.
        double row = 9.333333333333334 * (double)clock;
        benchmark::DoNotOptimize(row);
        for (const BareTrack& t : tracks)
            sink += (float)BareValue(t, row);
        benchmark::DoNotOptimize(sink);
    }
}
BENCHMARK(BM_CardFrameBare);

void BM_Evaluate(benchmark::State& state)
{
    int count = (int)state.range(0);
    std::vector<track_key> keys = ManyKeys(count);
    // The track only points at the keys, so the vector must stay alive and unchanged while the
    // loop runs.
    const sync_track track = {"many", keys.data(), count};
    std::vector<double> rows = RandomRows(count);
    size_t i = 0;
    long before = allocations.load();
    for (auto _ : state)
    {
        // The mask wraps the index over the 4096 prepared rows, which works because that count is
        // a power of two. No random numbers are drawn inside the loop.
        double v = sync_get_val_ref(track, rows[i++ & 4095]);
        benchmark::DoNotOptimize(v);
    }
    CheckNoAllocation(state, before);
    state.SetComplexityN(count);
}
// Runs with 100, 1000, 10000 and 100000 keys and fits the times to a logarithmic curve, the growth
// expected of a binary search.
BENCHMARK(BM_Evaluate)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oLogN);

void BM_EvaluateBare(benchmark::State& state)
{
    int count = (int)state.range(0);
    std::vector<track_key> keys = ManyKeys(count);
    BareTrack bare = Bare({"many", keys.data(), count});
    std::vector<double> rows = RandomRows(count);
    size_t i = 0;
    for (auto _ : state)
    {
        double v = BareValue(bare, rows[i++ & 4095]);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_EvaluateBare)->Arg(100000);

// Prints each measured figure against its baseline once the run ends.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            // Only real measurements are kept; the entries of the complexity fit are aggregates
            // and carry no time for a single benchmark.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        // The base class finishes its own output first, so the ratios come after the table.
        ConsoleReporter::Finalize();
        Ratio("one card frame (16 tracks)", "BM_CardFrame", "BM_CardFrameBare");
        Ratio("one evaluation, 100000 keys", "BM_Evaluate/100000", "BM_EvaluateBare/100000");
    }

private:
    void Ratio(const char* what, const std::string& measured, const std::string& baseline)
    {
        // Names include the argument, as in "BM_Evaluate/100000". The check comes first because
        // indexing a map with a missing name would insert a zero, which could end up as the
        // divisor.
        if (!nanoseconds.count(measured) || !nanoseconds.count(baseline))
            return;
        printf("%-30s %9.1f ns CPU, bare baseline %9.1f ns, ratio %.2f\n", what, nanoseconds[measured],
               nanoseconds[baseline], nanoseconds[measured] / nanoseconds[baseline]);
    }
    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
