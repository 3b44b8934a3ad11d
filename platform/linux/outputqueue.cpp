// The transmit queue and the paced writer. Every write is non-blocking; the unsent bytes are
// measured with one ioctl per write, so a fast line costs two system calls per block.
#include "platform/linux/outputqueue.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "line/utf8.h"

namespace zel::links {

namespace {

constexpr std::int64_t kBehindNs = 2'000'000'000;  // a window still half full this late is too large

// The device numbers of pseudo-terminal slaves (/dev/pts/N).
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;
// What PtyCatchUp assumes of a line whose pace it has not seen: a 2400 bps modem's.
constexpr std::uint64_t kUnknownPace = 240;
constexpr std::int64_t kLeastMissedWakeNs = 20'000'000;
constexpr std::int64_t kMostMissedWakeNs = 10'000'000'000;

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::size_t OutputQueue::Append(std::string_view text) {
    const std::size_t count = std::min(text.size(), Room());
    if (count == 0) return 0;
    if (end + count > kCapacity) {
        std::memmove(bytes.data(), bytes.data() + begin, Size());
        end -= begin;
        begin = 0;
    }
    std::memcpy(bytes.data() + end, text.data(), count);
    end += count;
    return count;
}

void OutputQueue::Drop(std::size_t count) {
    begin += std::min(count, Size());
    if (begin == end) begin = end = 0;
}

std::size_t LineWindow::Room(std::size_t unsent, std::int64_t nowNs, std::size_t leftAtEmpty) {
    if (unsent == 0 && busy) {
        // All that was written since the line was last empty has gone in this time: the line
        // runs at least this fast.
        const std::int64_t took = std::max<std::int64_t>(nowNs - busySince, 1);
        const std::size_t gone = writtenSince - std::min(leftAtEmpty, writtenSince / 2);
        const auto perSecond = static_cast<std::uint64_t>(gone) * 1'000'000'000ULL /
                               static_cast<std::uint64_t>(took);
        size = std::clamp<std::size_t>(std::max<std::size_t>(size, perSecond / 2), kSmallest,
                                       kLargest);
        pace = std::max<std::uint64_t>(perSecond, 1);
        busy = false;
    } else if (busy && unsent > size / 2 && nowNs - busySince > kBehindNs) {
        size = std::max(size / 2, kSmallest);
        busySince = nowNs;
        writtenSince = unsent;
    }
    return unsent >= size ? 0 : size - unsent;
}

std::uint64_t LineWindow::NanosecondsFor(std::size_t count) const {
    return pace == 0 ? 0 : static_cast<std::uint64_t>(count) * 1'000'000'000ULL / pace;
}

void LineWindow::Wrote(std::size_t count, std::int64_t nowNs) {
    if (!busy) {
        busy = true;
        busySince = nowNs;
        writtenSince = 0;
    }
    writtenSince += count;
}

bool PtyCatchUp::Watch(int fd) {
    Stop();
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) ||
        major(info.st_rdev) < kFirstPtySlaveMajor || major(info.st_rdev) > kLastPtySlaveMajor) {
        return false;
    }
    watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (watch < 0) return false;
    epoll_event event{};
    event.events = EPOLLOUT | EPOLLET;
    if (::epoll_ctl(watch, EPOLL_CTL_ADD, fd, &event) != 0) {
        Stop();
        return false;
    }
    Woken();  // the one that adding it gives
    return true;
}

void PtyCatchUp::Stop() {
    if (watch >= 0) ::close(watch);
    watch = -1;
    held = 0;
}

bool PtyCatchUp::Woken() {
    if (watch < 0) return false;
    epoll_event events[4];
    int got;
    do {
        got = ::epoll_wait(watch, events, 4, 0);
    } while (got < 0 && errno == EINTR);
    return got > 0;
}

void PtyCatchUp::Wrote(std::size_t count, std::int64_t nowNs) {
    Woken();  // the write's own
    if (count == 0) return;
    if (held == 0) heldSinceNs = nowNs;
    held += count;
}

std::size_t PtyCatchUp::Held(std::int64_t nowNs, std::uint64_t paceBytesPerSecond) {
    if (Woken()) held = 0;
    if (held == 0) return 0;
    const std::uint64_t pace = paceBytesPerSecond > 0 ? paceBytesPerSecond : kUnknownPace;
    const auto due = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(held) * 4'000'000'000ULL / pace,
            static_cast<std::uint64_t>(kMostMissedWakeNs))),
        kLeastMissedWakeNs, kMostMissedWakeNs);
    if (nowNs - heldSinceNs > due) held = 0;  // a wake that was missed
    return held;
}

void PacedWriter::Open(int fd, Kind descriptorKind) {
    handle = fd;
    catchUp.Stop();
    if (descriptorKind == Kind::Terminal) catchUp.Watch(fd);
    kind = descriptorKind;
    kernelFull = false;
    windowFull = false;
    paced = true;
    int domain = 0;
    socklen_t length = sizeof domain;
    localSocket = kind == Kind::Socket &&
                  ::getsockopt(handle, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
                  domain == AF_UNIX;
    sendBufferFor = 0;
    FitSendBuffer();
}

void PacedWriter::FitSendBuffer() {
    // The kernel doubles the value given and keeps a minimum of its own (about 4 KB).
    if (kind != Kind::Socket || handle < 0 || sendBufferFor == window.Size()) return;
    const int bytes = static_cast<int>(window.Size());
    ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    sendBufferFor = window.Size();
    // A local socket is writable once what it holds is at most a quarter of its send buffer,
    // which SIOCOUTQ measures as the window does: with the buffer under four windows, that
    // means the window has room, and the door can sleep until then instead of guessing when
    // (a guess a caller who reads in bursts makes up to a millisecond too late). A TCP socket
    // counts its buffer otherwise, and keeps the guess.
    int kept = 0;
    socklen_t length = sizeof kept;
    writableMeansRoom =
        localSocket && ::getsockopt(handle, SOL_SOCKET, SO_SNDBUF, &kept, &length) == 0 &&
        kept > 0 && static_cast<std::size_t>(kept) < 4 * window.Size();
}

std::uint32_t PacedWriter::MicrosecondsFor(std::size_t count) const {
    const std::uint64_t ns = window.NanosecondsFor(count);
    if (ns == 0) return 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(ns / 1000 + 1, std::numeric_limits<std::uint32_t>::max()));
}

std::size_t PacedWriter::Unsent() {
    if (handle < 0) return 0;
    if (catchUp.Watching()) return catchUp.Held(MonotonicNs(), window.Pace());
    int unsent = 0;
    // A socket's and a terminal's output queue answer TIOCOUTQ (SIOCOUTQ); a pipe tells its
    // unread bytes through FIONREAD. (A pseudo-terminal would always answer 0.)
    const unsigned long request = kind == Kind::Pipe ? FIONREAD : TIOCOUTQ;
    if (kind == Kind::Other || ::ioctl(handle, request, &unsent) != 0 || unsent < 0) return 0;
    return static_cast<std::size_t>(unsent);
}

std::ptrdiff_t PacedWriter::Write(std::string_view bytes, Cuts cuts) {
    if (handle < 0) return -1;
    kernelFull = false;
    windowFull = false;
    microsecondsToRoom = 0;
    if (bytes.empty()) return 0;
    const std::int64_t now = MonotonicNs();
    const std::size_t unsent = paced ? Unsent() : 0;
    const std::size_t room =
        paced ? window.Room(unsent, now, catchUp.Watching() ? PtyCatchUp::kMostLeft : 0) : bytes.size();
    if (paced) FitSendBuffer();
    const std::size_t count = cuts == Cuts::BetweenUtf8Characters
                                  ? WholeCharactersWithin(bytes, room)
                                  : std::min(room, bytes.size());
    if (count == 0) {
        windowFull = true;
        // What the door would otherwise guess at: how soon to look again.
        const std::size_t half = window.Size() / 2;
        microsecondsToRoom = unsent > half ? MicrosecondsFor(unsent - half) : 0;
        return 0;
    }
    ssize_t put;
    do {
        put = kind == Kind::Socket ? ::send(handle, bytes.data(), count, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : ::write(handle, bytes.data(), count);
    } while (put < 0 && errno == EINTR);
    if (catchUp.Watching()) {
        const int writeError = errno;
        catchUp.Wrote(put > 0 ? static_cast<std::size_t>(put) : 0, now);
        errno = writeError;
    }
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        kernelFull = true;
        return 0;
    }
    if (put <= 0) return -1;  // EPIPE, ECONNRESET, EIO, or a write of nothing at all
    window.Wrote(static_cast<std::size_t>(put), now);
    return put;
}

}  // namespace zel::links
