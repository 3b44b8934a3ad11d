// The caller's input as the door sees it: bytes from the line, then (when on) telnet removal and
// UTF-8 to CP437, then key-sequence folding, into the read-ahead the door's checks look at. The
// link drivers (platform/linux/link_stream.cpp, platform/linux/link_serial.cpp) own one each and never see the stages; the
// stages never see which kind of line it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "line/keysequences.h"
#include "platform/linux/line_read.h"
#include "line/telnet.h"
#include "line/utf8.h"
#include "line/linesettings.h"

namespace zel {

class InboundLine {
public:
    // The read-ahead never holds more than this: a flood is taken a piece at a time.
    static constexpr std::size_t kCapacity = 4096;
    // How long a lone ESC waits for the rest of a key's sequence.
    static constexpr std::int64_t kEscapeWaitNs = 50'000'000;

    // `escapeWaitNs` is for tests that must not race the clock.
    explicit InboundLine(const LineSettings& settings, std::int64_t escapeWaitNs = kEscapeWaitNs);

    // Bounds how fast bytes are taken from the line (0, the default: as fast as they come), for
    // a line that can carry no more than that; input below the bound is never held back.
    void BoundRate(std::size_t bytesPerSecond);

    // What the door owes the far end before anything else (the telnet opening), once.
    std::string Opening();

    // Reads what `fd` holds now, within the rate bound, through the stages. When an ESC ends
    // what came, waits for the rest of its sequence until the ESC is this long old, so that a
    // lone ESC is a key by the time Fill returns and the door never sleeps on one. True when the
    // line is gone; what came before is kept.
    bool Fill(int fd);
    // Drops what is buffered and whatever `fd` holds now (bounded, so a flood cannot keep the
    // door here), still answering the telnet commands among it. True when the line is gone.
    bool Purge(int fd);

    bool HasByte() const { return next < ready.size(); }
    std::size_t Size() const { return ready.size() - next; }
    // The oldest buffered byte, removed; only when HasByte.
    std::uint8_t Take() { return static_cast<std::uint8_t>(ready[next++]); }
    void Clear();

    bool SpeaksTelnet() const { return settings.telnet; }
    // Whether an ESC waits for the rest of its sequence: the next Fill settles it.
    bool HoldsEscape() const { return keys.HoldingEscape(); }
    // The answers the telnet stage owes the client, handed out once.
    std::string TakeAnswers();
    // Whether the rate bound holds the line back now: the line need not be watched until the
    // next clock tick.
    bool Resting() const;

private:
    links::ReadOutcome ReadAndPass(int fd, std::size_t room);
    void Pass(std::string_view raw);
    std::size_t Allowance();

    LineSettings settings;
    TelnetReceiver telnet;
    Utf8ToCp437 utf8;
    KeySequenceFolder keys;
    std::string ready;  // the read-ahead: bytes for the door from `next` on
    std::size_t next = 0;
    std::string answers;
    std::int64_t escapeWaitNs;
    std::int64_t escapeSince = 0;  // when the held ESC came
    // The rate bound: bytes the line may still give, topped up with time.
    std::size_t bytesPerSecond = 0;
    std::size_t credit = kCapacity;
    std::int64_t creditSince = 0;
};

}  // namespace zel
