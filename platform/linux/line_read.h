// The first stage of the caller's line: bytes taken from a descriptor without waiting, and what
// poll says about the far end. Used by the caller's input (line_inbound.cpp) and by the link
// drivers for the carrier.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel::links {

struct ReadOutcome {
    std::size_t got = 0;  // bytes placed
    bool gone = false;    // the far end has gone: end of file, EIO, ECONNRESET, a hang-up
};

// Reads what `fd` holds now, at most `room` bytes, never waiting. Bytes that arrived before a
// hang-up are placed all the same. A descriptor below 0 is a line that is gone.
ReadOutcome ReadNow(int fd, char* into, std::size_t room);

// Waits at most `nanoseconds` for `fd` to become readable (or to hang up); false when the time
// ran out or a signal came first.
bool WaitReadable(int fd, std::int64_t nanoseconds);

// True when poll reports, without waiting, that the far end of `fd` has hung up or failed
// (including a socket peer that has shut down its sending side).
bool LineGone(int fd);

}  // namespace zel::links
