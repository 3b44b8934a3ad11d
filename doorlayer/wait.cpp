// The door's one way of sitting still, under every wait of the door layer: the time-slice
// release of the key wait, of a send that waits for room on the line and of the drain before a
// close or a hang-up, and the tick pause. Each sleeps in the platform's release on the line,
// the sysop's keyboard and the next moment something is due, with the sysop's screen drawn and
// painted first while someone watches. It acts on nothing it wakes for: the waits above it
// look at what came. Calls the link wrappers, the local output and the wake marks.
#include "doorlayer/wait.h"

#include <algorithm>
#include <cstdlib>

#include "doorlayer/link.h"
#include "doorlayer/localoutput.h"
#include "doorlayer/wakemarks.h"

namespace zel {

namespace {

void Release(Door& door, std::uint32_t wakeTick, bool untilDelivered) {
    LinkFlush(door);  // what the caller is waiting for goes out before the door sits still
    if (door.multitaskerCode == 0) return;
    Link* link = door.line.Driver();
    const bool lookEveryTick = link && !link->HandleWakesForAll();
    WakeConditions wake{link ? link->PollHandle() : -1, lookEveryTick ? NextTick(door) : wakeTick};
    // Output still on its way: the wait goes on moving it, as the line takes more (or, when
    // the driver paces it itself, after the line's retry time: a fast caller then has the
    // screen within a millisecond or two, not at the next tick).
    const std::size_t pending = LinkOutputPending(door);
    // The caller read the last of it since the wait looked: nothing would wake the release
    // before the next tick, a whole tick the caller would wait for what follows.
    if (untilDelivered && pending == 0) return;
    // The line took some since the last release: it is looked at soon again.
    door.line.NotePendingAtRelease(pending);
    if (pending != 0) {
        // The screen is still going out: the sysop's is painted as it is during output, and
        // at once when the caller has it all (the release then ends, and the next one paints).
        wake.sending = true;
        wake.outputHandle = LinkOutputHandle(door);
        if (wake.outputHandle < 0) {
            wake.wakeTick = NextTick(door);
            wake.retryMicroseconds = NextLineRetryMicroseconds(door);
        }
    }
    // The release paints the sysop's screen first, with what was sent drawn on it.
    SysopConsole& console = door.platform.console;
    if (console.Watched()) DrawOwedText(door);
    door.platform.timeSlice.Release(wake);
    // A monitor that attached during the release sees the screen drawn, at once.
    if (console.Watched() && DrawOwedText(door)) console.Paint(true);
    NoteWaited(door);
    // A key the sysop typed meanwhile is looked at now (the link looks afresh since the flush).
    LookAgainAtKeyboard(door);
}

}  // namespace

void ReleaseTimeSlice(Door& door, std::uint32_t wakeTick) { Release(door, wakeTick, false); }

void ReleaseUntilDelivered(Door& door) { Release(door, NextTick(door), true); }

// Until the line takes more, the caller sends (when `linkHandle` is one), or the next tick:
// the status time and the clock's limits go on per tick.
void SleepForLine(Door& door, int linkHandle) {
    WakeConditions wake{linkHandle, NextTick(door), LinkOutputHandle(door)};
    if (wake.outputHandle < 0) wake.retryMicroseconds = NextLineRetryMicroseconds(door);
    wake.sending = true;
    SysopConsole& console = door.platform.console;
    if (console.Watched()) DrawOwedText(door);  // the release paints first
    door.platform.timeSlice.Release(wake);
    if (console.Watched() && DrawOwedText(door)) console.Paint(true);  // a monitor attached
    LinkFlush(door);
}

std::uint32_t NextLineRetryMicroseconds(Door& door) {
    return door.line.NextRetryMicroseconds(LinkMicrosecondsToRoom(door));
}

void WaitTicks(Door& door, std::int16_t count) {
    Clock& clock = door.platform.clock;
    const int changes = std::abs(static_cast<int>(count));
    if (changes == 0) return;
    // A pause follows a message (hanging up, carrier lost, a missing file): both screens show it
    // for the whole pause.
    LinkFlush(door);
    if (door.platform.console.Watched()) DrawOwedText(door);
    door.platform.console.Paint(true);
    for (int i = 0; i < changes; ++i) {
        const auto low = static_cast<std::uint8_t>(clock.ReadTicks());
        while (static_cast<std::uint8_t>(clock.ReadTicks()) == low) clock.WaitNextTick();
    }
}

}  // namespace zel
