// The editor link's network side on real sockets: who speaks first about
// the row when a link comes up, what each (re)link takes from the editor,
// what the editor sent just before it went away, and, in a mount namespace
// of their own, a name server that never answers and a name whose first
// address refuses or drops the connection. Only loopback addresses are used.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "rocket/device.h"
#include "rocket/sync-editor.h"
#include "rocket/zarn-rocket.h"
#include "support/editor_standin.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/sync_editor_fixture.h"

using namespace zarn;
using namespace zarn_test;

namespace
{

typedef std::map<std::string, std::vector<track_key>> Project;

class EditorLinkTest : public SyncEditorTest
{
protected:
    // The program's three tracks hold what `project` holds (and nothing
    // where it holds no track).
    bool Holds(const Project& project)
    {
        for (const char* name : {"cam:x", "faceX", "empty"})
        {
            auto held = project.find(name);
            if (!SameKeys(held == project.end() ? std::vector<track_key>() : held->second, Keys(*editor->Find(name))))
                return false;
        }
        return true;
    }
};

// `count` keys from `first` on, one row apart.
std::vector<track_key> KeyRun(int first, int count)
{
    std::vector<track_key> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back({first + i, (float)i, KEY_LINEAR});
    return keys;
}

} // namespace

TEST_F(EditorLinkTest, TakesTheEditorsRowOnLinkingBeforeReportingItsOwn)
{
    // The editor says it is paused at row 64 on accepting: together with its
    // greeting, or in a later segment.
    for (bool withGreeting : {true, false})
    {
        SCOPED_TRACE(withGreeting ? "with the greeting" : "after the greeting");
        NewEditor();
        RocketSync::SetRow(0);
        RocketSync::GetSingleton().Pause(false);
        EditorStandIn e;
        e.project = CompiledProject();
        const Bytes opening = Concat({PauseMessage(1), SetRowMessage(64)});
        if (withGreeting)
            e.Queue(opening);
        editor->Connect(e.Address());
        ASSERT_TRUE(RunUntil(e, [&] { return editor->IsLinked() && e.requested.size() == 3; }));
        if (!withGreeting)
            e.Queue(opening);
        ASSERT_TRUE(RunUntil(e, [&] { return RocketIsPlaying() == 0; }));
        EXPECT_NEAR(64.0, RocketSync::GetRow(), 1e-4);
        EXPECT_EQ(GetTracks(), e.received) << "the program reported a row of its own";

        // Played on, the rows reported go on from the editor's.
        e.Queue(PauseMessage(0));
        ASSERT_TRUE(RunUntil(e, [&] { return e.received.size() > GetTracks().size(); }));
        std::vector<uint32_t> rows = RowsSent(e.received, GetTracks().size());
        ASSERT_FALSE(rows.empty());
        EXPECT_GE(rows.front(), 64u);
    }
}

TEST_F(EditorLinkTest, EachLinkTakesTheTracksAsTheEditorHoldsThem)
{
    const int cap = SyncEditor::maxKeysPerTrack;
    struct Case
    {
        const char* what;
        Project before, after;
    };
    const Case cases[] = {
        {"keys deleted and added while the link was down",
         CompiledProject(),
         {{"cam:x", {{0, 1.0f, KEY_LINEAR}}}, {"faceX", Keys(faceX)}, {"empty", {{5, 2.0f, KEY_RAMP}}}}},
        {"a track filled by a burst, then moved while the link was down",
         {{"empty", KeyRun(0, cap)}},
         {{"empty", KeyRun(cap, cap)}}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        NewEditor();
        auto e = std::make_unique<EditorStandIn>();
        int port = e->Port();
        e->project = k.before;
        Link(*e);
        ASSERT_TRUE(RunUntil(*e, [&] { return Holds(k.before); }));

        // The editor restarts holding other keys.
        e.reset();
        EditorStandIn elsewhere;
        ASSERT_TRUE(RunUntil(elsewhere, [&] { return !editor->IsLinked(); }));
        testing::internal::CaptureStdout();
        e.reset(new EditorStandIn(port));
        ASSERT_TRUE(e->Listening());
        e->project = k.after;
        Link(*e);
        bool holds = RunUntil(*e, [&] { return Holds(k.after); });
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(holds);
        EXPECT_TRUE(editor->IsLinked()) << said;
        EXPECT_EQ(std::string::npos, said.find("ended")) << said;
    }
}

TEST_F(EditorLinkTest, AppliesWhatTheEditorSentBeforeItWentAway)
{
    const int many = SyncEditor::maxMessagesPerUpdate + 100;
    struct Case
    {
        const char* what;
        int keys;    // SET_KEYs on "empty" before the save, over 100 rows
        bool reset;  // ends with a reset rather than a close
        const char* line;
    };
    const Case cases[] = {
        {"a key and a save, then a close", 1, false, "the editor closed the connection"},
        {"more than a frame applies, then a close", many, false, "the editor closed the connection"},
        {"a key and a save, then a reset", 1, true, "reading failed: Connection reset by peer"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        unlink("sync_empty.track");
        NewEditor();
        EditorStandIn e;
        Link(e);
        // Sent in one go, and gone before the program's next frame.
        Bytes burst;
        for (int i = 0; i < k.keys; ++i)
        {
            Bytes m = SetKeyMessage(2, (uint32_t)(i % 100), 0.25f * (float)i, 1);
            burst.insert(burst.end(), m.begin(), m.end());
        }
        burst.push_back(5);
        e.Queue(burst);
        for (int i = 0; i < 100 && e.Queued() > 0; ++i)
            e.Step();
        ASSERT_EQ(0u, e.Queued());
        testing::internal::CaptureStdout();
        if (k.reset)
            e.Reset();
        else
            e.Disconnect();
        ASSERT_TRUE(RunUntil(e, [&] { return !editor->IsLinked(); }));
        std::string said = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, said.find("ended: " + std::string(k.line))) << said;
        EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;

        // The last key sent to each row holds it.
        std::vector<track_key> expected;
        for (int i = std::max(0, k.keys - 100); i < k.keys; ++i)
            expected.push_back({i % 100, 0.25f * (float)i, KEY_LINEAR});
        std::sort(expected.begin(), expected.end(), [](const track_key& a, const track_key& b) { return a.row < b.row; });
        EXPECT_TRUE(SameKeys(expected, Keys(*editor->Find("empty"))));
        sync_device* d = sync_create_device("sync");
        EXPECT_TRUE(SameKeys(expected, Keys(*sync_get_track(d, "empty")))) << "the save was lost";
        sync_destroy_device(d);
    }
}

namespace
{

// Runs `argv` with `file` bound over `target` in a mount namespace of its
// own, so the machine's resolver settings stay as they are.
std::vector<std::string> WithFileBound(const std::string& file, const std::string& target,
                                       const std::vector<std::string>& argv)
{
    std::string unshare = Shell("command -v unshare").out;
    unshare = unshare.substr(0, unshare.find('\n'));
    EXPECT_FALSE(unshare.empty()) << "unshare (util-linux) is missing";
    std::vector<std::string> all = {unshare, "-m", "--", "sh", "-c", "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                                    "sh", file, target};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

// A UDP socket on a loopback address's port 53 that reads and never answers.
class SilentNameServer
{
public:
    explicit SilentNameServer(const char* ip)
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        inet_pton(AF_INET, ip, &a.sin_addr);
        if (bind(fd, (sockaddr*)&a, sizeof(a)) != 0)
            why = strerror(errno);
    }
    ~SilentNameServer() { close(fd); }
    int Queries()
    {
        int n = 0;
        char buffer[1500];
        while (recv(fd, buffer, sizeof(buffer), 0) > 0)
            ++n;
        return n;
    }
    std::string why;

private:
    int fd = -1;
};

// A listener on [::1]:port whose accept queue is full: Linux then drops
// every new SYN, as a host that swallows packets does.
class SwampedListener
{
public:
    explicit SwampedListener(int port)
    {
        sockaddr_in6 a = {};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons((uint16_t)port);
        a.sin6_addr = in6addr_loopback;
        listenFd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(listenFd, (sockaddr*)&a, sizeof(a)) != 0 || listen(listenFd, 0) != 0)
            return;
        // One connection, never accepted, fills a queue of backlog 0.
        fillerFd = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fillerFd, (sockaddr*)&a, sizeof(a));
        pollfd p = {fillerFd, POLLOUT, 0};
        filled = poll(&p, 1, 5000) == 1;
    }
    ~SwampedListener()
    {
        close(fillerFd);
        close(listenFd);
    }
    bool filled = false;

private:
    int listenFd = -1;
    int fillerFd = -1;
};

} // namespace

TEST(EditorLinkLookup, FramesGoOnWhileTheNameServerNeverAnswers)
{
    SilentNameServer server("127.53.0.1");
    ASSERT_EQ("", server.why) << "binding 127.53.0.1:53 needs root";
    std::string dir = MakeTempDir();
    // Each lookup waits 30 s five times before it gives up.
    WriteFileBytes(dir + "/resolv.conf", "nameserver 127.53.0.1\noptions timeout:30 attempts:5\n");
    ProcessOptions options;
    options.timeoutSeconds = 60.0;
    ProcessResult r = RunProcess(
        WithFileBound(dir + "/resolv.conf", "/etc/resolv.conf", {ProbePath("probe_editor_link"), "studio-pc:1338", "2000"}),
        options);
    // It ran its frames and ended while the lookup was still waiting.
    EXPECT_TRUE(r.exited && r.exitCode == 0) << "signal " << r.signal << (r.timedOut ? ", killed at the deadline\n" : "\n")
                                             << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("2000 frames")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("no editor")) << r.out;
    EXPECT_GT(server.Queries(), 0) << "the lookup never reached the silent name server";
    Shell("rm -rf '" + dir + "'");
}

TEST(EditorLinkLookup, TriesEachAddressOfTheNameInTurn)
{
    for (bool swamped : {false, true})
    {
        SCOPED_TRACE(swamped ? "::1 drops the connection" : "::1 refuses the connection");
        // The editor listens on IPv4 only; the name gives ::1 first.
        EditorStandIn e;
        ASSERT_TRUE(e.Listening());
        std::unique_ptr<SwampedListener> first;
        if (swamped)
        {
            first.reset(new SwampedListener(e.Port()));
            ASSERT_TRUE(first->filled);
        }
        std::string dir = MakeTempDir();
        WriteFileBytes(dir + "/hosts", "::1 zarn-editor\n127.0.0.1 zarn-editor\n");
        std::string address = "zarn-editor:" + std::to_string(e.Port());
        BackgroundProcess probe(WithFileBound(dir + "/hosts", "/etc/hosts",
                                              {ProbePath("probe_editor_link"), address, "30000", "until-linked"}));
        bool linked = false;
        for (int i = 0; i < 6000 && !linked && probe.Running(); ++i)
        {
            e.Step();
            linked = probe.WaitForOutput("linked after", 0.005);
        }
        ProcessResult r = probe.Wait(60.0);
        EXPECT_TRUE(linked) << probe.Output() << r.err;
        EXPECT_EQ("hello, synctracker!", e.greeting);
        EXPECT_NE(std::string::npos, probe.Output().find("connected to " + address)) << probe.Output();
        EXPECT_TRUE(r.exited && r.exitCode == 0) << r.out << r.err;
        Shell("rm -rf '" + dir + "'");
    }
}
