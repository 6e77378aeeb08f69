// The stand-in editor's socket calls on Winsock: non-blocking through
// ioctlsocket, closed with closesocket. Winsock's handles are kernel
// handles, which fit in the shim's ints.
#include "support/standin_sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zarn_test
{
namespace
{

// Winsock must be started once in a process before any socket call.
bool WinsockReady()
{
    static bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

void NonBlocking(SOCKET s)
{
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

} // namespace

int ListenOnLoopback(int port, int* bound)
{
    if (!WinsockReady())
        return -1;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return -1;
    NonBlocking(s);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((u_short)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (sockaddr*)&a, sizeof(a)) != 0 || listen(s, 4) != 0)
    {
        closesocket(s);
        return -1;
    }
    int length = sizeof(a);
    getsockname(s, (sockaddr*)&a, &length);
    *bound = ntohs(a.sin_port);
    return (int)s;
}

int AcceptPeer(int listening)
{
    SOCKET peer = accept((SOCKET)listening, nullptr, nullptr);
    if (peer == INVALID_SOCKET)
        return -1;
    NonBlocking(peer);
    BOOL one = TRUE;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof(one));
    return (int)peer;
}

long ReceiveSome(int socket, uint8_t* buffer, size_t size)
{
    return recv((SOCKET)socket, (char*)buffer, (int)size, 0);
}

long SendSome(int socket, const uint8_t* data, size_t size)
{
    return send((SOCKET)socket, (const char*)data, (int)size, 0);
}

void ResetOnClose(int socket)
{
    linger hard = {1, 0};
    setsockopt((SOCKET)socket, SOL_SOCKET, SO_LINGER, (const char*)&hard, sizeof(hard));
}

void CloseSocket(int socket)
{
    closesocket((SOCKET)socket);
}

} // namespace zarn_test
