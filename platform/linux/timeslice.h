// The time-slice release on Linux: paints the sysop's screen, then sleeps in ppoll() on the
// sysop's keyboard and the caller's link until either has input, the link can take more output,
// the next clock tick is due or a signal arrives. An idle door thus costs no processor time and still answers a key at once.
// Used by the door's key wait through the TimeSlice interface.
#pragma once

#include "platform/linux/linuxclock.h"
#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace zel {

class PollingTimeSlice final : public TimeSlice {
public:
    // `terminal` is the sysop's terminal behind the keyboard, or nullptr when there is none.
    PollingTimeSlice(SysopConsole& console, Keyboard& keyboard, LinuxClock& clock,
                     CursesTerminal* terminal)
        : console(console), keyboard(keyboard), clock(clock), terminal(terminal) {}

    // A sysop terminal that has gone away (its device hung up) is given up here, so that the
    // door goes on headless instead of waking at once on every pass.
    void Release(int linkHandle, int outputHandle = -1) override;

private:
    SysopConsole& console;
    Keyboard& keyboard;
    LinuxClock& clock;
    CursesTerminal* terminal;
};

}  // namespace zel
