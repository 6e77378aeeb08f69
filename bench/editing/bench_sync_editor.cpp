// The card's link to an editor under load: the whole card runs in a child on
// the platform loop while an editor stand-in thread sends 1000 key edits
// over localhost, one after another, each once the card has shown the last
// (the run lasts 40 s, ZARN_BENCH_SECONDS, whether or not all were sent).
// Reports, in ticks, how long an edit takes from leaving the editor to the
// first update that reads it (median and 99th percentile), and the tick
// rate with the link busy as a ratio of the same card's rate with no editor
// measured in the same run. A second benchmark sends 64 KiB of SAVE_TRACKS
// to a SyncEditor holding the card's tracks and reports the longest
// Update against one save of the same files, measured in the same run.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <GL/gl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "example.h"
#include "rocket/sync-editor.h"
#include "rocket/track.h"
#include "rocket/zarn-rocket.h"
#include "rocket_tracks.h"
#include "zarn-main.h"

using namespace zarn;

namespace
{

typedef std::chrono::steady_clock Clock;

const int kEdits = 1000;

std::string SelfPath()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    path[n > 0 ? n : 0] = '\0';
    return path;
}

// --- the child: the card, optionally with an editor stand-in thread ---

const float kValueBase = 100000.0f;  // edit i holds kValueBase + i

Example example;
std::atomic<long> ticks{0};
std::atomic<long> shownAtTick{0};
std::atomic<int> shownEdit{-1};  // the last edit the card has read
std::mutex latencyLock;
std::vector<long> latencies;     // filled by the stand-in thread
std::vector<double> tickTimes;
double runSeconds = 40.0;  // both runs cover the same stretch of the song

void PutU32(uint8_t* out, uint32_t v)
{
    out[0] = (uint8_t)(v >> 24);
    out[1] = (uint8_t)(v >> 16);
    out[2] = (uint8_t)(v >> 8);
    out[3] = (uint8_t)v;
}

bool ReadExactly(int fd, size_t count)
{
    uint8_t buffer[256];
    while (count > 0)
    {
        ssize_t n = recv(fd, buffer, std::min(count, sizeof(buffer)), 0);
        if (n <= 0)
            return false;
        count -= (size_t)n;
    }
    return true;
}

// The card's tracks in the order they are first read, which gives their
// indices: the card's fifteen, then faceRotation, which only this program
// reads, after the card's first update.
const sync_track* const cardTracks[] = {
    &faceX,   &faceY,   &faceScale,  &faceZeta, &presentX, &presentY, &presentZ,  &presentVisible,
    &presentScale, &scrollX, &scrollY, &scrollSize, &greetX, &greetY, &greetSize, &faceRotation,
};
const uint32_t rotationIndex = 15;

// Reads the card's track requests and answers them as an editor holding the
// compiled keys does, so the linked card draws what the unlinked one draws.
bool AnswerRequests(int fd)
{
    size_t requests = 0;
    std::vector<uint8_t> answer;
    for (uint32_t i = 0; i < sizeof(cardTracks) / sizeof(cardTracks[0]); ++i)
    {
        const sync_track* t = cardTracks[i];
        requests += 5 + strlen(t->name);
        for (int k = 0; k < t->num_keys; ++k)
        {
            uint8_t m[14] = {0};
            PutU32(m + 1, i);
            PutU32(m + 5, (uint32_t)t->keys[k].row);
            uint32_t bits;
            memcpy(&bits, &t->keys[k].value, 4);
            PutU32(m + 9, bits);
            m[13] = (uint8_t)t->keys[k].type;
            answer.insert(answer.end(), m, m + sizeof(m));
        }
    }
    return ReadExactly(fd, requests) && send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) == (ssize_t)answer.size();
}

// Accepts the card, answers its greeting and track requests, and gives
// faceRotation (a track the card itself never reads) a key at
// row 0 holding the edit's number, waiting for the card to read each before
// sending the next.
void StandIn(int listener)
{
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0 || !ReadExactly(fd, 19) || send(fd, "hello, demo!", 12, MSG_NOSIGNAL) != 12 || !AnswerRequests(fd))
        return;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // What the card sends from now on (rows) is drained so that its sends
    // never back up.
    std::thread([fd] {
        uint8_t sink[4096];
        while (recv(fd, sink, sizeof(sink), 0) > 0)
        {
        }
    }).detach();
    std::mt19937 random(7);
    for (int i = 0; i < kEdits; ++i)
    {
        // Edits arrive at random points between and during ticks.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 10000));
        uint8_t m[14] = {0};
        PutU32(m + 1, rotationIndex);
        PutU32(m + 5, 0);
        float value = kValueBase + (float)i;
        uint32_t bits;
        memcpy(&bits, &value, 4);
        PutU32(m + 9, bits);
        long sentAt = ticks.load();
        if (send(fd, m, sizeof(m), MSG_NOSIGNAL) != (ssize_t)sizeof(m))
            break;
        while (shownEdit.load() < i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::lock_guard<std::mutex> hold(latencyLock);
        latencies.push_back(shownAtTick.load() - sentAt);
    }
}

double Now()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void Finish()
{
    double seconds = tickTimes.back() - tickTimes.front();
    std::vector<long> sorted;
    {
        std::lock_guard<std::mutex> hold(latencyLock);
        sorted = latencies;
    }
    std::sort(sorted.begin(), sorted.end());
    long median = sorted.empty() ? -1 : sorted[sorted.size() / 2];
    long p99 = sorted.empty() ? -1 : sorted[std::min(sorted.size() - 1, (size_t)(sorted.size() * 0.99))];
    printf("link-stats %f %ld %ld %zu\n", (double)(tickTimes.size() - 1) / seconds, median, p99, sorted.size());
    fflush(stdout);
    DoProgramExit();
}

void TickUpdate()
{
    long t = ++ticks;
    tickTimes.push_back(Now());
    example.Update();
    const sync_track& rotation = RocketSync::Track(faceRotation);
    int at = sync_find_key(&rotation, 0);
    if (at >= 0)
    {
        int seen = (int)(rotation.keys[at].value - kValueBase);
        if (seen > shownEdit.load())
        {
            shownAtTick = t;
            shownEdit = seen;
        }
    }
    bool over = tickTimes.back() - tickTimes.front() >= runSeconds;
    if (over || GetController(0).ButtonPress(ButtonHome))
        Finish();
}

void TickDraw()
{
    cross_glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    example.Draw();
}

int RunChild(bool withEditor)
{
    if (const char* s = getenv("ZARN_BENCH_SECONDS"))
        runSeconds = atof(s);
    tickTimes.reserve(1 << 16);
    // A listener that is closed again gives a port no editor answers on.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (bind(listener, (sockaddr*)&a, sizeof(a)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (sockaddr*)&a, &length) != 0)
        return 1;
    std::string address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    setenv("ZARN_SYNC_EDITOR", address.c_str(), 1);
    if (withEditor)
        std::thread(StandIn, listener).detach();
    else
        close(listener);
    if (chdir(ZARN_SOURCE_DIR) != 0)
        return 1;
    InitSystem(Screen4x3,
               [] {
                   glClearColor(0.96862745f, 1.0f, 0.68235296f, 0.0f);
                   example.Init();
               },
               TickUpdate, TickDraw, FlagFullScreen);
    return 1;
}

struct Stats
{
    double ticksPerSecond = 0;
    long median = -1, p99 = -1;
    size_t edits = 0;
};

bool RunAndRead(const char* mode, Stats* stats)
{
    std::string command = SelfPath() + " " + mode;
    FILE* child = popen(command.c_str(), "r");
    char line[512];
    bool found = false;
    while (child && fgets(line, sizeof(line), child))
    {
        if (sscanf(line, "link-stats %lf %ld %ld %zu", &stats->ticksPerSecond, &stats->median, &stats->p99,
                   &stats->edits) == 4)
            found = true;
    }
    if (child)
        pclose(child);
    return found;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Unlinked and busy runs alternate, three of each, so that a shared
// machine's load falls on both alike; the ratio compares their medians.
void BM_EditorLinkTicks(benchmark::State& state)
{
    std::vector<double> unlinkedRates, busyRates, medians, p99s;
    size_t edits = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < 3; ++round)
        {
            Stats unlinked, linked;
            if (!RunAndRead("--card-unlinked", &unlinked) || !RunAndRead("--card-linked", &linked))
            {
                state.SkipWithError("a card run printed no statistics (is DISPLAY set?)");
                return;
            }
            unlinkedRates.push_back(unlinked.ticksPerSecond);
            busyRates.push_back(linked.ticksPerSecond);
            medians.push_back((double)linked.median);
            p99s.push_back((double)linked.p99);
            edits += linked.edits;
        }
    }
    state.counters["unlinked_ticks_per_s"] = Median(unlinkedRates);
    state.counters["busy_ticks_per_s"] = Median(busyRates);
    state.counters["busy_rate_ratio"] = Median(busyRates) / Median(unlinkedRates);
    state.counters["edits"] = (double)edits;
    state.counters["latency_median_ticks"] = Median(medians);
    state.counters["latency_p99_ticks"] = *std::max_element(p99s.begin(), p99s.end());
}
BENCHMARK(BM_EditorLinkTicks)->Iterations(1)->Unit(benchmark::kSecond);

// --- a flood of SAVE_TRACKS against a SyncEditor in this process ---

// A listener on a free localhost port; -1 when none could be made.
int ListenOnLoopback(std::string* address)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (listener < 0 || bind(listener, (sockaddr*)&a, sizeof(a)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (sockaddr*)&a, &length) != 0)
    {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    *address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    return listener;
}

// Accepts the program, answers its greeting and sends `flood`; what the
// program sends is drained until it closes.
void FloodingStandIn(int listener, const std::vector<uint8_t>* flood, std::atomic<bool>* sent)
{
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0 || !ReadExactly(fd, 19) || send(fd, "hello, demo!", 12, MSG_NOSIGNAL) != 12)
    {
        *sent = true;
        return;
    }
    std::thread drain([fd] {
        uint8_t sink[4096];
        while (recv(fd, sink, sizeof(sink), 0) > 0)
        {
        }
    });
    size_t at = 0;
    while (at < flood->size())
    {
        ssize_t n = send(fd, flood->data() + at, flood->size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += (size_t)n;
    }
    *sent = true;
    drain.join();
    close(fd);
}

double SecondsOf(const std::function<void()>& step)
{
    Clock::time_point start = Clock::now();
    step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const sync_track* const kCardTracks[] = {
    &faceX,    &faceY,    &faceScale,      &faceRotation, &faceZeta, &presentX,   &presentY, &presentZ,
    &presentScale, &presentVisible, &scrollX, &scrollY, &scrollSize, &greetX, &greetY, &greetSize,
};

void BM_SaveTracksFlood(benchmark::State& state)
{
    char folder[] = "/tmp/zarn-bench-save-XXXXXX";
    char previous[4096];
    if (!mkdtemp(folder) || !getcwd(previous, sizeof(previous)) || chdir(folder) != 0)
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    double longest = 0.0, oneSave = 1e9;
    long frames = 0;
    for (auto _ : state)
    {
        SyncEditor editor("sync", RocketSync::EditorHooks());
        for (const sync_track* t : kCardTracks)
            editor.Track(*t);
        // The baseline: one save of the same files, the fastest of five.
        for (int i = 0; i < 5; ++i)
            oneSave = std::min(oneSave, SecondsOf([&] { editor.SaveTrackFiles("."); }));

        std::string address;
        int listener = ListenOnLoopback(&address);
        if (listener < 0)
        {
            state.SkipWithError("no localhost listener");
            break;
        }
        std::vector<uint8_t> flood(64 * 1024, 5);
        std::atomic<bool> sent{false};
        std::thread standIn(FloodingStandIn, listener, &flood, &sent);
        editor.Connect(address);
        Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (!editor.IsLinked() && Clock::now() < giveUp)
        {
            editor.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The flood is all applied well within 64 frames after it was sent,
        // even at the old 4096 messages a frame.
        for (int after = 0; after < 64 && editor.IsLinked();)
        {
            longest = std::max(longest, SecondsOf([&] { editor.Update(); }));
            ++frames;
            if (sent)
                ++after;
        }
        editor.Connect("127.0.0.1:1");  // ends the link, so the stand-in's drain ends
        editor.Update();
        standIn.join();
        close(listener);
    }
    state.counters["longest_frame_ms"] = longest * 1e3;
    state.counters["one_save_ms"] = oneSave * 1e3;
    state.counters["longest_frame_in_saves"] = longest / oneSave;
    state.counters["frames"] = (double)frames;
    if (chdir(previous) != 0)
        state.SkipWithError("could not return to the working folder");
    std::string clean = std::string("rm -rf '") + folder + "'";
    if (system(clean.c_str()) != 0)
        state.SkipWithError("could not remove the scratch folder");
}
BENCHMARK(BM_SaveTracksFlood)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--card-unlinked") == 0)
            return RunChild(false);
        if (strcmp(argv[i], "--card-linked") == 0)
            return RunChild(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
