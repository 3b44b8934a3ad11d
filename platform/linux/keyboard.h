// The sysop's keyboard on the curses terminal: reads whatever the terminal has delivered
// without waiting, decodes it into BIOS keys (platform/keydecode.h) and keeps them in a small buffer like
// the PC's. Characters outside ASCII are taken as their code page 437 code when they have one
// and dropped otherwise. The terminal is read only at a look the door asks for, and only when a
// poll says it has input. Used by the door layer through the Keyboard interface.
#pragma once

#include <deque>

#include "platform/keydecode.h"
#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace zel {

class CursesKeyboard final : public Keyboard {
public:
    // Keys beyond this stay in the terminal's input queue until there is room.
    static constexpr std::size_t kBufferSize = 16;

    explicit CursesKeyboard(CursesTerminal& terminal) : terminal(terminal) {}

    std::optional<BiosKey> Peek() override;
    std::optional<BiosKey> Take() override;
    int PollHandle() const override;
    // From the first call on, the terminal is read only at the looks asked for; before it (the
    // installer, which reads keys one at a time) every Peek and Take looks.
    void LookAgain() override {
        paced = true;
        lookDue = true;
    }
    bool NoKeyUntilLook() const override { return paced && !lookDue && buffer.empty(); }

private:
    // Reads the terminal when a look is due and it has input (or an ESC waits to be settled).
    void Look();
    void ReadWaitingInput();

    CursesTerminal& terminal;
    KeyDecoder decoder;
    std::deque<BiosKey> buffer;
    bool paced = false;
    bool lookDue = true;
    bool moreWaiting = false;  // the buffer filled up before the terminal's input was all read
};

// The keyboard of a door without a sysop terminal: never a key.
class NoKeyboard final : public Keyboard {
public:
    std::optional<BiosKey> Peek() override { return std::nullopt; }
    std::optional<BiosKey> Take() override { return std::nullopt; }
    bool NoKeyUntilLook() const override { return true; }
};

}  // namespace zel
