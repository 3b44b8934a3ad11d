// The resident driver: the caller's connection that the BBS handed over on two descriptors
// (standard input and output), a terminal, a socket or a pipe. A terminal is put into raw mode
// for the visit and put back as found. Made by LinuxLinkDrivers (links.cpp).
#pragma once

#include <termios.h>

#include <cstdint>
#include <string_view>

#include "platform/linux/link_readahead.h"
#include "platform/platform.h"

namespace zel {

class FossilLink final : public Link {
public:
    // Takes over `inFd` and `outFd` (not owned: never closed). Makes sure SIGPIPE cannot end
    // the process.
    FossilLink(int inFd, int outFd);
    ~FossilLink() override;  // restores the terminal when Close was not called
    FossilLink(const FossilLink&) = delete;
    FossilLink& operator=(const FossilLink&) = delete;

    // Writes every byte, waiting while the line is busy; a failure counts as carrier loss.
    void Send(std::string_view text) override;
    // 0 ends the connection (a socket is shut down, a terminal hung up) and the line counts as
    // lost from then on; 1 raises DTR again on a real serial line and does nothing else.
    void SetDtr(int state) override;
    std::int16_t CarrierLost() override;  // 128 when the line is gone, else 0
    std::int16_t CharWaiting() override;  // 256 when a byte waits, else 0
    std::int16_t ReadChar() override;     // the next byte (0..255), 0 when none
    void PurgeInput() override;
    void PurgeOutput() override;
    // Restores the terminal as found; the descriptors stay open and DTR stays as it is.
    void Close() override;
    int PollHandle() const override { return inFd; }

    // How many received bytes wait in the read-ahead (at most ReadAhead::kCapacity).
    std::size_t Buffered() const { return readAhead.Size(); }

private:
    bool WriteAll(std::string_view text);
    void HangUpTerminal();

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
    links::ReadAhead readAhead;
};

}  // namespace zel
