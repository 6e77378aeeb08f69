// The sync editor stand-in on POSIX sockets: a real listening TCP socket
// on localhost. What it answers is in editor_bytes.cpp, for every system.
#include "support/editor_standin.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zarn_test
{


EditorStandIn::EditorStandIn(int wanted)
{
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)wanted);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd, (sockaddr*)&a, sizeof(a)) != 0 || listen(listenFd, 4) != 0)
    {
        close(listenFd);
        listenFd = -1;
        return;
    }
    socklen_t length = sizeof(a);
    getsockname(listenFd, (sockaddr*)&a, &length);
    port = ntohs(a.sin_port);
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
        peerFd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peerFd >= 0)
        {
            int one = 1;
            setsockopt(peerFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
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
        uint8_t buffer[4096];
        ssize_t n = recv(peerFd, buffer, sizeof(buffer), 0);
        if (n == 0)
            peerClosed = true;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
        {
            if (greeting.size() < 19)
                greeting.push_back((char)buffer[i]);
            else
            {
                received.push_back(buffer[i]);
                unparsed.push_back(buffer[i]);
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
        ssize_t n = send(peerFd, outbox.data(), outbox.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        outbox.erase(outbox.begin(), outbox.begin() + n);
    }
}

void EditorStandIn::Disconnect()
{
    if (peerFd >= 0)
        close(peerFd);
    peerFd = -1;
    outbox.clear();
}

void EditorStandIn::Reset()
{
    if (peerFd >= 0)
    {
        linger hard = {1, 0};
        setsockopt(peerFd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
    }
    Disconnect();
}

void EditorStandIn::StopListening()
{
    if (listenFd >= 0)
        close(listenFd);
    listenFd = -1;
}

} // namespace zarn_test
