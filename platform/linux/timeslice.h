// The time-slice release on Linux: paints the sysop's screen (a send's wait for the line as the
// output itself is painted), then sleeps in ppoll() on the sysop's keyboard and the caller's
// link until either has input, the link can take more of the door's output, a signal arrives
// (an end request, a resize) or the tick count reaches the moment the door asked to be woken
// at. An idle door thus sleeps until something can change and still answers a key at once.
// Used by the door's key wait and chat, and by the installer, through the TimeSlice interface.
#pragma once

#include "platform/linux/linuxclock.h"
#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace zel {

// One more descriptor the wait wakes for, and what to do once it is ready (the sysop's monitors).
class WakeSource {
public:
    virtual ~WakeSource() = default;
    virtual int WakeHandle() const = 0;
    virtual void Ready() = 0;
};

class PollingTimeSlice final : public TimeSlice {
public:
    // `terminal` is the sysop's terminal behind the keyboard, or nullptr when there is none.
    // Asks the kernel to end the process's timed sleeps on time (see timeslice.cpp).
    PollingTimeSlice(SysopConsole& console, Keyboard& keyboard, LinuxClock& clock,
                     CursesTerminal* terminal, EndRequests& endRequests);

    // A sysop terminal that has gone away (its device hung up) is given up here, so that the
    // door goes on headless instead of waking at once on every pass.
    void Release(const WakeConditions& wake) override;
    // The wait also wakes for `source`, and hands it its readiness at once.
    void AlsoWakeFor(WakeSource& source) { wakeSource = &source; }

private:
    SysopConsole& console;
    Keyboard& keyboard;
    LinuxClock& clock;
    CursesTerminal* terminal;
    EndRequests& endRequests;
    WakeSource* wakeSource = nullptr;
};

}  // namespace zel
