/*
 * Loopback TCP over POSIX calls; listener and peers are non-blocking, so callers poll, and
 * close-on-exec, so programs the tests start do not inherit them.
 */
#include "support/standin_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarn_test
{

int ListenOnLoopback(int port, int* bound)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    int one = 1;
    // Lets a new listener take a port whose earlier connections are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (sockaddr*)&a, sizeof(a)) != 0 || listen(s, 4) != 0)
    {
        close(s);
        return -1;
    }
    socklen_t length = sizeof(a);
    // For port 0 the kernel picks the port at bind, so it is read back here.
    getsockname(s, (sockaddr*)&a, &length);
    *bound = ntohs(a.sin_port);
    return s;
}

int AcceptPeer(int listening)
{
    int peer = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (peer >= 0)
    {
        int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    return peer;
}

long ReceiveSome(int socket, uint8_t* buffer, size_t size)
{
    return (long)recv(socket, buffer, size, 0);
}

long SendSome(int socket, const uint8_t* data, size_t size)
{
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the test program.
    return (long)send(socket, data, size, MSG_NOSIGNAL);
}

void ResetOnClose(int socket)
{
    // Lingering for zero seconds makes close drop unsent data and send a reset.
    linger hard = {1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
}

void CloseSocket(int socket)
{
    close(socket);
}

} // namespace zarn_test
