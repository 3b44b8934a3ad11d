// The built-in serial driver over termios. Carrier comes from the modem-status lines (TIOCMGET),
// DTR goes out through TIOCMBIS/TIOCMBIC; both are simply skipped where the device has no such
// lines. The device is opened non-blocking, so a send waits in poll, watching the carrier.
#include "platform/linux/link_serial.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zel {

namespace {

// Raw mode that keeps the port's speed and character format (size, parity, stop bits) as the
// BBS left them, with the requested flow control.
termios RawTermios(const termios& found, int flowControl) {
    termios raw = found;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CRTSCTS);
    raw.c_cflag |= CREAD;
    const bool software = flowControl == 1 || flowControl > 2 || flowControl < 0;
    const bool hardware = flowControl >= 2 || flowControl < 0;
    if (software) raw.c_iflag |= IXON | IXOFF;
    if (hardware) raw.c_cflag |= CRTSCTS;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// After a first burst of a read-ahead's worth, input is taken no faster than this: more than a
// caller can type (auto-repeated cursor keys included), far less than a line that never runs dry
// (a noisy modem line, a device that is no line at all) would otherwise cost the door.
constexpr std::size_t kCallerBytesPerSecond = 128;

void SetModemLines(int fd, int lines, bool on) {
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines);  // fails harmlessly on a pseudo-terminal
}

}  // namespace

SerialLink::SerialLink(const std::string& device, int flowControl, const LineSettings& settings)
    : input(settings), output(settings) {
    if (device.empty()) return;
    do {
        fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    if (::tcgetattr(fd, &savedTermios) == 0) {
        termiosSaved = true;
        const termios raw = RawTermios(savedTermios, flowControl);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    input.BoundRate(kCallerBytesPerSecond);
    SetModemLines(fd, TIOCM_DTR | TIOCM_RTS, true);
    writer.Open(fd, links::PacedWriter::Kind::Terminal);
    WriteLine(input.Opening());
}

SerialLink::~SerialLink() { Close(); }

void SerialLink::Send(std::string_view text) {
    if (output.Unchanged()) WriteLine(text);
    else WriteLine(output.Encode(text));
}

std::size_t SerialLink::Offer(std::string_view text) {
    if (fd < 0 || hungUp || CarrierLost()) return text.size();  // carrier watch: given up
    if (!MoveRestOn()) return 0;
    rest = output.Unchanged() ? std::string(text) : output.Encode(text);
    MoveRestOn();
    return text.size();
}

bool SerialLink::MoveRestOn() {
    while (!rest.empty() && fd >= 0 && !hungUp) {
        const std::ptrdiff_t put = writer.Write(
            rest, output.MakesUtf8() ? links::Cuts::BetweenUtf8Characters : links::Cuts::Anywhere);
        if (put < 0) hungUp = true;
        if (put <= 0) break;
        rest.erase(0, static_cast<std::size_t>(put));
    }
    if (fd < 0 || hungUp) rest.clear();
    return rest.empty();
}

std::size_t SerialLink::OutputPending() {
    if (fd < 0 || hungUp) return 0;
    return rest.size() + writer.Unsent();
}

void SerialLink::WriteLine(std::string_view text) {
    while (!text.empty() && fd >= 0) {
        if (CarrierLost()) return;  // carrier watch: give the rest up
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put > 0) {
            text.remove_prefix(static_cast<std::size_t>(put));
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The line is busy or flow control holds it: wait a little, then look at the
            // carrier again.
            pollfd poller{fd, POLLOUT, 0};
            ::poll(&poller, 1, 100);
        } else if (!(put < 0 && errno == EINTR)) {
            hungUp = true;
            return;
        }
    }
}

void SerialLink::SetDtr(int state) {
    if (fd >= 0) SetModemLines(fd, TIOCM_DTR, state != 0);
}

std::int16_t SerialLink::CarrierLost() {
    if (fd < 0 || hungUp) return 1;
    if (links::LineGone(fd)) {
        hungUp = true;
        return 1;
    }
    int status = 0;
    if (::ioctl(fd, TIOCMGET, &status) == 0 && !(status & TIOCM_CD)) return 1;
    return 0;
}

std::int16_t SerialLink::CharWaiting() {
    if (!input.HasByte() && fd >= 0 && !hungUp && input.Fill(fd)) hungUp = true;
    WriteLine(input.TakeAnswers());
    return input.HasByte() ? 1 : 0;
}

std::int16_t SerialLink::ReadChar() {
    return input.HasByte() ? input.Take() : 0;
}

void SerialLink::PurgeInput() {
    input.Clear();
    if (fd < 0) return;
    if (!input.SpeaksTelnet()) ::tcflush(fd, TCIFLUSH);
    if (input.Purge(fd)) hungUp = true;
}

void SerialLink::Close() {
    if (fd < 0) return;
    writer.StopPacing();  // nothing can be purged from here on
    MoveRestOn();
    if (termiosSaved) {
        termios restore = savedTermios;
        restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);  // closing must not drop the line
        ::tcsetattr(fd, TCSANOW, &restore);
    }
    ::close(fd);
    fd = -1;
    writer.Open(-1, links::PacedWriter::Kind::Terminal);
}

}  // namespace zel
