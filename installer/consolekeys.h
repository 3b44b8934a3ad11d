// Key waits of the installer on the sysop's console: one poll of the keyboard, and the idle step
// between polls that paints the cell screen and gives the processor away (never a spin). Calls
// only the platform interfaces; the setup form and the console line input wait through it.
#pragma once

#include <optional>
#include <stdexcept>

#include "platform/platform.h"

namespace zel {

// Thrown from a wait when the program is asked to end (SIGTERM, SIGHUP of the terminal).
class EndRequested : public std::runtime_error {
public:
    EndRequested() : std::runtime_error("Ended by a signal") {}
};

class ConsoleKeys {
public:
    ConsoleKeys(Keyboard& keyboard, SysopConsole& painter, TimeSlice& timeSlice,
                EndRequests& endRequests)
        : keyboard(keyboard), painter(painter), timeSlice(timeSlice), endRequests(endRequests) {}

    // The next key when one is waiting, without waiting.
    std::optional<BiosKey> Poll() { return keyboard.Take(); }

    // Paints what changed and releases the time slice until a key may have arrived; throws
    // EndRequested when the program has been asked to end.
    void Idle();

    // Polls, idling between polls, until a key arrives.
    BiosKey Wait();

private:
    Keyboard& keyboard;
    SysopConsole& painter;
    TimeSlice& timeSlice;
    EndRequests& endRequests;
};

}  // namespace zel
