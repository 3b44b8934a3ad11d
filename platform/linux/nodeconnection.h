// A monitor's connection to one door: connects to the node's socket (the door's user checked),
// says what it wants (the status for the list, or the screen and the keys), and gathers the
// door's messages as they arrive. Reads never wait; writes are small and the door always takes
// them. Also the wait on several descriptors that zelmon's screens sleep in. Used by zelmon.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/monitorprotocol.h"

namespace zel {

class NodeConnection {
public:
    NodeConnection() = default;
    ~NodeConnection();
    NodeConnection(NodeConnection&& other) noexcept;
    NodeConnection& operator=(NodeConnection&& other) noexcept;
    NodeConnection(const NodeConnection&) = delete;
    NodeConnection& operator=(const NodeConnection&) = delete;

    // Connects and sends the hello; false with the reason in `why` (`stale` when no door
    // listens on the socket any more).
    bool Open(const std::string& path, monitor::Mode mode, std::string& why, bool* stale = nullptr);
    bool IsOpen() const { return fd >= 0; }
    int Handle() const { return fd; }

    // Takes in what the door has sent; false once the door has closed the connection (or broke
    // the framing), after which the connection is closed.
    bool ReadWaiting();
    // The next whole message taken in.
    std::optional<monitor::Message> Next() { return reader.Next(); }
    // Sends one encoded message; false when the door is gone.
    bool Send(std::string_view bytes);
    void Close();

private:
    int fd = -1;
    monitor::MessageReader reader{monitor::kMaxFromDoor};
};

// What a wait found on one of its descriptors.
struct Readiness {
    bool readable = false;
    bool gone = false;  // hung up, or not open
};

// Sleeps until one of `fds` is readable or hung up, a signal arrives, or `timeout` passes; what
// each descriptor showed, in their order.
std::vector<Readiness> WaitForInput(const std::vector<int>& fds, std::chrono::milliseconds timeout);

}  // namespace zel
