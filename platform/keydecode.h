// Turns what the sysop's terminal delivers (characters, and the named keys that curses has
// already recognised from their escape sequences) into the PC's BIOS keys. A key sequence that
// curses did not recognise (the terminal's keys differ from its terminfo entry) is read here, or
// dropped whole, so that it never reaches the door as text. Pure: no terminal, no clock. The
// timing of a lone ESC belongs to the reader; the decoder only learns that nothing followed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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
// Alt); ESC with nothing after it is the ESC key. ESC "[" and ESC "O" lead a key sequence
// (cursor, editing and function keys of the xterm, VT and Linux console kinds); one that names
// no PC key is dropped. Characters outside ASCII become their code page 437 code, or are
// dropped when there is none.
class KeyDecoder {
public:
    // Takes the next input; gives the key it completes, if any.
    std::optional<BiosKey> Feed(TermInput input);
    // Nothing more is waiting: a pending ESC is the ESC key itself, ESC "[" or ESC "O" alone an
    // Alt combination, and an unfinished sequence is dropped.
    std::optional<BiosKey> InputPaused();
    // True while an ESC or a key sequence is unfinished.
    bool EscapePending() const { return state != State::Ground; }

private:
    enum class State { Ground, Escape, Csi, Ss3, LinuxFunction };
    std::optional<BiosKey> FeedSequence(char32_t c);

    State state = State::Ground;
    std::string params;  // the sequence's parameter bytes, bounded
};

// Decodes inputs that arrived together, followed by a pause.
std::vector<BiosKey> DecodeBurst(std::span<const TermInput> inputs);

}  // namespace zel
