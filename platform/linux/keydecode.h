// Turns what the sysop's terminal delivers (characters, and the named keys that curses has
// already recognised from their escape sequences) into the PC's BIOS keys. Pure: no terminal, no
// clock. The timing of a lone ESC belongs to the reader (curses waits its escape delay before it
// hands one over); the decoder only learns that nothing followed. Used by the curses keyboard.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace zel {

// The keys that arrive as escape sequences and that the door knows.
enum class NamedKey {
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Home, Up, PageUp, Left, Right, End, Down, PageDown, Insert, Delete,
    Backspace, Enter, BackTab,
};

// One input from the terminal: a character (a Unicode code point) or a named key.
struct TermInput {
    enum class Kind { Char, Named };
    Kind kind = Kind::Char;
    char32_t ch = 0;
    NamedKey named = NamedKey::F1;

    static TermInput Char(char32_t c) { return {Kind::Char, c, NamedKey::F1}; }
    static TermInput Key(NamedKey k) { return {Kind::Named, 0, k}; }
};

// ESC followed at once by another input makes that input an Alt combination (how terminals send
// Alt); ESC with nothing after it is the ESC key. Characters outside ASCII become their code
// page 437 code, or are dropped when there is none.
class KeyDecoder {
public:
    // Takes the next input; gives the key it completes, if any.
    std::optional<BiosKey> Feed(TermInput input);
    // Nothing more is waiting: a pending ESC is the ESC key itself.
    std::optional<BiosKey> InputPaused();
    bool EscapePending() const { return escapePending; }

private:
    bool escapePending = false;
};

// Decodes inputs that arrived together, followed by a pause.
std::vector<BiosKey> DecodeBurst(std::span<const TermInput> inputs);

}  // namespace zel
