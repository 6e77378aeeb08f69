// editor-resolve: getaddrinfo, for a name on a detached thread whose answer
// is handed over under a lock.
#include "rocket/editor-resolve.h"

#include <cstring>
#include <mutex>
#include <netdb.h>
#include <system_error>
#include <thread>

namespace zarn
{

struct EditorLookup::Shared
{
    std::mutex lock;
    bool done = false;
    std::vector<EditorEndpoint> endpoints;
    std::string why;
};

bool EditorLookup::Start(const std::string& host, const std::string& port, std::string* why)
{
    Abandon();
    auto fresh = std::make_shared<Shared>();
    // A numeric address needs no name server, so no thread either.
    if (Lookup(host, port, AI_NUMERICHOST, fresh.get()))
    {
        shared = fresh;
        return true;
    }
    try
    {
        std::thread(Resolve, fresh, host, port).detach();
    }
    catch (const std::system_error& e)
    {
        *why = std::string("could not start a name lookup: ") + e.what();
        return false;
    }
    shared = fresh;
    return true;
}

bool EditorLookup::Finished(std::vector<EditorEndpoint>* endpoints, std::string* why)
{
    if (!shared)
        return false;
    {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->done)
            return false;
        endpoints->swap(shared->endpoints);
        *why = shared->why;
    }
    shared.reset();
    return true;
}

// Runs on the lookup's own thread; touches nothing but `shared`.
void EditorLookup::Resolve(const std::shared_ptr<Shared>& shared, const std::string& host, const std::string& port)
{
    Lookup(host, port, 0, shared.get());
}

// Fills `into` with the answer; false, leaving it alone, when `flags` rule
// the lookup out (a name, when only numbers are asked for).
bool EditorLookup::Lookup(const std::string& host, const std::string& port, int flags, Shared* into)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* found = nullptr;
    int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (error == EAI_NONAME && (flags & AI_NUMERICHOST))
        return false;
    std::vector<EditorEndpoint> endpoints;
    for (addrinfo* a = error == 0 ? found : nullptr; a; a = a->ai_next)
    {
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        EditorEndpoint e = {};
        memcpy(&e.address, a->ai_addr, a->ai_addrlen);
        e.length = a->ai_addrlen;
        e.family = a->ai_family;
        endpoints.push_back(e);
    }
    if (error == 0)
        freeaddrinfo(found);
    std::lock_guard<std::mutex> hold(into->lock);
    into->endpoints.swap(endpoints);
    if (error != 0)
        into->why = "'" + host + "' did not resolve: " + gai_strerror(error);
    else if (into->endpoints.empty())
        into->why = "'" + host + "' has no address to connect to";
    into->done = true;
    return true;
}

} // namespace zarn
