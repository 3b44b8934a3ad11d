#include "monitoring/nodeconnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "monitoring/nodesocket.h"

namespace zel {

NodeConnection::~NodeConnection() { Close(); }

NodeConnection::NodeConnection(NodeConnection&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      doorUser(other.doorUser),
      reader(std::move(other.reader)),
      queued(std::move(other.queued)),
      writeFailed(other.writeFailed) {}

NodeConnection& NodeConnection::operator=(NodeConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
        doorUser = other.doorUser;
        reader = std::move(other.reader);
        queued = std::move(other.queued);
        writeFailed = other.writeFailed;
    }
    return *this;
}

bool NodeConnection::Open(const std::string& path, monitor::Mode mode, std::string& why,
                          bool* gone) {
    Close();
    reader = monitor::MessageReader(monitor::kMaxFromDoor);
    fd = ConnectToNode(path, why, gone);
    if (fd < 0) return false;
    doorUser = PeerUser(fd);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (!Send(monitor::EncodeHello(mode))) {
        // A full door may have said so and closed before the hello reached it.
        ReadWaiting();
        const auto said = Next();
        why = said && said->type == monitor::MessageType::Busy ? BusyReason(path)
                                                               : ClosedUnansweredReason(path);
        Close();
        return false;
    }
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        break;
    }
    Close();
    return false;
}

bool NodeConnection::Send(std::string_view bytes) {
    if (fd < 0 || writeFailed) return false;
    queued.append(bytes);
    return Flush();
}

bool NodeConnection::Flush() {
    while (fd >= 0 && !writeFailed && !queued.empty()) {
        const ssize_t n = send(fd, queued.data(), queued.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            // The door has gone; the connection closes once what it sent before is read.
            writeFailed = true;
            queued.clear();
            return false;
        }
        queued.erase(0, static_cast<std::size_t>(n));
    }
    return fd >= 0 && !writeFailed;
}

std::string NodeConnection::ClosedUnansweredReason(const std::string& path) const {
    const uid_t self = geteuid();
    if (doorUser && *doorUser != self && self != 0) {
        return path + ": the door runs as " +
               (*doorUser == 0 ? std::string("root") : "user " + std::to_string(*doorUser)) +
               " and serves only that user and root";
    }
    return path + ": the door closed the connection before it answered (it may have ended)";
}

std::string NodeConnection::BusyReason(const std::string& path) {
    return path + ": the door already serves as many monitors as it takes (" +
           std::to_string(monitor::kMostMonitors) + "); try again when one has left";
}

std::vector<Readiness> WaitFor(const std::vector<WaitHandle>& handles, std::chrono::milliseconds timeout,
                               const sigset_t* sleepMask) {
    std::vector<pollfd> polled;
    for (const WaitHandle& handle : handles) {
        polled.push_back(pollfd{handle.fd, static_cast<short>(POLLIN | (handle.write ? POLLOUT : 0)), 0});
    }
    std::vector<Readiness> found(handles.size());
    const timespec wait{static_cast<time_t>(timeout.count() / 1000),
                        static_cast<long>(timeout.count() % 1000) * 1'000'000};
    if (ppoll(polled.data(), polled.size(), &wait, sleepMask) <= 0) return found;
    for (std::size_t i = 0; i < polled.size(); ++i) {
        found[i].readable = (polled[i].revents & POLLIN) != 0;
        found[i].writable = (polled[i].revents & POLLOUT) != 0;
        found[i].gone = (polled[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    return found;
}

std::vector<Readiness> WaitForInput(const std::vector<int>& fds, std::chrono::milliseconds timeout) {
    std::vector<WaitHandle> handles;
    for (int fd : fds) handles.push_back(WaitHandle{fd, false});
    return WaitFor(handles, timeout);
}

void NodeConnection::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
    queued.clear();
    writeFailed = false;
}

}  // namespace zel
