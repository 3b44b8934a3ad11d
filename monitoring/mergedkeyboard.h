// The sysop's keyboard fed from two sources at once (the door's own terminal and a monitor's),
// the first taking precedence, as one BIOS keyboard buffer. It remembers which source gave the
// key taken last, so that the shell key can run the shell where it was pressed.
#pragma once

#include "platform/platform.h"

namespace zel {

enum class KeySource { First, Second };

class MergedKeyboard final : public Keyboard {
public:
    MergedKeyboard(Keyboard& first, Keyboard& second) : first(first), second(second) {}

    std::optional<BiosKey> Peek() override;
    std::optional<BiosKey> Take() override;
    // The first source's descriptor; the time slice watches the second's on its own.
    int PollHandle() const override { return first.PollHandle(); }
    void LookAgain() override {
        first.LookAgain();
        second.LookAgain();
    }
    bool NoKeyUntilLook() const override {
        return first.NoKeyUntilLook() && second.NoKeyUntilLook();
    }

    KeySource LastTakenFrom() const { return lastTaken; }

private:
    Keyboard& first;
    Keyboard& second;
    KeySource lastTaken = KeySource::First;
};

}  // namespace zel
