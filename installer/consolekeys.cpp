#include "installer/consolekeys.h"

namespace zel {

void ConsoleKeys::Idle() {
    if (endRequests.EndRequested()) throw EndRequested();
    painter.Paint(true);
    // No link and nothing timed on the form: only a key or a signal wakes us.
    timeSlice.Release(WakeConditions{});
}

BiosKey ConsoleKeys::Wait() {
    for (;;) {
        if (auto key = Poll()) return *key;
        Idle();
    }
}

}  // namespace zel
