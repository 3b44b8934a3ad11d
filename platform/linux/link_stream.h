// The resident driver: the caller's connection that the BBS handed over on two descriptors
// (standard input and output), a terminal, a socket or a pipe. A terminal is put into raw mode
// for the visit and put back as found. Made by LinuxLinkDrivers (links.cpp).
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

class StreamLink final : public Link {
public:
    // Takes over `inFd` and `outFd` (not owned: never closed), with the stages `settings` asks
    // for (telnet, UTF-8). Makes sure SIGPIPE cannot end the process.
    StreamLink(int inFd, int outFd, const LineSettings& settings = {});
    ~StreamLink() override;  // restores the terminal when Close was not called
    StreamLink(const StreamLink&) = delete;
    StreamLink& operator=(const StreamLink&) = delete;

    // Offers the text until all of it is taken, waiting for the line in between; for callers
    // that have nothing else to do while the line is busy (the door itself uses Offer).
    void Send(std::string_view text) override;
    // Queues what fits in the transmit queue (OutputQueue); the queue moves onto the line at
    // Flush, through the output stages and within the window of what the kernel may hold. A
    // failed write counts as carrier loss; from then on, and after a hang-up, everything offered
    // is taken and dropped.
    std::size_t Offer(std::string_view text) override;
    int OutputHandle() const override;
    std::uint32_t MicrosecondsToRoom() override;
    std::size_t OutputPending() override;
    // 0 ends the connection (a socket is shut down, a terminal hung up) and the line counts as
    // lost from then on; 1 raises DTR again on a real serial line and does nothing else.
    void SetDtr(int state) override;
    std::int16_t CarrierLost() override;  // 128 when the line is gone, else 0
    std::int16_t CharWaiting() override;  // 256 when a byte waits, else 0
    std::int16_t ReadChar() override;     // the next byte (0..255), 0 when none
    void PurgeInput() override;
    // Drops what the queue holds and, on a terminal, what the kernel still queues for it.
    void PurgeOutput() override;
    void Flush() override;
    // The queue's free room; 0 once the line is gone or hung up (Offer then drops everything).
    std::size_t QueueRoom() const override { return lost || hungUp ? 0 : queue.Room(); }
    bool AnswersFromLastLook() const override {
        return !carrierLookDue && !inputLookDue && !input.HoldsEscape();
    }
    // Restores the terminal as found; what the queue still holds is handed to the line as far
    // as the kernel takes it now, the window no longer holding any back (the door drains the
    // queue before it closes). The descriptors stay open
    // and DTR stays as it is.
    void Close() override;
    // None once the line is gone: a hung-up descriptor would wake every wait at once.
    int PollHandle() const override { return lost || hungUp ? -1 : inFd; }
    // Nor does anything wake a wait for the line then: a loss found by the flush just before
    // a wait (a write that failed) is seen at the next tick, not at the wait's next mark.
    bool HandleWakesForAll() const override { return !lost; }

    // How many received bytes wait in the read-ahead (at most InboundLine::kCapacity).
    std::size_t Buffered() const { return input.Size(); }

private:
    // Bytes wait to go to the line: in the queue, or made by the output stages.
    bool Holding() const { return !queue.Empty() || !wire.empty(); }
    void OpenWriter();
    void CloseWriter();
    void MoveQueueOn();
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
    InboundLine input;
    OutboundLine output;
    links::OutputQueue queue;  // the door's bytes, as the door wrote them
    std::string wire;          // taken from the queue, as the line carries them, not yet written
    std::string telnetOut;     // telnet commands of our own, written between two of the door's
    links::PacedWriter writer;
    int ownWriteFd = -1;       // our own non-blocking opening of the output, when we made one
    int foundOutFlags = -1;    // the output's flags, when non-blocking had to be set on them
    // The queries answer from the last look between two Flushes: they run between every 12-byte
    // piece of a screen file, and asking the kernel each time would cost more than the file.
    bool carrierLookDue = true;
    bool inputLookDue = true;
};

}  // namespace zel
