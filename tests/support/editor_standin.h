// A sync editor stand-in for tests: listens on a localhost port, accepts the
// program, answers (or spoils) the greeting, records what the program sends,
// answers its track requests from a project of its own and sends whatever
// bytes a test chooses. Every call is non-blocking; tests interleave them
// with the program's frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "rocket/track.h"

namespace zarn_test
{

class EditorStandIn
{
public:
    // Listens on 127.0.0.1 at `port`, or at a free port when 0.
    explicit EditorStandIn(int port = 0);
    ~EditorStandIn();
    EditorStandIn(const EditorStandIn&) = delete;
    EditorStandIn& operator=(const EditorStandIn&) = delete;

    int Port() const { return port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
    bool Listening() const { return listenFd >= 0; }

    // One step: accepts a waiting program, reads what it sent, answers the
    // greeting once 19 bytes are in (when `answer` is set), answers track
    // requests, and sends what is queued once it has answered the greeting.
    // Call between frames.
    void Step();
    bool Connected() const { return peerFd >= 0; }
    bool Greeted() const { return greeted; }
    bool PeerClosed() const { return peerClosed; }

    void Queue(const std::vector<uint8_t>& bytes);
    size_t Queued() const { return outbox.size(); }
    // Bytes the program sent after its greeting, and the greeting itself.
    std::vector<uint8_t> received;
    std::string greeting;
    std::string answer = "hello, demo!";
    // The keys the editor holds, by track name: each track request is
    // answered with a SET_KEY per key, as the editor does, under the index
    // the request's order gives. Names the program asked for, in order.
    std::map<std::string, std::vector<track_key>> project;
    std::vector<std::string> requested;

    // Closes the program's connection (the listener stays).
    void Disconnect();
    // Ends it with a reset instead, as a close with unread bytes does.
    void Reset();
    void StopListening();

private:
    void AnswerRequests();

    int listenFd = -1;
    int peerFd = -1;
    int port = 0;
    bool greeted = false;
    bool peerClosed = false;
    std::vector<uint8_t> outbox;
    std::vector<uint8_t> unparsed;  // the program's messages not yet looked at
};

// Steps the stand-in every 5 ms until `done`, while a program runs in a
// process of its own; false when `seconds` pass first.
bool StepUntil(EditorStandIn& e, const std::function<bool()>& done, double seconds);

// Appends v as the protocol writes numbers: four bytes, most significant first.
void PutU32(std::vector<uint8_t>& out, uint32_t v);

// Message bytes as an editor sends them.
std::vector<uint8_t> SetKeyMessage(uint32_t track, uint32_t row, float value, uint8_t interpolation);
std::vector<uint8_t> DeleteKeyMessage(uint32_t track, uint32_t row);
std::vector<uint8_t> SetRowMessage(uint32_t row);
std::vector<uint8_t> PauseMessage(uint8_t flag);
std::vector<uint8_t> GetTrackMessage(const std::string& name);

} // namespace zarn_test
