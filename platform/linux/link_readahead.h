// The bounded read-ahead of a link driver: what the caller sent, taken from the descriptor
// without waiting and handed out byte by byte. Also tells when the far end has gone. Used by
// link_fossil.cpp and link_uart.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zel::links {

class ReadAhead {
public:
    static constexpr std::size_t kCapacity = 4096;

    bool HasByte() const { return next < filled; }
    std::size_t Size() const { return filled - next; }
    // The oldest buffered byte, removed; only when HasByte.
    std::uint8_t Take() { return bytes[next++]; }
    void Clear() { next = filled = 0; }

    // Reads what `fd` holds now into the free space, never waiting. Returns true when the line
    // is gone: end of file, EIO or ECONNRESET, or poll reporting a hang-up or an error. Bytes
    // that arrived before a hang-up are buffered all the same.
    bool Fill(int fd);

private:
    std::array<std::uint8_t, kCapacity> bytes{};
    std::size_t next = 0;
    std::size_t filled = 0;
};

// True when poll reports, without waiting, that the far end of `fd` has hung up or failed
// (including a socket peer that has shut down its sending side).
bool LineGone(int fd);

}  // namespace zel::links
