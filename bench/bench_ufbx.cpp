// FBX loading layer: time per visible fixture against the reference
// library's own time from each dump (ufbx_load_ms), against a bare read of
// the same file, and the peak heap use of one load. The whole set is also
// loaded from memory (bytes read beforehand) beside the same loads from
// paths, so the cost of reading the file shows as a ratio.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <time.h>
#include <vector>

#include "ufbx/ufbx.h"

namespace
{

// Heap accounting through operator new/delete (the layer allocates only
// through them, apart from the fixed-size inflate state).
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* Track(size_t size)
{
    void* p = std::malloc(size + 16);
    if (!p)
        throw std::bad_alloc();
    *(size_t*)p = size;
    size_t now = liveBytes.fetch_add(size) + size;
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now))
    {
    }
    return (char*)p + 16;
}

void Untrack(void* p)
{
    if (!p)
        return;
    char* base = (char*)p - 16;
    liveBytes.fetch_sub(*(size_t*)base);
    std::free(base);
}

} // namespace

void* operator new(size_t size) { return Track(size); }
void* operator new[](size_t size) { return Track(size); }
void operator delete(void* p) noexcept { Untrack(p); }
void operator delete[](void* p) noexcept { Untrack(p); }
void operator delete(void* p, size_t) noexcept { Untrack(p); }
void operator delete[](void* p, size_t) noexcept { Untrack(p); }

namespace
{

struct Fixture
{
    std::string name;
    std::string path;
    size_t bytes = 0;
    double referenceMs = 0;
    bool ok = false;
};

std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> out;
    std::string dir = std::string(ZARN_FIXTURES_DIR) + "/fbx";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d))
    {
        std::string n = e->d_name;
        if (n.size() <= 4 || n.substr(n.size() - 4) != ".fbx")
            continue;
        Fixture f;
        f.name = n.substr(0, n.size() - 4);
        f.path = dir + "/" + n;
        std::ifstream json(dir + "/" + f.name + ".json");
        nlohmann::json ref = nlohmann::json::parse(json);
        f.referenceMs = ref["ufbx_load_ms"].get<double>();
        f.ok = ref["ok"].get<bool>();
        std::ifstream in(f.path, std::ios::binary | std::ios::ate);
        f.bytes = (size_t)in.tellg();
        out.push_back(f);
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    return out;
}

ufbx_load_opts Options()
{
    ufbx_load_opts opts;
    std::memset(&opts, 0, sizeof(opts));
    opts.target_axes = ufbx_axes_right_handed_y_up;
    opts.target_unit_meters = 1.0;
    return opts;
}

size_t DecodedBytes(const ufbx_scene* s)
{
    size_t total = 0;
    for (size_t i = 0; i < s->meshes.count; i++)
    {
        const ufbx_mesh* m = s->meshes.data[i];
        total += m->faces.count * sizeof(ufbx_face);
        total += m->vertex_position.values.count * sizeof(ufbx_vec3) + m->vertex_position.indices.count * 4;
        total += m->vertex_normal.values.count * sizeof(ufbx_vec3) + m->vertex_normal.indices.count * 4;
        total += m->vertex_uv.values.count * sizeof(ufbx_vec2) + m->vertex_uv.indices.count * 4;
    }
    return total;
}

// Bare baseline: reading the file's bytes, which every load does first.
void ReadOnly(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::vector<char> bytes(1 << 20);
    while (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size())
    {
    }
    std::fclose(f);
}

void BM_Load(benchmark::State& state, Fixture f)
{
    ufbx_load_opts opts = Options();
    size_t decoded = 0;
    size_t peak = 0;
    for (auto _ : state)
    {
        size_t before = liveBytes.load();
        peakBytes.store(before);
        ufbx_error error;
        ufbx_scene* scene = ufbx_load_file(f.path.c_str(), &opts, &error);
        peak = peakBytes.load() - before;
        if (scene)
            decoded = DecodedBytes(scene);
        ufbx_free_scene(scene);
    }
    state.counters["reference_ms"] = f.referenceMs;
    state.counters["file_bytes"] = (double)f.bytes;
    state.counters["peak_bytes"] = (double)peak;
    state.counters["peak_over_4file_plus_arrays"] = (double)peak / (4.0 * (double)f.bytes + (double)decoded);
}

void BM_ReadOnly(benchmark::State& state, Fixture f)
{
    for (auto _ : state)
        ReadOnly(f.path);
    state.counters["file_bytes"] = (double)f.bytes;
}

// All visible fixtures in one iteration: compare with the sum of the
// reference times.
void BM_LoadAll(benchmark::State& state, std::vector<Fixture> all)
{
    ufbx_load_opts opts = Options();
    double referenceTotal = 0;
    for (const Fixture& f : all)
        referenceTotal += f.referenceMs;
    for (auto _ : state)
    {
        for (const Fixture& f : all)
        {
            ufbx_error error;
            ufbx_free_scene(ufbx_load_file(f.path.c_str(), &opts, &error));
        }
    }
    state.counters["reference_total_ms"] = referenceTotal;
}

// Processor time of this thread (user and kernel), so the ratio below is
// not moved by other programs sharing the machine.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The whole set from paths and from bytes already in memory, interleaved
// (and taking turns at going first) so both see the same caches. Counters:
// the ratio of the two totals, and the ratio of the sums of each file's
// fastest load, which leaves out interruptions by other programs.
void BM_PathOverMemory(benchmark::State& state, std::vector<Fixture> all)
{
    ufbx_load_opts opts = Options();
    std::vector<std::string> files;
    for (const Fixture& f : all)
    {
        std::ifstream in(f.path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    double total[2] = {0, 0};  // [0] from path, [1] from memory
    std::vector<double> fastest[2] = {std::vector<double>(all.size(), 1e9), std::vector<double>(all.size(), 1e9)};
    bool pathFirst = true;
    for (auto _ : state)
    {
        for (size_t i = 0; i < all.size(); i++)
        {
            for (int turn = 0; turn < 2; turn++)
            {
                ufbx_error error;
                int mode = (turn == 0) == pathFirst ? 0 : 1;
                double t0 = ThreadSeconds();
                if (mode == 0)
                    ufbx_free_scene(ufbx_load_file(all[i].path.c_str(), &opts, &error));
                else
                    ufbx_free_scene(ufbx_load_memory(files[i].data(), files[i].size(), &opts, &error));
                double t = ThreadSeconds() - t0;
                total[mode] += t;
                fastest[mode][i] = std::min(fastest[mode][i], t);
            }
            pathFirst = !pathFirst;
        }
    }
    double fastestSum[2] = {0, 0};
    for (int mode = 0; mode < 2; mode++)
        for (double t : fastest[mode])
            fastestSum[mode] += t;
    state.counters["path_over_memory"] = total[0] / total[1];
    state.counters["path_over_memory_fastest"] = fastestSum[0] / fastestSum[1];
}

void BM_ReadAll(benchmark::State& state, std::vector<Fixture> all)
{
    for (auto _ : state)
        for (const Fixture& f : all)
            ReadOnly(f.path);
}

int Register()
{
    // glibc moves its mmap threshold and trims the heap as big blocks come
    // and go, so the same load can take several times as long depending on
    // which file ran before it. Fixed thresholds keep the allocator steady
    // and the ratios about our code.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    std::vector<Fixture> all = Fixtures();
    if (all.empty())
    {
        std::fprintf(stderr, "FBX fixtures missing under %s/fbx\n", ZARN_FIXTURES_DIR);
        std::exit(1);
    }
    for (const Fixture& f : all)
    {
        benchmark::RegisterBenchmark(("ufbx_load/" + f.name).c_str(), BM_Load, f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_only/" + f.name).c_str(), BM_ReadOnly, f)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("ufbx_load_all", BM_LoadAll, all)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("path_over_memory_all", BM_PathOverMemory, all)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_only_all", BM_ReadAll, all)->Unit(benchmark::kMillisecond);
    return 0;
}

int registered = Register();

} // namespace

BENCHMARK_MAIN();
