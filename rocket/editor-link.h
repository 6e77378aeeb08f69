// editor-link: the TCP connection to a sync editor, polled once per frame.
//
// The socket never blocks: connecting, greeting, reading and writing each
// go as far as they can in one Update and carry on in the next. With no
// editor listening the link tries again every 1.5 s. Received bytes wait in
// a small inbox for the caller to parse; the link itself only knows the
// greeting. Depends on POSIX sockets and the C++ standard library.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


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
    // is made by the next Update.
    bool Start(const std::string& address);
    // The address the environment variable ZARN_SYNC_EDITOR names, else
    // the default; a malformed value is reported and the default used.
    static std::string AddressFromEnvironment();

    // One step of everything that is waiting; true exactly when the editor
    // answered the greeting during this call.
    bool Update();
    bool IsLive() const { return state == Live; }
    const std::string& Address() const { return address; }

    const std::vector<uint8_t>& Inbox() const { return inbox; }
    void Consume(size_t count);
    // Queues bytes for the editor; they leave on this and later Updates.
    void Send(const uint8_t* data, size_t size);
    // Sends what is queued as far as the socket takes it; false when the
    // link ended.
    bool Flush();
    // Ends the link with one line naming why, and schedules a new attempt.
    void Drop(const std::string& why);

private:
    enum State
    {
        Idle,        // waiting for the next attempt
        Connecting,  // non-blocking connect in flight
        Greeting,    // greeting sent, waiting for the editor's answer
        Live
    };

    void BeginAttempt();
    void FinishConnect();
    void ReadGreeting();
    void ReadMessages();
    bool ReadAvailable(std::vector<uint8_t>& into, size_t limit);
    void CloseSocket();
    void NoEditor();

    std::string address, host, port;
    State state = Idle;
    int fd = -1;
    bool started = false;
    bool reportedAbsent = false;
    Clock::time_point nextAttempt;
    Clock::time_point greetingDeadline;
    std::vector<uint8_t> greeting;
    std::vector<uint8_t> inbox;
    std::vector<uint8_t> outbox;
};

} // namespace zarn
