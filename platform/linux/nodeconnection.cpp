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

NodeConnection::NodeConnection(NodeConnection&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      doorUser(other.doorUser),
      reader(std::move(other.reader)),
      queued(std::move(other.queued)) {}

NodeConnection& NodeConnection::operator=(NodeConnection&& other) noexcept {
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
        doorUser = other.doorUser;
        reader = std::move(other.reader);
        queued = std::move(other.queued);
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
        why = path + ": the door closed the connection";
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
        // Drained for now; every other way out of the loop closes the connection.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        break;
    }
    Close();
    return false;
}

bool NodeConnection::Send(std::string_view bytes) {
    if (fd < 0) return false;
    queued.append(bytes);
    return Flush();
}

bool NodeConnection::Flush() {
    while (fd >= 0 && !queued.empty()) {
        const ssize_t n = send(fd, queued.data(), queued.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            Close();
            return false;
        }
        queued.erase(0, static_cast<std::size_t>(n));
    }
    return fd >= 0;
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
}

}  // namespace zel
