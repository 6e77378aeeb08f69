// editor-resolve: the editor's host name looked up off the frame.
//
// The system resolver can wait ten seconds and more for a name server that
// never answers, so each lookup of a name runs on a detached thread of its
// own and the link asks once a frame whether the answer is in. The thread and the
// link share one small record; whoever lets go of it last frees it, so a
// link that goes away, or a program that ends, never waits for a stuck
// lookup. Depends on source/port (getaddrinfo) and the C++ standard
// library.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zarn
{

// One address, as the system's socket calls take it: `length` bytes of a
// socket address of `family`. The room is a sockaddr_storage's on Linux and
// Windows alike.
struct EditorEndpoint
{
    alignas(8) unsigned char address[128];
    size_t length;
    int family;
};

class EditorLookup
{
public:
    // Starts looking up `host` for TCP port `port`, forgetting any lookup
    // still in flight; false, with the reason in `why`, when no thread
    // could be started.
    bool Start(const std::string& host, const std::string& port, std::string* why);
    // True once the lookup has ended: `endpoints` then holds its addresses
    // in the resolver's order of preference, or none and `why` says why.
    bool Finished(std::vector<EditorEndpoint>* endpoints, std::string* why);
    // Lets go of the lookup in flight; its thread ends when the resolver
    // returns.
    void Abandon() { shared.reset(); }

private:
    struct Shared;
    static void Resolve(const std::shared_ptr<Shared>& shared, const std::string& host, const std::string& port);
    static bool Lookup(const std::string& host, const std::string& port, bool numericOnly, Shared* into);

    std::shared_ptr<Shared> shared;
};

} // namespace zarn
