// ESC "[" and ESC "O" start a sequence; parameter and intermediate bytes (0x20-0x3F) follow and
// a final byte (0x40-0x7E) ends it. Any other byte inside one means it was not a sequence after
// all: what came so far is dropped and that byte is taken as usual, so a control key (CR, a new
// ESC) typed after a stray introducer still acts.
#include "line/keysequences.h"

namespace zel {

namespace {

constexpr std::uint8_t kEscape = 0x1B;

bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsParameter(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

void KeySequenceFolder::Take(std::uint8_t byte, std::string& out) {
    switch (state) {
        case State::Ground:
            if (byte == kEscape) state = State::Escape;
            else out.push_back(static_cast<char>(byte));
            return;
        case State::Escape:
            if (byte == '[' || byte == 'O') {
                state = State::Sequence;
                length = 0;
                return;
            }
            out.push_back(static_cast<char>(kEscape));
            state = State::Ground;
            Take(byte, out);
            return;
        case State::Sequence:
            if (IsFinal(byte)) {
                state = State::Ground;
            } else if (IsParameter(byte)) {
                if (++length > kLongestSequence) state = State::Ground;
            } else {
                state = State::Ground;
                Take(byte, out);
            }
            return;
    }
}

void KeySequenceFolder::ReleaseEscape(std::string& out) {
    if (state != State::Escape) return;
    out.push_back(static_cast<char>(kEscape));
    state = State::Ground;
}

void KeySequenceFolder::DropEscape() {
    if (state == State::Escape) state = State::Ground;
}

}  // namespace zel
