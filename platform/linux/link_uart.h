// The built-in serial driver: a serial device named by the sysop (ZELGARTH_COMn), driven
// through termios and the modem-control lines. Made by LinuxLinkDrivers (links.cpp). A device
// that cannot be opened gives a link whose carrier is lost from the start, so that the visit
// ends through the carrier watch instead of failing in the middle of the door's start.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/link_readahead.h"
#include "platform/linux/outputqueue.h"
#include "platform/platform.h"

namespace zel {

class UartLink final : public Link {
public:
    // Opens `device` (empty: none) for the visit: raw mode, speed and character format kept as
    // found, flow control `flowControl` (0 none, 1 XON/XOFF, 2 RTS/CTS, other both), hang-up on
    // close switched off, DTR and RTS raised.
    UartLink(const std::string& device, int flowControl);
    ~UartLink() override;  // closes as Close does
    UartLink(const UartLink&) = delete;
    UartLink& operator=(const UartLink&) = delete;

    // Writes the bytes in order; gives the rest up at once when the carrier drops (carrier
    // watch), so a dead line never holds the door.
    void Send(std::string_view text) override;
    // Writes what the line takes now, within the window of what the kernel may hold unsent; the
    // driver keeps no transmit queue of its own. A dead line takes everything and drops it.
    std::size_t Offer(std::string_view text) override;
    int OutputHandle() const override { return writer.KernelFull() ? writer.fd() : -1; }
    std::size_t OutputPending() override { return hungUp || fd < 0 ? 0 : writer.Unsent(); }
    void SetDtr(int state) override;
    // 1 when carrier detect is off or the device has hung up, else 0. Where the device has no
    // modem lines (a pseudo-terminal), the carrier counts as up until the far end closes.
    std::int16_t CarrierLost() override;
    std::int16_t CharWaiting() override;  // 1 when a byte waits, else 0
    std::int16_t ReadChar() override;     // the next byte (0..255), 0 when none
    void PurgeInput() override;
    void PurgeOutput() override {}        // the driver keeps no transmit buffer
    // Puts the settings found at open back (hang-up on close stays off, DTR stays as last set)
    // and closes the device.
    void Close() override;
    // None once the device has hung up: it would wake every wait at once.
    int PollHandle() const override { return hungUp ? -1 : fd; }

private:
    int fd = -1;
    bool termiosSaved = false;
    termios savedTermios{};
    bool hungUp = false;  // the device reported a hang-up or an I/O error
    links::ReadAhead readAhead;
    links::PacedWriter writer;
};

}  // namespace zel
