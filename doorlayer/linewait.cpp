// The line's sends and drains below the rules of the visit. Every wait here sleeps in the one
// wait's sleep for the line (wait.h), so a line that takes bytes slowly costs no processor
// time, and none can outlast an end request. Calls the link wrappers and the one wait.
#include "doorlayer/linewait.h"

#include "doorlayer/link.h"
#include "doorlayer/wait.h"

namespace zel {

namespace {

// A send that serves nobody gives up its text once the line has taken nothing for this long:
// whoever sent it goes on, and the output path's next wait acts on the stalled line.
constexpr std::int32_t kPatienceSeconds = 2;
// The drain before the close gives up once the line has taken nothing for this long.
constexpr std::int32_t kCloseGraceSeconds = 3;
// The drain before a hang-up gives up after this long in all (a clock second counted from
// where the drain began within it, so 4 to 5 seconds): the visit is over.
constexpr std::int32_t kHangUpGraceSeconds = 5;

}  // namespace

std::size_t SendWhileTaken(Door& door, std::string_view text) {
    std::size_t sent = 0;
    while (sent < text.size() && LinkLooksWithinBlock(door)) {
        const std::size_t taken = LinkOffer(door, text.substr(sent));
        if (taken == 0) break;
        sent += taken;
        if (sent < text.size()) LinkFlush(door);  // the queue is full: move it on, offer the rest
    }
    return sent;
}

void SleepForRoom(Door& door) {
    Link* link = door.line.Driver();
    SleepForLine(door, link ? link->PollHandle() : -1);
}

void LinkSend(Door& door, std::string_view text) {
    for (;;) {
        text.remove_prefix(SendWhileTaken(door, text));
        if (text.empty() || !LinkLooksWithinBlock(door)) return;
        const std::int32_t stallMark = door.line.StallSince(door.clock.ClockSeconds());
        if (door.platform.endRequests.EndRequested() || LinkCarrierLost(door) != 0 ||
            door.clock.SecondsSince(stallMark) >= kPatienceSeconds) {
            return;
        }
        SleepForRoom(door);
    }
}

bool OutputSettling::StillGoing(Door& door) {
    if (settled) return false;
    const std::size_t pending = LinkOutputPending(door);
    if (pending == 0) {
        settled = true;
        return false;
    }
    const bool moved = pending != last;
    last = pending;
    return moved;
}

namespace {

// Sleeps while output is on its way, until it has all gone, an end is requested, the line has
// taken nothing for kCloseGraceSeconds or (with `mostSeconds` above 0) that many have passed.
void Drain(Door& door, std::int32_t mostSeconds) {
    const VisitClock& clock = door.clock;
    const std::int32_t start = clock.ClockSeconds();
    std::int32_t mark = start;
    std::size_t last = LinkOutputPending(door);
    while (last != 0 && !door.platform.endRequests.EndRequested() &&
           clock.SecondsSince(mark) < kCloseGraceSeconds &&
           (mostSeconds <= 0 || clock.SecondsSince(start) < mostSeconds)) {
        SleepForLine(door, -1);  // the caller's keys no longer matter
        const std::size_t pending = LinkOutputPending(door);
        if (pending != last) mark = clock.ClockSeconds();
        last = pending;
    }
}

}  // namespace

void DrainBeforeClose(Door& door) { Drain(door, 0); }

void DrainBeforeHangUp(Door& door) { Drain(door, kHangUpGraceSeconds); }

}  // namespace zel
