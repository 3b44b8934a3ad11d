// The resident driver: the caller's connection that the BBS handed over on two descriptors
// (standard input and output), a terminal, a socket or a pipe. A terminal is put into raw mode
// for the visit and put back as found. Made by LinuxLinkDrivers (links.cpp).
#pragma once

#include <termios.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/linux/line_inbound.h"
#include "platform/linux/line_outbound.h"
#include "platform/linux/linesettings.h"
#include "platform/platform.h"

namespace zel {

class FossilLink final : public Link {
public:
    // Takes over `inFd` and `outFd` (not owned: never closed), with the stages `settings` asks
    // for (telnet, UTF-8). Makes sure SIGPIPE cannot end the process.
    FossilLink(int inFd, int outFd, const LineSettings& settings = {});
    ~FossilLink() override;  // restores the terminal when Close was not called
    FossilLink(const FossilLink&) = delete;
    FossilLink& operator=(const FossilLink&) = delete;

    // Gathers the text and writes it out once enough is held (or at Flush), waiting while the
    // line is busy; a failure counts as carrier loss.
    void Send(std::string_view text) override;
    // 0 ends the connection (a socket is shut down, a terminal hung up) and the line counts as
    // lost from then on; 1 raises DTR again on a real serial line and does nothing else.
    void SetDtr(int state) override;
    std::int16_t CarrierLost() override;  // 128 when the line is gone, else 0
    std::int16_t CharWaiting() override;  // 256 when a byte waits, else 0
    std::int16_t ReadChar() override;     // the next byte (0..255), 0 when none
    void PurgeInput() override;
    void PurgeOutput() override;  // writes what is held, then drops the terminal's queue
    void Flush() override;
    // Writes what is held and restores the terminal as found; the descriptors stay open and DTR
    // stays as it is.
    void Close() override;
    // None once the line is gone: a hung-up descriptor would wake every wait at once.
    int PollHandle() const override { return lost || hungUp ? -1 : inFd; }

    // How many received bytes wait in the read-ahead (at most InboundLine::kCapacity).
    std::size_t Buffered() const { return input.Size(); }

private:
    bool WriteAll(std::string_view text);
    void WritePending();
    void HangUpTerminal();
    // Whether the line is due another look: the queries run between every 12-byte piece of a
    // screen file, and asking the kernel each time would cost more than sending the file.
    static bool LookDue(std::int64_t& lastLook);

    int inFd;
    int outFd;
    bool inIsTerminal = false;
    bool outIsSocket = false;
    bool inIsSocket = false;
    bool termiosSaved = false;
    termios savedTermios{};
    bool lost = false;     // the far end went away, or a write failed
    bool hungUp = false;   // DTR was lowered: nothing more goes out
    bool closed = false;
    InboundLine input;
    OutboundLine output;
    static constexpr std::int64_t kLookNow = INT64_MIN;  // look at the next query
    std::string pending;     // the door's output gathered since the last write
    std::string telnetOut;   // telnet commands of our own, written before it
    std::int64_t lastCarrierLook = kLookNow;
    std::int64_t lastInputLook = kLookNow;
};

}  // namespace zel
