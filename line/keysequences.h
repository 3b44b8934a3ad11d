// Key-sequence folding for the caller's line: the cursor, editing and function keys of a
// terminal (ESC "[" ... final byte, ESC "O" x) are one key that does nothing, so they are taken
// out whole; a lone ESC stays a key. Pure: the time a held ESC may wait for the rest of its
// sequence is kept by the caller's line (line_inbound.cpp), which asks HoldingEscape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zel {

class KeySequenceFolder {
public:
    // Parameter and intermediate bytes a sequence may have before it counts as broken.
    static constexpr std::size_t kLongestSequence = 16;

    // Passes `byte` on to `out` unless it belongs to a sequence. An ESC is held until the next
    // byte shows whether a sequence begins; an ESC followed by anything else is the ESC key
    // followed by that byte.
    void Take(std::uint8_t byte, std::string& out);

    // Whether an ESC is held with nothing after it yet.
    bool HoldingEscape() const { return state == State::Escape; }
    // No more came in time: the held ESC is the ESC key.
    void ReleaseEscape(std::string& out);
    // The held ESC goes with the rest of the input thrown away.
    void DropEscape();

private:
    enum class State { Ground, Escape, Sequence };
    State state = State::Ground;
    std::size_t length = 0;
};

}  // namespace zel
