#include "installer/consolekeys.h"

namespace zel {

void ConsoleKeys::Idle() {
    if (endRequests.EndRequested()) throw EndRequested();
    painter.Paint(true);
    // No link: only the keyboard (or the next tick) wakes us.
    timeSlice.Release(-1);
}

BiosKey ConsoleKeys::Wait() {
    for (;;) {
        if (auto key = Poll()) return *key;
        Idle();
    }
}

}  // namespace zel
