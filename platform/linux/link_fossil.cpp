// The resident driver over the connection the BBS handed over. Reads go through the caller's
// input stages into a bounded read-ahead filled without waiting; writes pass the output stages
// and loop until all bytes are out; every failure of the line is remembered as carrier loss,
// never reported or raised.
#include "platform/linux/link_fossil.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace zel {

namespace {

// Output is written in blocks of this size at the most, and whenever the door is about to wait.
constexpr std::size_t kWriteAt = 16384;
// The line is looked at again after this much time at the latest (a carrier lost, a key
// arrived), and always after a Flush.
constexpr std::int64_t kLookEveryNs = 2'000'000;

std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool IsSocket(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A write to a pipe whose reader has gone raises SIGPIPE, which by default ends the process
// before the failed write can be seen. Ignoring it (unless someone already handles it) turns
// that into EPIPE, which is carrier loss.
void IgnoreSigpipe() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
    }
}

// The caller's terminal for a door: no echo, no line editing, no CR/LF changes either way, no
// signals from keys, 8 bits; reads never wait (the driver polls first anyway).
termios RawTermios(const termios& found) {
    termios raw = found;
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Replaces `fd` by /dev/null, so that the far end sees it closed while the number stays taken
// (a later open must not get it and receive the caller's bytes).
void DetachDescriptor(int fd) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    if (null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
}

}  // namespace

FossilLink::FossilLink(int inFd, int outFd, const LineSettings& settings)
    : inFd(inFd), outFd(outFd), input(settings), output(settings) {
    IgnoreSigpipe();
    telnetOut = input.Opening();
    inIsSocket = IsSocket(inFd);
    outIsSocket = IsSocket(outFd);
    inIsTerminal = ::isatty(inFd) == 1;
    if (inIsTerminal && ::tcgetattr(inFd, &savedTermios) == 0) {
        termiosSaved = true;
        const termios raw = RawTermios(savedTermios);
        ::tcsetattr(inFd, TCSANOW, &raw);
    }
}

FossilLink::~FossilLink() {
    if (!closed) Close();
}

bool FossilLink::WriteAll(std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = outIsSocket ? ::send(outFd, text.data(), text.size(), MSG_NOSIGNAL)
                                        : ::write(outFd, text.data(), text.size());
        if (put > 0) {
            text.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by the BBS: wait until the line takes more.
            pollfd poller{outFd, POLLOUT, 0};
            if (::poll(&poller, 1, -1) < 0 && errno != EINTR) return false;
            if (poller.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
            continue;
        }
        return false;  // EPIPE, ECONNRESET, EIO, or a write of nothing at all
    }
    return true;
}

void FossilLink::Send(std::string_view text) {
    if (hungUp || text.empty()) return;
    pending.append(text);
    if (pending.size() >= kWriteAt) WritePending();
}

void FossilLink::WritePending() {
    telnetOut += input.TakeAnswers();
    if (!hungUp) {
        bool written = telnetOut.empty() || WriteAll(telnetOut);
        if (written && !pending.empty()) {
            written = output.Unchanged() ? WriteAll(pending) : WriteAll(output.Encode(pending));
        }
        if (!written) lost = true;
    }
    telnetOut.clear();
    pending.clear();
}

void FossilLink::Flush() {
    WritePending();
    lastCarrierLook = kLookNow;
    lastInputLook = kLookNow;
}

bool FossilLink::LookDue(std::int64_t& lastLook) {
    const std::int64_t now = MonotonicNs();
    if (lastLook != kLookNow && now - lastLook < kLookEveryNs) return false;
    lastLook = now;
    return true;
}

void FossilLink::HangUpTerminal() {
    int status = 0;
    if (::ioctl(inFd, TIOCMGET, &status) == 0) {
        // A real serial line: dropping DTR makes the modem hang up.
        const int dtr = TIOCM_DTR;
        ::ioctl(inFd, TIOCMBIC, &dtr);
        return;
    }
    // A pseudo-terminal has no DTR. Leave it as found, hang it up (so that no other holder of
    // it keeps the caller), and let go of it: the BBS on the other side sees the line close once
    // no descriptor of ours holds it. The hang-up signals our own session too; this process
    // asked for it, so that is no outside request to end.
    if (termiosSaved) ::tcsetattr(inFd, TCSANOW, &savedTermios);
    struct sigaction previous {}, ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGHUP, &ignore, &previous);
    ::ioctl(inFd, TIOCVHANGUP);  // allowed only with CAP_SYS_ADMIN; letting go is enough
    ::sigaction(SIGHUP, &previous, nullptr);
    DetachDescriptor(outFd);
    if (inFd != outFd) DetachDescriptor(inFd);
}

void FossilLink::SetDtr(int state) {
    if (state != 0) {
        if (hungUp && inIsTerminal) {
            const int dtr = TIOCM_DTR;
            ::ioctl(inFd, TIOCMBIS, &dtr);  // fails harmlessly where there is no DTR
        }
        return;
    }
    if (hungUp) return;
    WritePending();  // the caller's last words go out before the line drops
    hungUp = true;
    lost = true;
    if (inIsSocket || outIsSocket) {
        if (inIsSocket) ::shutdown(inFd, SHUT_RDWR);
        if (outIsSocket && outFd != inFd) ::shutdown(outFd, SHUT_RDWR);
    } else if (inIsTerminal) {
        HangUpTerminal();
    } else {
        DetachDescriptor(outFd);
        if (inFd != outFd) DetachDescriptor(inFd);
    }
}

std::int16_t FossilLink::CarrierLost() {
    if (!lost && LookDue(lastCarrierLook) && links::LineGone(inFd)) lost = true;
    return lost ? 128 : 0;
}

std::int16_t FossilLink::CharWaiting() {
    // A held ESC is settled at once, whenever the last look was: the door may sleep next.
    const bool look = input.HoldsEscape() || LookDue(lastInputLook);
    if (!input.HasByte() && !hungUp && look && input.Fill(inFd)) lost = true;
    return input.HasByte() ? 256 : 0;
}

std::int16_t FossilLink::ReadChar() {
    return input.HasByte() ? input.Take() : 0;
}

void FossilLink::PurgeInput() {
    input.Clear();
    if (hungUp) return;
    // A terminal's queue is dropped whole; a telnet stream must still be read, so that a
    // command cut in two is not taken for data afterwards.
    if (inIsTerminal && !input.SpeaksTelnet()) ::tcflush(inFd, TCIFLUSH);
    if (input.Purge(inFd)) lost = true;
}

void FossilLink::PurgeOutput() {
    // What is held was sent before the purge was asked for, and would have left already had it
    // been written at once: it goes out; only what the terminal still queues is dropped.
    WritePending();
    if (!hungUp && ::isatty(outFd) == 1) ::tcflush(outFd, TCOFLUSH);
}

void FossilLink::Close() {
    if (closed) return;
    closed = true;
    WritePending();
    if (termiosSaved) ::tcsetattr(inFd, TCSANOW, &savedTermios);
}

}  // namespace zel
