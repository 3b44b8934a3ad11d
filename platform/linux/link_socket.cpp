// The socket methods of the caller's line. A descriptor handed over is checked with fstat,
// SO_TYPE and getpeername, so that a number that is closed, a file, a listening socket or a
// datagram socket is refused before the door reads from it. The connection back is made
// without blocking, so a host that does not answer costs seconds, not the whole visit.
#include "platform/linux/link_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace zel::links {

namespace {

// How long one address may take to accept the connection.
constexpr int kConnectMilliseconds = 5000;

OpenedLine Refused(std::string reason) { return OpenedLine{-1, std::move(reason)}; }

// Waits for a non-blocking connect to finish; 0 when it succeeded, else the error.
int FinishConnect(int fd) {
    pollfd poller{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&poller, 1, kConnectMilliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return ETIMEDOUT;
    if (ready < 0) return errno;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

// One attempt at `address`; the connected descriptor (blocking again), or -1 with `error` set.
int ConnectTo(const addrinfo& address, int& error) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno == EINPROGRESS ? FinishConnect(fd) : errno;
    }
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

OpenedLine InheritedSocket(int fd) {
    const std::string what = "socket " + std::to_string(fd) + ": ";
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return Refused(what + "no such open descriptor");
    if (!S_ISSOCK(info.st_mode)) return Refused(what + "not a socket");
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) {
        return Refused(what + "not a stream socket");
    }
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        return Refused(what + "not connected to a caller");
    }
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    return OpenedLine{fd, {}};
}

OpenedLine ConnectBack(const std::string& host, int port) {
    const std::string what = "connect to " + host + ":" + std::to_string(port) + ": ";
    if (host.empty() || port < 1 || port > 65535) return Refused(what + "no such address");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) return Refused(what + ::gai_strerror(lookup));
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    int error = 0;
    for (const addrinfo* address = found; address; address = address->ai_next) {
        const int fd = ConnectTo(*address, error);
        if (fd >= 0) return OpenedLine{fd, {}};
    }
    return Refused(what + std::strerror(error));
}

}  // namespace zel::links
