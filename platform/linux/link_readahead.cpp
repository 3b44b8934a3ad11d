// Non-blocking reads for the link drivers: one poll with no timeout, then one read of at most
// the free space, so a flood from the caller is taken 4 KB at a time and never piles up here.
#include "platform/linux/link_readahead.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace zel::links {

namespace {

constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

}  // namespace

bool ReadAhead::Fill(int fd) {
    if (fd < 0) return true;
    if (next == filled) next = filled = 0;
    pollfd poller{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    int ready;
    do {
        ready = ::poll(&poller, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    bool gone = (poller.revents & kGoneEvents) != 0;
    if ((poller.revents & POLLIN) && filled < bytes.size()) {
        ssize_t got;
        do {
            got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        } while (got < 0 && errno == EINTR);
        if (got > 0) filled += static_cast<std::size_t>(got);
        else if (got == 0) gone = true;  // poll said readable, read found the end
        else if (errno != EAGAIN && errno != EWOULDBLOCK) gone = true;
    }
    return gone;
}

bool LineGone(int fd) {
    if (fd < 0) return true;
    pollfd poller{fd, POLLRDHUP, 0};
    int ready;
    do {
        ready = ::poll(&poller, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (poller.revents & kGoneEvents) != 0;
}

}  // namespace zel::links
