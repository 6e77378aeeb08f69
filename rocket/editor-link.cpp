// editor-link: non-blocking TCP client for a sync editor.
//
// Name resolution runs at each attempt, so an editor on another machine may
// come and go too; for the usual "localhost" it never leaves the machine.
// Lines go to standard output: one when the link comes up, one when it
// ends. Depends on POSIX sockets and the C++ standard library.
#include "rocket/editor-link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rocket/editor-messages.h"

namespace zarn
{

namespace
{

const std::chrono::milliseconds retryInterval(1500);
const std::chrono::seconds greetingTimeout(5);
const size_t serverGreetingSize = 12;

bool SplitAddress(const std::string& address, std::string* host, std::string* port)
{
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        return false;
    std::string h = address.substr(0, colon);
    std::string p = address.substr(colon + 1);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long n = strtol(p.c_str(), nullptr, 10);
    if (n < 1 || n > 65535)
        return false;
    *host = h;
    *port = p;
    return true;
}

} // namespace

const char* const EditorLink::defaultAddress = "localhost:1338";

EditorLink::~EditorLink()
{
    CloseSocket();
}

bool EditorLink::Start(const std::string& newAddress)
{
    CloseSocket();
    state = Idle;
    started = SplitAddress(newAddress, &host, &port);
    if (!started)
    {
        printf("Sync editor: '%s' is not host:port; not connecting\n", newAddress.c_str());
        return false;
    }
    address = newAddress;
    reportedAbsent = false;
    nextAttempt = Clock::now();
    return true;
}

std::string EditorLink::AddressFromEnvironment()
{
    const char* value = getenv("ZARN_SYNC_EDITOR");
    if (!value || !*value)
        return defaultAddress;
    std::string h, p;
    if (!SplitAddress(value, &h, &p))
    {
        printf("Sync editor: ZARN_SYNC_EDITOR='%s' is not host:port; using %s\n", value, defaultAddress);
        return defaultAddress;
    }
    return value;
}

bool EditorLink::Update()
{
    if (!started)
        return false;
    if (state == Idle && Clock::now() >= nextAttempt)
        BeginAttempt();
    if (state == Connecting)
        FinishConnect();
    if (state == Greeting)
    {
        if (!Flush())
            return false;
        ReadGreeting();
        if (state == Live)
        {
            printf("Sync editor: connected to %s\n", address.c_str());
            fflush(stdout);
            return true;
        }
        return false;
    }
    if (state == Live && Flush())
        ReadMessages();
    return false;
}

void EditorLink::BeginAttempt()
{
    nextAttempt = Clock::now() + retryInterval;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    {
        NoEditor();
        return;
    }
    // The first address that accepts a non-blocking connect is tried.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next)
    {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        if (connect(s, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS)
            fd = s;
        else
            close(s);
    }
    freeaddrinfo(found);
    if (fd < 0)
    {
        NoEditor();
        return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    state = Connecting;
}

void EditorLink::FinishConnect()
{
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
    {
        CloseSocket();
        state = Idle;
        NoEditor();
        return;
    }
    greeting.clear();
    inbox.clear();
    outbox.assign(editor_client_greeting, editor_client_greeting + strlen(editor_client_greeting));
    greetingDeadline = Clock::now() + greetingTimeout;
    state = Greeting;
}

void EditorLink::ReadGreeting()
{
    if (!ReadAvailable(greeting, serverGreetingSize))
        return;
    editor_parse_result r = check_editor_greeting(greeting.data(), greeting.size());
    if (r == EDITOR_MALFORMED)
        Drop("the editor's greeting was not \"hello, demo!\"");
    else if (r == EDITOR_PARSED)
        state = Live;
    else if (Clock::now() >= greetingDeadline)
        Drop("the editor did not answer the greeting");
}

void EditorLink::ReadMessages()
{
    ReadAvailable(inbox, inboxLimit);
}

// Reads what the socket holds, up to `limit` bytes in `into`; false when
// the link ended.
bool EditorLink::ReadAvailable(std::vector<uint8_t>& into, size_t limit)
{
    while (into.size() < limit)
    {
        uint8_t buffer[16 * 1024];
        size_t room = limit - into.size();
        ssize_t n = recv(fd, buffer, room < sizeof(buffer) ? room : sizeof(buffer), 0);
        if (n > 0)
        {
            into.insert(into.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0)
        {
            Drop("the editor closed the connection");
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        Drop(std::string("reading failed: ") + strerror(errno));
        return false;
    }
    return true;
}

bool EditorLink::Flush()
{
    if (state != Greeting && state != Live)
        return false;
    size_t sent = 0;
    while (sent < outbox.size())
    {
        ssize_t n = send(fd, outbox.data() + sent, outbox.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += (size_t)n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        Drop(std::string("writing failed: ") + strerror(errno));
        return false;
    }
    outbox.erase(outbox.begin(), outbox.begin() + sent);
    return true;
}

void EditorLink::Consume(size_t count)
{
    if (count >= inbox.size())
        inbox.clear();
    else
        inbox.erase(inbox.begin(), inbox.begin() + count);
}

void EditorLink::Send(const uint8_t* data, size_t size)
{
    if (state != Live && state != Greeting)
        return;
    if (outbox.size() + size > outboxLimit)
    {
        Drop("the editor stopped reading what the program sends");
        return;
    }
    outbox.insert(outbox.end(), data, data + size);
}

void EditorLink::Drop(const std::string& why)
{
    if (state == Greeting || state == Live)
    {
        printf("Sync editor: link to %s ended: %s; keeping the keys held here\n", address.c_str(), why.c_str());
        fflush(stdout);
    }
    CloseSocket();
    state = Idle;
    reportedAbsent = true;
    nextAttempt = Clock::now() + retryInterval;
}

void EditorLink::NoEditor()
{
    if (!reportedAbsent)
    {
        printf("Sync editor: no editor at %s yet; playing the tracks held here and trying again every 1.5 s\n",
               address.c_str());
        fflush(stdout);
        reportedAbsent = true;
    }
}

void EditorLink::CloseSocket()
{
    if (fd >= 0)
        close(fd);
    fd = -1;
    inbox.clear();
    outbox.clear();
    greeting.clear();
}

} // namespace zarn
