// The built-in serial driver: a serial device named by the sysop (ZELGARTH_COMn), driven
// through termios and the modem-control lines. Made by LinuxLinkDrivers (links.cpp). A device
// that cannot be opened gives a link whose carrier is lost from the start, so that the visit
// ends through the carrier watch instead of failing in the middle of the door's start.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/line_inbound.h"
#include "line/outbound.h"
#include "line/linesettings.h"
#include "platform/linux/outputqueue.h"
#include "platform/platform.h"

namespace zel {

class SerialLink final : public Link {
public:
    // Opens `device` (empty: none) for the visit: raw mode, speed and character format kept as
    // found, flow control `flowControl` (0 none, 1 XON/XOFF, 2 RTS/CTS, other both), hang-up on
    // close switched off, DTR and RTS raised; the stages `settings` asks for. Beyond a first
    // burst, input is taken no faster than a caller can type, so a device that never runs dry
    // costs about what an idle line does.
    SerialLink(const std::string& device, int flowControl, const LineSettings& settings = {});
    ~SerialLink() override;  // closes as Close does
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Writes the bytes in order; gives the rest up at once when the carrier drops (carrier
    // watch), so a dead line never holds the door.
    void Send(std::string_view text) override;
    // Takes the text when the line has taken the last one, and writes what the line takes of
    // it now, within the window of what the kernel may hold unsent; the rest follows at the next
    // offer or Flush. The driver keeps no transmit queue beyond that one text. A dead line takes
    // everything and drops it (carrier watch).
    std::size_t Offer(std::string_view text) override;
    int OutputHandle() const override { return writer.WaitsForWritable() ? writer.fd() : -1; }
    std::size_t OutputPending() override;
    void Flush() override { MoveRestOn(); }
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
    // None once the device has hung up (it would wake every wait at once), nor while input is
    // held back to the port's speed.
    int PollHandle() const override { return hungUp || input.Resting() ? -1 : fd; }
    // Carrier detect going low wakes no poll (it is read from the modem lines), nor does the end
    // of a rest of the input.
    bool HandleWakesForAll() const override { return false; }

private:
    int fd = -1;
    bool termiosSaved = false;
    termios savedTermios{};
    bool hungUp = false;  // the device reported a hang-up or an I/O error
    void WriteLine(std::string_view bytes);
    // Writes what the line takes now of the last text offered; true once it has all gone.
    bool MoveRestOn();

    InboundLine input;
    OutboundLine output;
    links::PacedWriter writer;
    std::string rest;  // what the line has not taken yet of the last text, as the line carries it
};

}  // namespace zel
