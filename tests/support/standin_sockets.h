// The few socket calls of the stand-in editor (editor_standin.cpp), one set
// for each system: standin_sockets_posix.cpp here, Winsock's in
// tests/windows/support/standin_sockets_windows.cpp. A socket is an int,
// -1 for none; every socket is non-blocking.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn_test
{

// A socket listening on 127.0.0.1 at `port` (0: any free one), its port in
// *bound; -1 when it cannot be made.
int ListenOnLoopback(int port, int* bound);

// The next peer waiting on `listening`, with Nagle's delay off; -1 when
// none waits.
int AcceptPeer(int listening);

// What recv() and send() return: bytes moved, 0 from ReceiveSome when the
// peer closed, less than 0 when nothing can move now or on an error.
long ReceiveSome(int socket, uint8_t* buffer, size_t size);
long SendSome(int socket, const uint8_t* data, size_t size);

// Makes the next close reset the connection instead of closing it in order.
void ResetOnClose(int socket);
void CloseSocket(int socket);

} // namespace zarn_test
