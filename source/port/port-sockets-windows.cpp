// port-sockets on Windows: Winsock 2, started once for the whole program.
//
// Winsock reports errors through WSAGetLastError with numbers of its own;
// they are put in the words Linux uses for the same events. Depends on
// ws2_32.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "port/port-sockets.h"

#include <climits>

namespace zarn
{
namespace port
{

namespace
{

// The system's own words for an error no line below names.
std::string SystemMessage(int error)
{
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)error, 0, text,
                             sizeof(text), nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
        --n;
    if (n == 0)
        return "Winsock error " + std::to_string(error);
    return std::string(text, n);
}

std::string SocketMessage(int error)
{
    switch (error)
    {
    case WSAECONNREFUSED: return "Connection refused";
    case WSAECONNRESET: return "Connection reset by peer";
    case WSAECONNABORTED: return "Software caused connection abort";
    case WSAETIMEDOUT: return "Connection timed out";
    case WSAENETUNREACH: return "Network is unreachable";
    case WSAEHOSTUNREACH: return "No route to host";
    case WSAENETDOWN: return "Network is down";
    case WSAEHOSTDOWN: return "Host is down";
    case WSAENETRESET: return "Network dropped connection on reset";
    case WSAENOTCONN: return "Transport endpoint is not connected";
    case WSAESHUTDOWN: return "Cannot send after transport endpoint shutdown";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    case WSAEAFNOSUPPORT: return "Address family not supported by protocol";
    case WSAEACCES: return "Permission denied";
    case WSAENOBUFS: return "No buffer space available";
    case WSAEMFILE: return "Too many open files";
    default: return SystemMessage(error);
    }
}

// getaddrinfo's errors in glibc's words.
std::string LookupMessage(int error)
{
    switch (error)
    {
    case EAI_NONAME: return "Name or service not known";
    case EAI_NODATA: return "No address associated with hostname";
    case EAI_AGAIN: return "Temporary failure in name resolution";
    case EAI_FAIL: return "Non-recoverable failure in name resolution";
    case EAI_MEMORY: return "Memory allocation failure";
    case EAI_FAMILY: return "ai_family not supported";
    case EAI_SERVICE: return "Servname not supported for ai_socktype";
    default: return SystemMessage(error);
    }
}

Progress Failure(int error, std::string* why)
{
    *why = SocketMessage(error);
    return Progress::Failed;
}

// Once, on whichever thread comes first (a name lookup may). Winsock is
// never cleaned up: the process's end lets go of it, while an earlier
// WSACleanup would pull it from under a lookup still running.
bool WinsockReady(std::string* why)
{
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0)
        *why = "Winsock did not start: " + SocketMessage(started);
    return started == 0;
}

int Clamp(size_t size)
{
    return size > (size_t)INT_MAX ? INT_MAX : (int)size;
}

} // namespace

Progress StartConnect(const void* address, size_t length, int family, SocketHandle* s, std::string* why)
{
    if (!WinsockReady(why))
        return Progress::Failed;
    SOCKET fd = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // Windows before 7 SP1 does not know the flag; the handle is made
    // private afterwards there.
    if (fd == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL)
    {
        fd = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (fd != INVALID_SOCKET)
            SetHandleInformation((HANDLE)fd, HANDLE_FLAG_INHERIT, 0);
    }
    if (fd == INVALID_SOCKET)
        return Failure(WSAGetLastError(), why);
    u_long nonBlocking = 1;
    if (ioctlsocket(fd, FIONBIO, &nonBlocking) != 0)
    {
        int error = WSAGetLastError();
        closesocket(fd);
        return Failure(error, why);
    }
    // A connect that cannot finish at once says WSAEWOULDBLOCK here.
    int result = connect(fd, (const sockaddr*)address, (int)length);
    if (result != 0 && WSAGetLastError() != WSAEWOULDBLOCK)
    {
        int error = WSAGetLastError();
        closesocket(fd);
        return Failure(error, why);
    }
    BOOL one = TRUE;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof(one));
    *s = (SocketHandle)fd;
    return result == 0 ? Progress::Done : Progress::Waiting;
}

// select rather than WSAPoll: before Windows 10 2004, WSAPoll never
// reported a connect that failed, so a refused address would hold the
// attempt until its timeout instead of moving on to the next one. select
// puts such a socket in the exception set.
Progress FinishConnect(SocketHandle s, std::string* why)
{
    SOCKET fd = (SOCKET)s;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(fd, &writable);
    FD_SET(fd, &failed);
    timeval now = {0, 0};
    int n = select(0, nullptr, &writable, &failed, &now);
    if (n == SOCKET_ERROR)
        return Failure(WSAGetLastError(), why);
    if (n == 0)
        return Progress::Waiting;
    int error = 0;
    int length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, (char*)&error, &length) != 0)
        return Failure(WSAGetLastError(), why);
    if (error == 0 && FD_ISSET(fd, &failed))
        error = WSAECONNREFUSED;
    return error != 0 ? Failure(error, why) : Progress::Done;
}

Progress Receive(SocketHandle s, void* into, size_t size, size_t* moved, std::string* why)
{
    for (;;)
    {
        int n = recv((SOCKET)s, (char*)into, Clamp(size), 0);
        if (n > 0)
        {
            *moved = (size_t)n;
            return Progress::Done;
        }
        if (n == 0)
            return Progress::Ended;
        int error = WSAGetLastError();
        if (error == WSAEINTR)
            continue;
        if (error == WSAEWOULDBLOCK)
            return Progress::Waiting;
        return Failure(error, why);
    }
}

// Winsock raises no signal when the peer has gone; the write just fails.
Progress Send(SocketHandle s, const void* data, size_t size, size_t* moved, std::string* why)
{
    for (;;)
    {
        int n = send((SOCKET)s, (const char*)data, Clamp(size), 0);
        if (n > 0)
        {
            *moved = (size_t)n;
            return Progress::Done;
        }
        int error = n < 0 ? WSAGetLastError() : WSAECONNABORTED;
        if (error == WSAEINTR)
            continue;
        if (error == WSAEWOULDBLOCK)
            return Progress::Waiting;
        return Failure(error, why);
    }
}

void CloseSocket(SocketHandle s)
{
    if (s != noSocket)
        closesocket((SOCKET)s);
}

// The port is digits only (the caller has checked), so no flag is needed
// to keep getaddrinfo from reading it as a service name.
Lookup LookUpStream(const std::string& host, const std::string& port, bool numericOnly,
                    const std::function<void(const void* address, size_t length, int family)>& found,
                    std::string* why)
{
    if (!WinsockReady(why))
        return Lookup::Failed;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    addrinfo* list = nullptr;
    int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (error == EAI_NONAME && numericOnly)
        return Lookup::NotNumeric;
    if (error != 0)
    {
        *why = LookupMessage(error);
        return Lookup::Failed;
    }
    for (addrinfo* a = list; a; a = a->ai_next)
        found(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(list);
    return Lookup::Found;
}

} // namespace port
} // namespace zarn
