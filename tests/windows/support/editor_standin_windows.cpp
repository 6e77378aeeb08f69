// The sync editor stand-in on Winsock, for the Windows build of the tests:
// the same listening TCP socket on localhost as editor_standin.cpp, with
// Winsock's calls (non-blocking through ioctlsocket, closesocket). What it
// answers is in support/editor_bytes.cpp.
#include "support/editor_standin.h"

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

// Winsock's handles are kernel handles, which fit in the int fields of the
// shared class.
EditorStandIn::EditorStandIn(int wanted)
{
    if (!WinsockReady())
        return;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return;
    NonBlocking(s);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((u_short)wanted);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (sockaddr*)&a, sizeof(a)) != 0 || listen(s, 4) != 0)
    {
        closesocket(s);
        return;
    }
    int length = sizeof(a);
    getsockname(s, (sockaddr*)&a, &length);
    port = ntohs(a.sin_port);
    listenFd = (int)s;
}

EditorStandIn::~EditorStandIn()
{
    Disconnect();
    StopListening();
}

void EditorStandIn::Step()
{
    if (peerFd < 0 && listenFd >= 0)
    {
        SOCKET peer = accept((SOCKET)listenFd, nullptr, nullptr);
        if (peer != INVALID_SOCKET)
        {
            NonBlocking(peer);
            BOOL one = TRUE;
            setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof(one));
            peerFd = (int)peer;
            greeted = false;
            peerClosed = false;
            greeting.clear();
            received.clear();
            requested.clear();
            unparsed.clear();
        }
    }
    if (peerFd < 0)
        return;
    for (;;)
    {
        char buffer[4096];
        int n = recv((SOCKET)peerFd, buffer, sizeof(buffer), 0);
        if (n == 0)
            peerClosed = true;
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i)
        {
            if (greeting.size() < 19)
                greeting.push_back(buffer[i]);
            else
            {
                received.push_back((uint8_t)buffer[i]);
                unparsed.push_back((uint8_t)buffer[i]);
            }
        }
    }
    if (!greeted && greeting.size() == 19 && !answer.empty())
    {
        std::vector<uint8_t> reply(answer.begin(), answer.end());
        outbox.insert(outbox.begin(), reply.begin(), reply.end());
        greeted = true;
    }
    AnswerRequests();
    while (greeted && !outbox.empty())
    {
        int n = send((SOCKET)peerFd, (const char*)outbox.data(), (int)outbox.size(), 0);
        if (n <= 0)
            break;
        outbox.erase(outbox.begin(), outbox.begin() + n);
    }
}

void EditorStandIn::Disconnect()
{
    if (peerFd >= 0)
        closesocket((SOCKET)peerFd);
    peerFd = -1;
    outbox.clear();
}

void EditorStandIn::Reset()
{
    if (peerFd >= 0)
    {
        linger hard = {1, 0};
        setsockopt((SOCKET)peerFd, SOL_SOCKET, SO_LINGER, (const char*)&hard, sizeof(hard));
    }
    Disconnect();
}

void EditorStandIn::StopListening()
{
    if (listenFd >= 0)
        closesocket((SOCKET)listenFd);
    listenFd = -1;
}

} // namespace zarn_test
