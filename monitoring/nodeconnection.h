// A monitor's connection to one door: connects to the node's socket (the door's user checked),
// says what it wants (the status for the list, or the screen and the keys), and gathers the
// door's messages as they arrive. Nothing here waits for the door: reads take what is there,
// and what the socket does not take at once is queued, up to a bound, and sent as it takes
// more, so that a door that is stopped or reads nothing never holds the monitor up. Also the
// wait on several descriptors that zelmon's screens sleep in. Used by zelmon.
#pragma once

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/protocol.h"

namespace zel {

class NodeConnection {
public:
    // The most a monitor queues for a door that takes nothing: 8192 keys.
    static constexpr std::size_t kMostQueued = 64 * 1024;

    NodeConnection() = default;
    ~NodeConnection();
    NodeConnection(NodeConnection&& other) noexcept;
    NodeConnection& operator=(NodeConnection&& other) noexcept;
    NodeConnection(const NodeConnection&) = delete;
    NodeConnection& operator=(const NodeConnection&) = delete;

    // Connects and sends the hello; false with the reason in `why` (`gone` when no door
    // listens on the socket any more).
    bool Open(const std::string& path, monitor::Mode mode, std::string& why, bool* gone = nullptr);
    bool IsOpen() const { return fd >= 0; }
    int Handle() const { return fd; }
    // The user the door runs as; none when unknown or not open.
    std::optional<unsigned> DoorUser() const { return doorUser; }

    // Takes in what the door has sent; false once the door has closed the connection (or broke
    // the framing), after which the connection is closed.
    bool ReadWaiting();
    // The next whole message taken in.
    std::optional<monitor::Message> Next() { return reader.Next(); }
    // Sends one encoded message, queueing what the socket does not take now; false when the
    // door is gone (what it sent before it went is still read). Whether it fits the bound is
    // the caller's to ask first (HasRoomFor).
    bool Send(std::string_view bytes);
    bool HasRoomFor(std::size_t bytes) const { return queued.size() + bytes <= kMostQueued; }
    // Sends what is queued as far as the socket takes it; false when the door is gone.
    bool Flush();
    bool WantsToWrite() const { return !queued.empty(); }
    void Close();

    // What a door's Busy message means, for the sysop.
    static std::string BusyReason(const std::string& path);
    // Why a door closed the connection before it said a word, as far as the monitor can tell.
    std::string ClosedUnansweredReason(const std::string& path) const;

private:
    int fd = -1;
    std::optional<unsigned> doorUser;
    monitor::MessageReader reader{monitor::kMaxFromDoor};
    std::string queued;
    bool writeFailed = false;
};

// What a wait is to watch on one descriptor, and what it found there.
struct WaitHandle {
    int fd = -1;
    bool write = false;  // room to write, besides input
};
struct Readiness {
    bool readable = false;
    bool writable = false;
    bool gone = false;  // hung up, or not open
};

// Sleeps until one of the handles is ready or hung up, a signal arrives, or `timeout` passes;
// what each showed, in their order. With `sleepMask`, the signal mask while asleep (ppoll).
std::vector<Readiness> WaitFor(const std::vector<WaitHandle>& handles, std::chrono::milliseconds timeout,
                               const sigset_t* sleepMask = nullptr);
// The same for input alone.
std::vector<Readiness> WaitForInput(const std::vector<int>& fds, std::chrono::milliseconds timeout);

}  // namespace zel
