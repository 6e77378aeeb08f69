// The sync editor's whole state machine from outside bytes: a stand-in
// editor on a real localhost socket answers the greeting and sends the
// input, and the program applies it frame by frame (keys set and deleted,
// seeks past the song's end, pauses, saves) with its files written into a
// scratch folder. Whatever arrives, tracks stay sorted, seeks stay within
// the song, and files written as a set read back as the keys held.
//
// Input: byte 0 holds the track count (1 to 4, low two bits) and whether a
// key-2 write follows (bit 2) and into a subfolder (bit 3); byte 1 gives
// each track's file before the start (two bits each: none, valid, damaged,
// a folder); the rest is the editor's stream.
#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fuzz_context.h"
#include "pc/pc-music.h"
#include "rocket/device.h"
#include "rocket/sync-editor.h"
#include "rocket/zarn-rocket.h"

namespace
{

track_key camKeys[] = {{0, 1.0f, KEY_LINEAR}, {8, 3.0f, KEY_STEP}};
track_key faceKeys[] = {{4, -2.0f, KEY_SMOOTH}, {12, 6.0f, KEY_RAMP}, {20, 0.5f, KEY_STEP}};
const sync_track compiled[] = {
    {"cam:x", camKeys, 2}, {"faceX", faceKeys, 3}, {"empty", nullptr, 0}, {"a/b", camKeys, 2}};

int listener = -1;
int home = -1;  // libFuzzer's working folder, where its own paths lead
std::string address;
std::string scratch;
zarn::MusicPC* song = nullptr;

void Fail(const char* what)
{
    fprintf(stderr, "fuzz_sync_editor: %s (%s)\n", what, strerror(errno));
    abort();
}

void Listen()
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (listener < 0 || bind(listener, (sockaddr*)&a, sizeof(a)) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, (sockaddr*)&a, &length) != 0)
        Fail("no localhost listener");
    address = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*)
{
    if (path != scratch)
        remove(path);
    return 0;
}

// Everything in the scratch folder is the target's own making.
void ClearScratch()
{
    nftw(scratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void RemoveScratch()
{
    ClearScratch();
    rmdir(scratch.c_str());
}

void PlaceFile(const sync_track& t, int kind)
{
    std::string path = sync_track_path("sync", t.name);
    create_leading_dirs(path.c_str());
    if (kind == 1)
        save_track(&t, path.c_str());
    else if (kind == 2)
        zarn_fuzz::WriteScratch(path, (const uint8_t*)"\x05\0\0\0\x01", 5);
    else if (kind == 3)
        mkdir(path.c_str(), 0777);
}

// Ends the connection with a reset, so no socket waits in TIME_WAIT.
void CloseHard(int fd)
{
    linger off = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof(off));
    close(fd);
}

bool RecvSome(int fd, std::string* into, size_t limit)
{
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (n > 0 && into->size() < limit)
        into->append(buffer, (size_t)n);
    return n > 0;
}

// Frames until the program has linked and greeted; the editor's end of
// the connection, or -1.
int Link(zarn::SyncEditor& editor)
{
    // A retry left over from the last input would be taken for this one.
    for (int stale; (stale = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
        CloseHard(stale);
    editor.Connect(address);
    int fd = -1;
    std::string greeting;
    for (int i = 0; i < 20000 && greeting.size() < 19; ++i)
    {
        editor.Update();
        if (fd < 0)
            fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0)
            RecvSome(fd, &greeting, 19);
        else
            poll(nullptr, 0, 1);
    }
    if (fd >= 0 && greeting.size() < 19)
    {
        close(fd);
        fd = -1;
    }
    return fd;
}

void SendAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0)
    {
        pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 100);
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        if (n > 0)
        {
            data += n;
            size -= (size_t)n;
        }
    }
}

// Waits until the program's end holds every byte sent.
void WaitDelivered(int fd)
{
    for (int i = 0; i < 1000; ++i)
    {
        int queued = 0;
        if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0)
            return;
        poll(nullptr, 0, 1);
    }
}

void CheckTracks(const zarn::SyncEditor& editor, int lastSongRow)
{
    for (size_t i = 0; i < editor.TrackCount(); ++i)
    {
        const sync_track* t = editor.Find(compiled[i].name);
        assert(t && t->num_keys >= 0 && t->num_keys <= zarn::SyncEditor::maxKeysPerTrack);
        for (int k = 1; k < t->num_keys; ++k)
            assert(t->keys[k - 1].row < t->keys[k].row);
        for (int k = 0; k < t->num_keys; ++k)
            assert(std::isfinite(t->keys[k].value) && t->keys[k].type >= KEY_STEP && t->keys[k].type < KEY_TYPE_COUNT);
    }
    assert(zarn::RocketSync::GetRow() <= (double)lastSongRow);
}

// A set the editor reports written reads back as the keys it holds.
void CheckWritten(const zarn::SyncEditor& editor, const char* folder)
{
    char here[4096];
    if (!getcwd(here, sizeof(here)) || chdir(folder) != 0)
        Fail("cannot enter the written folder");
    sync_device* d = sync_create_device("sync");
    for (size_t i = 0; i < editor.TrackCount(); ++i)
    {
        const sync_track* held = editor.Find(compiled[i].name);
        const sync_track* back = sync_get_track(d, compiled[i].name);
        assert(back && back->num_keys == held->num_keys);
        for (int k = 0; k < held->num_keys; ++k)
            assert(back->keys[k].row == held->keys[k].row && back->keys[k].type == held->keys[k].type &&
                   memcmp(&back->keys[k].value, &held->keys[k].value, sizeof(float)) == 0);
    }
    sync_destroy_device(d);
    if (chdir(here) != 0)
        Fail("cannot leave the written folder");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zarn_fuzz::QuietStdout();
    zarn_fuzz::MakeALContext();
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/zarn-fuzz-editor-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        Fail("no scratch folder");
    scratch = name.data();
    atexit(RemoveScratch);
    // A real song, so that seeks meet its end as they would in the card.
    song = new zarn::MusicPC();
    if (!song->LoadFile(ZARN_FIXTURES_DIR "/audio/gen-sine-stereo-44100-2s.ogg"))
        Fail("the 2 s song of the audio fixtures did not load");
    zarn::RocketSync::InitRocket(song, 140.0f, 4);
    zarn::RocketSync::StartSync();
    zarn::RocketSync::GetSingleton().Pause(true);
    Listen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The program saves into its working folder: the scratch one, for the
    // length of one input.
    home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || chdir(scratch.c_str()) != 0)
        Fail("cannot enter the scratch folder");
    ClearScratch();
    zarn::RocketSync::GetSingleton().Pause(true);
    zarn::RocketSync::SetRow(0);
    size_t tracks = 1 + (data[0] & 3);
    bool writeAll = (data[0] & 4) != 0;
    const char* folder = (data[0] & 8) ? "out" : ".";
    for (size_t i = 0; i < tracks; ++i)
        PlaceFile(compiled[i], (data[1] >> (2 * i)) & 3);

    int lastSongRow = (int)floor((song->GetSeekableSeconds() - 1e-3) * 4.0 * 140.0 / 60.0);
    {
        zarn::SyncEditor editor("sync", zarn::RocketSync::EditorHooks());
        for (size_t i = 0; i < tracks; ++i)
            editor.Track(compiled[i]);
        int fd = Link(editor);
        if (fd < 0)
            Fail("the program did not link to the stand-in");
        std::vector<uint8_t> stream(editor_server_greeting, editor_server_greeting + 12);
        stream.insert(stream.end(), data + 2, data + size);
        SendAll(fd, stream.data(), stream.size());
        WaitDelivered(fd);
        std::string ignored;
        for (size_t frame = 0; frame < 4 + size / 1024; ++frame)
        {
            editor.Update();
            while (RecvSome(fd, &ignored, 0))
            {
            }
            CheckTracks(editor, lastSongRow);
        }
        if (writeAll && editor.WriteAll(folder))
            CheckWritten(editor, folder);
        CloseHard(fd);
    }
    if (fchdir(home) != 0)
        Fail("cannot return to the working folder");
    close(home);
    return 0;
}
