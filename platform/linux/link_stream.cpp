// The resident driver over the connection the BBS handed over. Reads go through the caller's
// input stages into a bounded read-ahead filled without waiting; writes go through the transmit
// queue and the output stages and never wait; every failure of the line is remembered as carrier
// loss, never reported or raised.
#include "platform/linux/link_stream.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace zel {

namespace {

// The door's bytes pass the output stages this many at a time.
constexpr std::size_t kStageBlock = 256;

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

StreamLink::StreamLink(int inFd, int outFd, const LineSettings& settings)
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
    OpenWriter();
}

void StreamLink::OpenWriter() {
    using Kind = links::PacedWriter::Kind;
    if (outIsSocket) {
        writer.Open(outFd, Kind::Socket);  // written with MSG_DONTWAIT, the BBS's flags untouched
        return;
    }
    struct stat info {};
    const bool pipe = ::fstat(outFd, &info) == 0 && S_ISFIFO(info.st_mode);
    const Kind kind = ::isatty(outFd) == 1 ? Kind::Terminal : pipe ? Kind::Pipe : Kind::Other;
    // Writes must never wait, but the BBS may share the descriptor's flags: an opening of our
    // own is made non-blocking instead. Where there is none to be had, the shared flags are set
    // for the visit and put back at the end.
    const std::string self = "/proc/self/fd/" + std::to_string(outFd);
    ownWriteFd = ::open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ownWriteFd >= 0) {
        writer.Open(ownWriteFd, kind);
        return;
    }
    const int flags = ::fcntl(outFd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(outFd, F_SETFL, flags | O_NONBLOCK) == 0) {
        foundOutFlags = flags;
    }
    writer.Open(outFd, kind);
}

void StreamLink::CloseWriter() {
    if (ownWriteFd >= 0) ::close(ownWriteFd);
    ownWriteFd = -1;
    if (foundOutFlags >= 0) ::fcntl(outFd, F_SETFL, foundOutFlags);
    foundOutFlags = -1;
    writer.Open(-1, links::PacedWriter::Kind::Other);
}

StreamLink::~StreamLink() {
    if (!closed) Close();
}

void StreamLink::Send(std::string_view text) {
    while (!text.empty()) {
        text.remove_prefix(Offer(text));
        if (text.empty()) break;
        MoveQueueOn();
        // Writable again, or (a full window the line cannot wake us for) a moment later.
        const bool writable = writer.WaitsForWritable();
        pollfd poller{writable ? writer.fd() : -1, POLLOUT, 0};
        ::poll(&poller, 1, writable ? 100 : 10);
    }
}

std::size_t StreamLink::Offer(std::string_view text) {
    if (lost || hungUp) return text.size();  // nobody there to send it to
    return queue.Append(text);
}

void StreamLink::MoveQueueOn() {
    if (lost || hungUp) return;
    telnetOut += input.TakeAnswers();
    // The stages see the door's bytes in small blocks; what they make is written whole before
    // the next block is taken, so that a telnet command of our own never lands inside a doubled
    // 255 or a character's UTF-8 bytes, and a purge never cuts one either; the writer ends what
    // it writes of them only between characters.
    if (wire.empty() && (!telnetOut.empty() || (!queue.Empty() && !output.Unchanged()))) {
        wire.swap(telnetOut);
        telnetOut.clear();
        if (!output.Unchanged()) {
            const std::string_view block = queue.Front().substr(0, kStageBlock);
            wire += output.Encode(block);
            queue.Drop(block.size());
        }
    }
    const std::string_view next = wire.empty() ? queue.Front() : std::string_view(wire);
    if (next.empty()) return;
    const std::ptrdiff_t put = writer.Write(
        next, output.MakesUtf8() ? links::Cuts::BetweenUtf8Characters : links::Cuts::Anywhere);
    if (put < 0) {
        lost = true;
        queue.Clear();
        wire.clear();
        return;
    }
    if (wire.empty()) {
        queue.Drop(static_cast<std::size_t>(put));
    } else {
        wire.erase(0, static_cast<std::size_t>(put));
    }
}

int StreamLink::OutputHandle() const {
    return Holding() && writer.WaitsForWritable() ? writer.fd() : -1;
}

std::uint32_t StreamLink::MicrosecondsToRoom() {
    if (Holding()) return writer.MicrosecondsToRoom();
    // All of it is with the kernel: a wait for the caller to have it looks again once the line
    // should have taken it, not a millisecond on.
    if (lost || hungUp) return 0;
    return writer.MicrosecondsFor(writer.Unsent());
}

std::size_t StreamLink::OutputPending() {
    if (lost || hungUp) return 0;
    return queue.Size() + wire.size() + writer.Unsent();
}

void StreamLink::Flush() {
    MoveQueueOn();
    carrierLookDue = true;
    inputLookDue = true;
}

void StreamLink::HangUpTerminal() {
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
    CloseWriter();
    DetachDescriptor(outFd);
    if (inFd != outFd) DetachDescriptor(inFd);
}

void StreamLink::SetDtr(int state) {
    if (state != 0) {
        if (hungUp && inIsTerminal) {
            const int dtr = TIOCM_DTR;
            ::ioctl(inFd, TIOCMBIS, &dtr);  // fails harmlessly where there is no DTR
        }
        return;
    }
    if (hungUp) return;
    MoveQueueOn();  // the caller's last words, as far as the line takes them now
    queue.Clear();
    wire.clear();
    hungUp = true;
    lost = true;
    if (inIsSocket || outIsSocket) {
        if (inIsSocket) ::shutdown(inFd, SHUT_RDWR);
        if (outIsSocket && outFd != inFd) ::shutdown(outFd, SHUT_RDWR);
    } else if (inIsTerminal) {
        HangUpTerminal();
    } else {
        CloseWriter();
        DetachDescriptor(outFd);
        if (inFd != outFd) DetachDescriptor(inFd);
    }
}

std::int16_t StreamLink::CarrierLost() {
    if (!lost && carrierLookDue) {
        // One poll answers both: the look for input, when it is due too, sees a hang-up as well.
        if (inputLookDue && !input.HasByte() && !hungUp) {
            inputLookDue = false;
            if (input.Fill(inFd)) lost = true;
        } else if (links::LineGone(inFd)) {
            lost = true;
        }
    }
    carrierLookDue = false;
    return lost ? 128 : 0;
}

std::int16_t StreamLink::CharWaiting() {
    // A held ESC is settled at once, whenever the last look was: the door may sleep next.
    const bool look = input.HoldsEscape() || inputLookDue;
    if (!input.HasByte() && !hungUp && look) {
        inputLookDue = false;
        if (input.Fill(inFd)) lost = true;
    }
    return input.HasByte() ? 256 : 0;
}

std::int16_t StreamLink::ReadChar() {
    return input.HasByte() ? input.Take() : 0;
}

void StreamLink::PurgeInput() {
    input.Clear();
    if (hungUp) return;
    // A terminal's queue is dropped whole; a telnet stream must still be read, so that a
    // command cut in two is not taken for data afterwards.
    if (inIsTerminal && !input.SpeaksTelnet()) ::tcflush(inFd, TCIFLUSH);
    if (input.Purge(inFd)) lost = true;
}

void StreamLink::PurgeOutput() {
    queue.Clear();  // the stages' last block goes on whole
    // On a pseudo-terminal this drops what the BBS has not read yet as well, all but what its
    // side has taken into its own buffer.
    if (!hungUp && ::isatty(outFd) == 1) ::tcflush(outFd, TCOFLUSH);
}

void StreamLink::Close() {
    if (closed) return;
    closed = true;
    // The last of the queue goes as far as the kernel takes it now, a stage block at a time;
    // the window no longer holds any of it back, as nothing can be purged from here on.
    writer.StopPacing();
    for (std::size_t left = queue.Size() + wire.size(); Holding();) {
        MoveQueueOn();
        const std::size_t now = queue.Size() + wire.size();
        if (now == left) break;
        left = now;
    }
    if (termiosSaved) ::tcsetattr(inFd, TCSANOW, &savedTermios);
    CloseWriter();
}

}  // namespace zel
