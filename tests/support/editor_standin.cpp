// The sync editor stand-in: a real listening TCP socket on localhost, on
// every system through standin_sockets.h. What it answers is in
// editor_bytes.cpp.
#include "support/editor_standin.h"

#include "support/standin_sockets.h"

namespace zarn_test
{

EditorStandIn::EditorStandIn(int wanted)
{
    listenFd = ListenOnLoopback(wanted, &port);
}

EditorStandIn::~EditorStandIn()
{
    Disconnect();
    StopListening();
}

void EditorStandIn::Step()
{
    // One program at a time: after a hang-up peerFd stays set, so no other is accepted until
    // Disconnect or Reset.
    if (peerFd < 0 && listenFd >= 0)
    {
        peerFd = AcceptPeer(listenFd);
        if (peerFd >= 0)
        {
            // The outbox is left alone, so bytes queued before the program connected still go out.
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
        long n = ReceiveSome(peerFd, buffer, sizeof(buffer));
        if (n == 0)
            peerClosed = true;
        if (n <= 0)
            break;
        for (long i = 0; i < n; ++i)
        {
            // Of a first read of 24 bytes, 19 fill the greeting and 5 go to both lists;
            // AnswerRequests consumes unparsed, while received keeps them.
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
        // Put in front so the greeting's answer precedes anything already queued.
        outbox.insert(outbox.begin(), reply.begin(), reply.end());
        greeted = true;
    }
    AnswerRequests();
    // An empty answer leaves greeted false, which holds the queue back.
    while (greeted && !outbox.empty())
    {
        long n = SendSome(peerFd, outbox.data(), outbox.size());
        if (n <= 0)
            break;
        // After a partial send the remainder stays queued, in order.
        outbox.erase(outbox.begin(), outbox.begin() + n);
    }
}

void EditorStandIn::Disconnect()
{
    if (peerFd >= 0)
        CloseSocket(peerFd);
    peerFd = -1;
    outbox.clear();
}

void EditorStandIn::Reset()
{
    // Must precede Disconnect, which closes the socket and forgets it.
    if (peerFd >= 0)
        ResetOnClose(peerFd);
    Disconnect();
}

void EditorStandIn::StopListening()
{
    if (listenFd >= 0)
        CloseSocket(listenFd);
    // A program already connected is still served by Step.
    listenFd = -1;
}

} // namespace zarn_test
