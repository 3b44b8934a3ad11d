// Non-blocking reads for the caller's line: one poll with no timeout, then one read of at most
// the room given, so a flood from the caller is taken a bounded piece at a time and never piles
// up in the door.
#include "platform/linux/line_read.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include <ctime>

namespace zel::links {

namespace {

constexpr short kGoneEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

int PollNow(pollfd& poller) {
    int ready;
    do {
        ready = ::poll(&poller, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

}  // namespace

ReadOutcome ReadNow(int fd, char* into, std::size_t room) {
    ReadOutcome outcome;
    if (fd < 0) {
        outcome.gone = true;
        return outcome;
    }
    pollfd poller{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (PollNow(poller) <= 0) return outcome;
    outcome.gone = (poller.revents & kGoneEvents) != 0;
    if ((poller.revents & POLLIN) && room > 0) {
        ssize_t got;
        do {
            got = ::read(fd, into, room);
        } while (got < 0 && errno == EINTR);
        if (got > 0) outcome.got = static_cast<std::size_t>(got);
        else if (got == 0) outcome.gone = true;  // poll said readable, read found the end
        else if (errno != EAGAIN && errno != EWOULDBLOCK) outcome.gone = true;
    }
    return outcome;
}

bool WaitReadable(int fd, std::int64_t nanoseconds) {
    if (fd < 0 || nanoseconds <= 0) return false;
    pollfd poller{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                           static_cast<long>(nanoseconds % 1'000'000'000)};
    return ::ppoll(&poller, 1, &timeout, nullptr) > 0;
}

bool LineGone(int fd) {
    if (fd < 0) return true;
    pollfd poller{fd, POLLRDHUP, 0};
    return PollNow(poller) > 0 && (poller.revents & kGoneEvents) != 0;
}

}  // namespace zel::links
