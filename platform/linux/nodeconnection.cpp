/*
 * Carries a monitor's traffic over one owned descriptor: received bytes are fed to a message
 * reader, and outgoing bytes are written until none remain. A descriptor of -1 means closed, and a
 * failed read or send leaves the object in that state. Open must succeed before reading or sending
 * can. A separate poll wrapper reports which descriptors have input.
 */
#include "platform/linux/nodeconnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/nodesocket.h"

namespace zel {

NodeConnection::~NodeConnection() { Close(); }

// The source is left at -1, so its destructor cannot close the descriptor taken here.
NodeConnection::NodeConnection(NodeConnection&& other) noexcept
    : fd(std::exchange(other.fd, -1)), reader(std::move(other.reader)) {}

NodeConnection& NodeConnection::operator=(NodeConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
        reader = std::move(other.reader);
    }
    return *this;
}

bool NodeConnection::Open(const std::string& path, monitor::Mode mode, std::string& why,
                          bool* stale) {
    Close();
    // A fresh reader discards any partial message from an earlier connection.
    reader = monitor::MessageReader(monitor::kMaxFromDoor);
    fd = ConnectToNode(path, why, stale);
    if (fd < 0) return false;
    if (!Send(monitor::EncodeHello(mode))) {
        why = path + ": the door closed the connection";
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

bool NodeConnection::ReadWaiting() {
    if (fd < 0) return false;
    char chunk[16384];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            reader.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
            if (reader.Broken()) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Drained for now; every other way out of the loop closes the connection.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        break;
    }
    Close();
    return false;
}

bool NodeConnection::Send(std::string_view bytes) {
    while (fd >= 0 && !bytes.empty()) {
        // Without MSG_NOSIGNAL, a vanished door would raise SIGPIPE, which by default ends the
        // process.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The door takes a monitor's few bytes at its next pass; wait for room.
            if (errno != EINTR) {
                pollfd room{fd, POLLOUT, 0};
                poll(&room, 1, -1);
            }
            continue;
        }
        if (n <= 0) {
            Close();
            return false;
        }
        // A send may be partial: if 4 of 10 bytes go, the next round offers the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return fd >= 0;
}

std::vector<Readiness> WaitForInput(const std::vector<int>& fds, std::chrono::milliseconds timeout) {
    std::vector<pollfd> handles;
    for (int fd : fds) handles.push_back(pollfd{fd, POLLIN, 0});
    std::vector<Readiness> found(fds.size());
    // On timeout or a signal every entry stays false.
    if (poll(handles.data(), handles.size(), static_cast<int>(timeout.count())) <= 0) return found;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        found[i].readable = (handles[i].revents & POLLIN) != 0;
        // Can be set together with readable, when final bytes precede the hangup.
        found[i].gone = (handles[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return found;
}

void NodeConnection::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace zel
