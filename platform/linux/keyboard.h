// The sysop's keyboard on the curses terminal: reads whatever the terminal has delivered
// without waiting, decodes it into BIOS keys (keydecode.h) and keeps them in a small buffer like
// the PC's. Characters outside ASCII are taken as their code page 437 code when they have one
// and dropped otherwise. Used by the door layer through the Keyboard interface.
#pragma once

#include <deque>

#include "platform/linux/keydecode.h"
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

private:
    void ReadWaitingInput();

    CursesTerminal& terminal;
    KeyDecoder decoder;
    std::deque<BiosKey> buffer;
};

// The keyboard of a door without a sysop terminal: never a key.
class NoKeyboard final : public Keyboard {
public:
    std::optional<BiosKey> Peek() override { return std::nullopt; }
    std::optional<BiosKey> Take() override { return std::nullopt; }
};

}  // namespace zel
