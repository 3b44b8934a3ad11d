// The built-in serial driver over termios. Carrier comes from the modem-status lines (TIOCMGET),
// DTR goes out through TIOCMBIS/TIOCMBIC; both are simply skipped where the device has no such
// lines. The device is opened non-blocking, so a send waits in poll, watching the carrier.
#include "platform/linux/link_uart.h"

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

void SetModemLines(int fd, int lines, bool on) {
    ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &lines);  // fails harmlessly on a pseudo-terminal
}

}  // namespace

UartLink::UartLink(const std::string& device, int flowControl) {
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
    SetModemLines(fd, TIOCM_DTR | TIOCM_RTS, true);
    writer.Open(fd, links::PacedWriter::Kind::Terminal);
}

UartLink::~UartLink() { Close(); }

void UartLink::Send(std::string_view text) {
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

std::size_t UartLink::Offer(std::string_view text) {
    if (fd < 0 || CarrierLost()) return text.size();  // carrier watch: give it up
    const std::ptrdiff_t put = writer.Write(text);
    if (put < 0) {
        hungUp = true;
        return text.size();
    }
    return static_cast<std::size_t>(put);
}

void UartLink::SetDtr(int state) {
    if (fd >= 0) SetModemLines(fd, TIOCM_DTR, state != 0);
}

std::int16_t UartLink::CarrierLost() {
    if (fd < 0 || hungUp) return 1;
    if (links::LineGone(fd)) {
        hungUp = true;
        return 1;
    }
    int status = 0;
    if (::ioctl(fd, TIOCMGET, &status) == 0 && !(status & TIOCM_CD)) return 1;
    return 0;
}

std::int16_t UartLink::CharWaiting() {
    if (!readAhead.HasByte() && fd >= 0 && readAhead.Fill(fd)) hungUp = true;
    return readAhead.HasByte() ? 1 : 0;
}

std::int16_t UartLink::ReadChar() {
    return readAhead.HasByte() ? readAhead.Take() : 0;
}

void UartLink::PurgeInput() {
    readAhead.Clear();
    if (fd >= 0) ::tcflush(fd, TCIFLUSH);
}

void UartLink::Close() {
    if (fd < 0) return;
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
