// port-sockets: non-blocking TCP client sockets and name lookup on POSIX
// sockets or Winsock.
//
// Just what a client that polls once a frame needs: start a connect, ask
// whether it has finished, move bytes as far as the socket takes them, and
// look up a name. Failures come with a reason worded as on Linux, so a
// line the program prints reads the same on both systems. One
// implementation per system: port-sockets-posix.cpp,
// port-sockets-windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zarn
{
namespace port
{

// A descriptor on POSIX, a SOCKET on Windows; both fit, and both call
// "none" -1.
typedef intptr_t SocketHandle;
const SocketHandle noSocket = -1;

enum class Progress
{
    Done,
    Waiting,  // not yet; ask again later
    Ended,    // the peer closed its end (receiving only)
    Failed
};

// Opens a TCP socket that never blocks, sends small writes at once and is
// not handed to child processes, and starts connecting it to `address`
// (`length` bytes of a socket address of `family`). Done or Waiting leave
// the socket in `s`; Failed closes it and gives the reason.
Progress StartConnect(const void* address, size_t length, int family, SocketHandle* s, std::string* why);
// Whether the connect has finished: Done, Waiting, or Failed with the
// reason (the socket stays open).
Progress FinishConnect(SocketHandle s, std::string* why);
// Moves up to `size` bytes; Done with the count in `moved` (more than 0).
Progress Receive(SocketHandle s, void* into, size_t size, size_t* moved, std::string* why);
Progress Send(SocketHandle s, const void* data, size_t size, size_t* moved, std::string* why);
void CloseSocket(SocketHandle s);

enum class Lookup
{
    Found,       // `found` was called for each address, maybe none
    NotNumeric,  // only numbers were asked for, and `host` is a name
    Failed
};

// The TCP addresses of `host` and the numeric `port`, in the resolver's
// order of preference; `found` gets each one's bytes, length and family.
// With `numericOnly` the name server is never asked. Failed gives the
// resolver's reason.
Lookup LookUpStream(const std::string& host, const std::string& port, bool numericOnly,
                    const std::function<void(const void* address, size_t length, int family)>& found,
                    std::string* why);

} // namespace port
} // namespace zarn
