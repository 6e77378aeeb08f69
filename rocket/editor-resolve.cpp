// editor-resolve: the system's lookup (through source/port), for a name on
// a detached thread whose answer is handed over under a lock.
#include "rocket/editor-resolve.h"

#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "port/port-sockets.h"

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
    if (Lookup(host, port, true, fresh.get()))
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
    Lookup(host, port, false, shared.get());
}

// Fills `into` with the answer; false, leaving it alone, for a name when
// only numbers are asked for.
bool EditorLookup::Lookup(const std::string& host, const std::string& port, bool numericOnly, Shared* into)
{
    std::vector<EditorEndpoint> endpoints;
    auto keep = [&](const void* address, size_t length, int family) {
        if (length > sizeof(EditorEndpoint::address))
            return;
        EditorEndpoint e = {};
        memcpy(e.address, address, length);
        e.length = length;
        e.family = family;
        endpoints.push_back(e);
    };
    std::string why;
    port::Lookup result = port::LookUpStream(host, port, numericOnly, keep, &why);
    if (result == port::Lookup::NotNumeric)
        return false;
    std::lock_guard<std::mutex> hold(into->lock);
    into->endpoints.swap(endpoints);
    if (result == port::Lookup::Failed)
        into->why = "'" + host + "' did not resolve: " + why;
    else if (into->endpoints.empty())
        into->why = "'" + host + "' has no address to connect to";
    into->done = true;
    return true;
}

} // namespace zarn
