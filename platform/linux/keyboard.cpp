#include "platform/linux/keyboard.h"

#include <curses.h>
#include <poll.h>

namespace zel {

namespace {

std::optional<NamedKey> NamedKeyOf(wint_t code) {
    if (code >= static_cast<wint_t>(KEY_F(1)) && code <= static_cast<wint_t>(KEY_F(12))) {
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) +
                                     static_cast<int>(code - static_cast<wint_t>(KEY_F(1))));
    }
    switch (code) {
        case KEY_HOME: return NamedKey::Home;
        case KEY_UP: return NamedKey::Up;
        case KEY_PPAGE: return NamedKey::PageUp;
        case KEY_LEFT: return NamedKey::Left;
        case KEY_RIGHT: return NamedKey::Right;
        case KEY_END: return NamedKey::End;
        case KEY_DOWN: return NamedKey::Down;
        case KEY_NPAGE: return NamedKey::PageDown;
        case KEY_IC: return NamedKey::Insert;
        case KEY_DC: return NamedKey::Delete;
        case KEY_BACKSPACE: return NamedKey::Backspace;
        case KEY_ENTER: return NamedKey::Enter;
        case KEY_BTAB: return NamedKey::BackTab;
        // The VT220's Find and Select keys stand where the PC has Home and End.
        case KEY_FIND: return NamedKey::Home;
        case KEY_SELECT: return NamedKey::End;
        // The keypad's corner keys on terminals that name them so.
        case KEY_A1: return NamedKey::Home;
        case KEY_A3: return NamedKey::PageUp;
        case KEY_C1: return NamedKey::End;
        case KEY_C3: return NamedKey::PageDown;
        default: return std::nullopt;
    }
}

}  // namespace

void CursesKeyboard::Look() {
    if (paced && !lookDue) return;
    lookDue = false;
    if (!terminal.Active()) return;
    if (!moreWaiting && !decoder.EscapePending()) {
        pollfd poller{terminal.InputFd(), POLLIN, 0};
        if (::poll(&poller, 1, 0) <= 0) return;
    }
    ReadWaitingInput();
}

void CursesKeyboard::ReadWaitingInput() {
    moreWaiting = false;
    // An ESC already read is settled by the next input even when the buffer is full, so that an
    // Alt combination is never split.
    while (terminal.Active() && (buffer.size() < kBufferSize || decoder.EscapePending())) {
        wint_t input = 0;
        const int kind = wget_wch(stdscr, &input);
        std::optional<BiosKey> key;
        if (kind == ERR) {
            // curses hands over a lone ESC only after its escape delay, so nothing waiting now
            // means nothing followed it.
            if (auto esc = decoder.InputPaused()) buffer.push_back(*esc);
            return;
        }
        if (kind == KEY_CODE_YES) {
            // Other curses codes (a resize, keys the PC has not) are no keys.
            if (auto named = NamedKeyOf(input)) key = decoder.Feed(TermInput::Key(*named));
        } else {
            key = decoder.Feed(TermInput::Char(static_cast<char32_t>(input)));
        }
        if (key) buffer.push_back(*key);
    }
    moreWaiting = terminal.Active() && buffer.size() >= kBufferSize;
}

std::optional<BiosKey> CursesKeyboard::Peek() {
    Look();
    if (buffer.empty()) return std::nullopt;
    return buffer.front();
}

std::optional<BiosKey> CursesKeyboard::Take() {
    Look();
    if (buffer.empty()) return std::nullopt;
    const BiosKey key = buffer.front();
    buffer.pop_front();
    // Room again for what the terminal still holds.
    if (moreWaiting) lookDue = true;
    return key;
}

int CursesKeyboard::PollHandle() const { return terminal.Active() ? terminal.InputFd() : -1; }

}  // namespace zel
