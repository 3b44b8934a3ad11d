// The time-slice release on Linux: paints the sysop's screen, then sleeps in ppoll() on the
// sysop's keyboard and the caller's link until either has input, the next clock tick is due or a
// signal arrives. An idle door thus costs no processor time and still answers a key at once.
// Used by the door's key wait through the TimeSlice interface.
#pragma once

#include "platform/linux/linuxclock.h"
#include "platform/platform.h"

namespace zel {

class PollingTimeSlice final : public TimeSlice {
public:
    PollingTimeSlice(SysopConsole& console, Keyboard& keyboard, LinuxClock& clock)
        : console(console), keyboard(keyboard), clock(clock) {}

    void Release(int linkHandle) override;

private:
    SysopConsole& console;
    Keyboard& keyboard;
    LinuxClock& clock;
};

}  // namespace zel
