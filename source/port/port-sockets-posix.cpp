// port-sockets on POSIX: socket/connect/poll/recv/send and getaddrinfo.
#include "port/port-sockets.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarn
{
namespace port
{

namespace
{

// Runs a TCP client connection in steps that do not wait for the network: StartConnect opens the
// socket, FinishConnect is asked again while the answer is Waiting, then Receive and Send move
// what the kernel takes at once, until CloseSocket. The descriptor the caller holds is the only
// state between calls. LookUpStream yields addresses in the form StartConnect takes, but its
// getaddrinfo call may block.
Progress Failure(int error, std::string* why)
{
    *why = strerror(error);
    return Progress::Failed;
}

} // namespace

Progress StartConnect(const void* address, size_t length, int family, SocketHandle* s, std::string* why)
{
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Failure(errno, why);
    int result = connect(fd, (const sockaddr*)address, (socklen_t)length);
    if (result != 0 && errno != EINPROGRESS)
    {
        // Saved first, since close may overwrite errno and the reason for the failed connect would
        // be lost.
        int error = errno;
        close(fd);
        return Failure(error, why);
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    *s = fd;
    return result == 0 ? Progress::Done : Progress::Waiting;
}

Progress FinishConnect(SocketHandle s, std::string* why)
{
    pollfd p = {(int)s, POLLOUT, 0};
    // A timeout of 0 only asks. A failed connect also makes the socket ready, so readiness alone
    // does not mean connected.
    if (poll(&p, 1, 0) <= 0)
        return Progress::Waiting;
    int error = 0;
    socklen_t length = sizeof(error);
    // Holds the connect's outcome: 0 when connected, ECONNREFUSED when refused. Reading it clears
    // it, so a failure is told once.
    if (getsockopt((int)s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Failure(errno, why);
    return error != 0 ? Failure(error, why) : Progress::Done;
}

Progress Receive(SocketHandle s, void* into, size_t size, size_t* moved, std::string* why)
{
    for (;;)
    {
        ssize_t n = recv((int)s, into, size, 0);
        if (n > 0)
        {
            *moved = (size_t)n;
            return Progress::Done;
        }
        // The peer has closed its end; a `size` of 0 would look the same.
        if (n == 0)
            return Progress::Ended;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Progress::Waiting;
        return Failure(errno, why);
    }
}

// MSG_NOSIGNAL: an editor that has gone away is a failed write, not the
// end of the program.
Progress Send(SocketHandle s, const void* data, size_t size, size_t* moved, std::string* why)
{
    for (;;)
    {
        ssize_t n = send((int)s, data, size, MSG_NOSIGNAL);
        // May be a part: with 300 of 1000 bytes taken, `moved` is 300 and the caller must send the
        // other 700.
        if (n > 0)
        {
            *moved = (size_t)n;
            return Progress::Done;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Progress::Waiting;
        return Failure(errno, why);
    }
}

void CloseSocket(SocketHandle s)
{
    if (s != noSocket)
        close((int)s);
}

Lookup LookUpStream(const std::string& host, const std::string& port, bool numericOnly,
                    const std::function<void(const void* address, size_t length, int family)>& found,
                    std::string* why)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    // An answer rather than a failure, so `why` stays untouched.
    if (error == EAI_NONAME && numericOnly)
        return Lookup::NotNumeric;
    if (error != 0)
    {
        *why = gai_strerror(error);
        return Lookup::Failed;
    }
    // The addresses live in `list`, freed below, so `found` must copy what it keeps.
    for (addrinfo* a = list; a; a = a->ai_next)
        found(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(list);
    return Lookup::Found;
}

} // namespace port
} // namespace zarn
