// editor-link: the TCP connection to a sync editor, polled once per frame.
//
// Nothing here holds a frame: the editor's name is looked up on a thread of
// its own, and connecting, greeting, reading and writing each go as far as
// the socket allows in one Poll and carry on in the next. The addresses a
// name gives are tried in turn, each for a few seconds at most; with no
// editor at any of them the link tries again every 1.5 s. Received bytes
// wait in a small inbox for the caller to parse; the link itself only
// knows the greeting. Depends on rocket/editor-resolve, the sockets of
// source/port and the C++ standard library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rocket/editor-resolve.h"

namespace zarn
{

class EditorLink
{
public:
    typedef std::chrono::steady_clock Clock;

    static const char* const defaultAddress;     // "localhost:1338"
    static constexpr size_t inboxLimit = 64 * 1024;  // bytes held before parsing
    static constexpr size_t outboxLimit = 1024 * 1024;

    EditorLink() = default;
    EditorLink(const EditorLink&) = delete;
    EditorLink& operator=(const EditorLink&) = delete;
    ~EditorLink();

    // Splits "host:port" (the port 1 to 65535); false, with the link left
    // idle, for an address that cannot be one. The first attempt to connect
    // is made by the next Poll.
    bool Start(const std::string& address);
    // The address the environment variable ZARN_SYNC_EDITOR names, else
    // (unset, empty or "1") the default; a malformed value is reported and
    // the default used.
    static std::string AddressFromEnvironment();

    // One step of everything that is waiting.
    void Poll();
    // True after the Poll in which the editor answered the greeting, until
    // the next Poll; what the editor sent with its answer is in the inbox.
    bool JustLinked() const { return justLinked; }
    // Linked, or the editor has closed but left whole messages unread.
    bool IsLive() const { return state == Live; }
    const std::string& Address() const { return address; }

    const std::vector<uint8_t>& Inbox() const { return inbox; }
    void Consume(size_t count);
    // Says that no whole message is left in the inbox: after the editor has
    // closed its end, nothing will complete one, so the link ends here.
    void InboxSettled();
    // Queues bytes for the editor; they leave on this and later Polls.
    // False when they were not queued: no link, or no more room.
    bool Send(const uint8_t* data, size_t size);
    // Sends what is queued as far as the socket takes it; false when the
    // link ended. Once the editor has closed, what is queued is let go.
    bool Flush();
    // Ends the link with one line naming why, and schedules a new attempt.
    void Drop(const std::string& why);

private:
    enum State
    {
        Idle,        // waiting for the next attempt
        Resolving,   // the name lookup is in flight
        Connecting,  // non-blocking connect to one address in flight
        Greeting,    // greeting sent, waiting for the editor's answer
        Live
    };

    void BeginAttempt();
    void FinishLookup();
    void ConnectNext();
    void FinishConnect();
    void ReadGreeting();
    void Linked();
    void ReadMessages();
    bool ReadAvailable(std::vector<uint8_t>& into, size_t limit, std::string* ended);
    void CloseSocket();
    void AttemptFailed(const std::string& why);

    std::string address, host, port;
    State state = Idle;
    intptr_t sock = -1;  // a port::SocketHandle; -1 is none
    bool started = false;
    bool reportedAbsent = false;
    bool justLinked = false;
    Clock::time_point nextAttempt;
    Clock::time_point connectDeadline;
    Clock::time_point greetingDeadline;
    EditorLookup lookup;
    std::vector<EditorEndpoint> endpoints;  // what the last lookup gave
    size_t nextEndpoint = 0;
    std::string lastFailure;
    std::string closedWhy;  // set once the editor's stream has ended
    std::vector<uint8_t> greeting;
    std::vector<uint8_t> inbox;
    std::vector<uint8_t> outbox;
};

} // namespace zarn
