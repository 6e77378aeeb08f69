// editor-link: non-blocking TCP client for a sync editor.
//
// The name is looked up again at each attempt, so an editor on another
// machine may come and go too; for the usual "localhost" it never leaves
// the machine. Lines go to standard output: one when no editor is found the
// first time, one when the link comes up, one when it ends. Depends on
// rocket/editor-resolve, source/port's sockets and the C++ standard library.
#include "rocket/editor-link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/port-sockets.h"
#include "rocket/editor-messages.h"

namespace zarn
{

namespace
{

// Counted from the moment an attempt failed or a link ended, not from when it began. AttemptFailed
// prints it as a fixed "1.5 s", so the two change together.
const std::chrono::milliseconds retryInterval(1500);
// Holds for one address, not for the attempt: a name with two silent addresses takes about 6 s to
// fail.
const std::chrono::seconds connectTimeout(3);
const std::chrono::seconds greetingTimeout(5);
// Also the read limit in ReadGreeting, so it must equal the length of the expected answer.
const size_t serverGreetingSize = 12;

// Writes *host and *port only on success.
bool SplitAddress(const std::string& address, std::string* host, std::string* port)
{
    // The last colon separates the port, so "[::1]:1338" gives "[::1]" and "1338"; the brackets
    // then come off because the resolver wants the bare address.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        return false;
    std::string h = address.substr(0, colon);
    std::string p = address.substr(colon + 1);
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    // Five digits at most keep strtol from overflowing, and the digit test refuses the signs and
    // spaces it would accept.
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
    lookup.Abandon();
    endpoints.clear();
    state = Idle;
    justLinked = false;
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
    // "1" only switches editing on.
    if (!value || !*value || strcmp(value, "1") == 0)
        return defaultAddress;
    std::string h, p;
    if (!SplitAddress(value, &h, &p))
    {
        printf("Sync editor: ZARN_SYNC_EDITOR='%s' is not host:port; using %s\n", value, defaultAddress);
        return defaultAddress;
    }
    return value;
}

// The steps are separate ifs in the order of the states, so one Poll can pass through several: a
// numeric address goes from Idle through Resolving to Connecting at once.
void EditorLink::Poll()
{
    justLinked = false;
    if (!started)
        return;
    if (state == Idle && Clock::now() >= nextAttempt)
        BeginAttempt();
    if (state == Resolving)
        FinishLookup();
    if (state == Connecting)
        FinishConnect();
    // Flush comes first because it sends our greeting; when it fails it has already dropped the
    // link, and there is no socket left to read.
    if (state == Greeting && Flush())
        ReadGreeting();
    if (state == Live && Flush())
        ReadMessages();
}

void EditorLink::BeginAttempt()
{
    std::string why;
    // Fails only when no lookup thread could be started, which is retried like any other failure.
    if (!lookup.Start(host, port, &why))
    {
        AttemptFailed(why);
        return;
    }
    state = Resolving;
}

void EditorLink::FinishLookup()
{
    std::string why;
    if (!lookup.Finished(&endpoints, &why))
        return;
    if (endpoints.empty())
    {
        AttemptFailed(why);
        return;
    }
    nextEndpoint = 0;
    ConnectNext();
}

// Starts connecting to the next address the name gave, passing over those
// that fail at once; after the last, the attempt has failed.
void EditorLink::ConnectNext()
{
    while (nextEndpoint < endpoints.size())
    {
        const EditorEndpoint& e = endpoints[nextEndpoint++];
        port::SocketHandle s = port::noSocket;
        if (port::StartConnect(e.address, e.length, e.family, &s, &lastFailure) != port::Progress::Failed)
        {
            sock = s;
            connectDeadline = Clock::now() + connectTimeout;
            state = Connecting;
            return;
        }
    }
    AttemptFailed(lastFailure);
}

void EditorLink::FinishConnect()
{
    port::Progress p = port::FinishConnect(sock, &lastFailure);
    if (p == port::Progress::Waiting)
    {
        // A host that drops packets would hold the connect for minutes.
        if (Clock::now() >= connectDeadline)
        {
            CloseSocket();
            lastFailure = "no answer within " + std::to_string(connectTimeout.count()) + " s";
            ConnectNext();
        }
        return;
    }
    if (p == port::Progress::Failed)
    {
        CloseSocket();
        ConnectNext();
        return;
    }
    endpoints.clear();
    greeting.clear();
    inbox.clear();
    outbox.assign(editor_client_greeting, editor_client_greeting + strlen(editor_client_greeting));
    greetingDeadline = Clock::now() + greetingTimeout;
    state = Greeting;
}

void EditorLink::ReadGreeting()
{
    std::string ended;
    // Stopping at 12 bytes leaves any messages sent right behind the greeting in the socket, for
    // ReadMessages to put in the inbox.
    bool open = ReadAvailable(greeting, serverGreetingSize, &ended);
    // Judged before `open`, so a wrong answer followed by a close is reported as wrong rather than
    // as closed.
    editor_parse_result r = check_editor_greeting(greeting.data(), greeting.size());
    if (r == EDITOR_MALFORMED)
        Drop("the editor's greeting was not \"hello, demo!\"");
    else if (r == EDITOR_PARSED)
        Linked();
    else if (!open)
        Drop(ended);
    else if (Clock::now() >= greetingDeadline)
        Drop("the editor did not answer the greeting");
}

void EditorLink::Linked()
{
    state = Live;
    justLinked = true;
    printf("Sync editor: connected to %s\n", address.c_str());
    fflush(stdout);
}

// After the editor has closed, the inbox keeps what it sent before; with
// nothing left there the link ends at once.
void EditorLink::ReadMessages()
{
    // Once closedWhy is set the socket is not read again, and what was queued has nobody to go to.
    if (closedWhy.empty() && !ReadAvailable(inbox, inboxLimit, &closedWhy))
        outbox.clear();
    if (!closedWhy.empty() && inbox.empty())
        Drop(closedWhy);
}

// Reads what the socket holds, up to `limit` bytes in `into`; false, with
// the reason in `ended`, when the editor's stream has ended.
bool EditorLink::ReadAvailable(std::vector<uint8_t>& into, size_t limit, std::string* ended)
{
    while (into.size() < limit)
    {
        uint8_t buffer[16 * 1024];
        size_t room = limit - into.size();
        size_t n = 0;
        std::string why;
        switch (port::Receive(sock, buffer, room < sizeof(buffer) ? room : sizeof(buffer), &n, &why))
        {
        case port::Progress::Done:
            into.insert(into.end(), buffer, buffer + n);
            continue;
        case port::Progress::Waiting:
            return true;
        case port::Progress::Ended:
            *ended = "the editor closed the connection";
            return false;
        case port::Progress::Failed:
            *ended = "reading failed: " + why;
            return false;
        }
    }
    return true;
}

bool EditorLink::Flush()
{
    if (state != Greeting && state != Live)
        return false;
    if (!closedWhy.empty())
        return true;  // the editor reads no more
    size_t sent = 0;
    while (sent < outbox.size())
    {
        size_t n = 0;
        std::string why;
        port::Progress p = port::Send(sock, outbox.data() + sent, outbox.size() - sent, &n, &why);
        if (p == port::Progress::Waiting)
            break;
        if (p != port::Progress::Done)
        {
            Drop("writing failed: " + why);
            return false;
        }
        sent += n;
    }
    outbox.erase(outbox.begin(), outbox.begin() + sent);
    return true;
}

// A count past the end just empties the inbox; SyncEditor::ApplyMessages still calls this after a
// Drop has cleared it.
void EditorLink::Consume(size_t count)
{
    if (count >= inbox.size())
        inbox.clear();
    else
        inbox.erase(inbox.begin(), inbox.begin() + count);
}

// Does nothing while the editor's stream is open, since a partial message may still be completed.
void EditorLink::InboxSettled()
{
    if (state == Live && !closedWhy.empty())
        Drop(closedWhy);
}

bool EditorLink::Send(const uint8_t* data, size_t size)
{
    if ((state != Live && state != Greeting) || !closedWhy.empty())
        return false;
    // Queued bytes are not discarded to make room, as a gap would break the message stream; the
    // link ends instead.
    if (outbox.size() + size > outboxLimit)
    {
        Drop("the editor stopped reading what the program sends");
        return false;
    }
    outbox.insert(outbox.end(), data, data + size);
    return true;
}

// `why` may be closedWhy itself, which CloseSocket clears, so it has to be printed before the
// socket is closed.
void EditorLink::Drop(const std::string& why)
{
    if (state == Greeting || state == Live)
    {
        printf("Sync editor: link to %s ended: %s; keeping the keys held here\n", address.c_str(), why.c_str());
        fflush(stdout);
    }
    CloseSocket();
    lookup.Abandon();
    endpoints.clear();
    state = Idle;
    // The line above has told the user already, so failed retries after a lost link stay quiet.
    reportedAbsent = true;
    nextAttempt = Clock::now() + retryInterval;
}

void EditorLink::AttemptFailed(const std::string& why)
{
    CloseSocket();
    endpoints.clear();
    state = Idle;
    nextAttempt = Clock::now() + retryInterval;
    // Only the first failure since Start is printed; later ones just schedule the next attempt.
    if (!reportedAbsent)
    {
        printf("Sync editor: no editor at %s yet (%s); playing the tracks held here and trying again every 1.5 s\n",
               address.c_str(), why.c_str());
        fflush(stdout);
        reportedAbsent = true;
    }
}

void EditorLink::CloseSocket()
{
    port::CloseSocket(sock);
    sock = port::noSocket;
    inbox.clear();
    outbox.clear();
    greeting.clear();
    closedWhy.clear();
}

} // namespace zarn
