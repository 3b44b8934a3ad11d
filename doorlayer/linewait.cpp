// The waits of the caller's line: LinkSend, a send that finds the transmit queue full, and the
// drains before the hang-up and the close. Both sleep in the time-slice release on the line's output handle, so a line
// that takes bytes slowly costs no processor time, and neither can outlast an end request.
// Calls the link wrappers, the key input's hot-key handler, the status line and supervision.
#include "doorlayer/linewait.h"

#include <algorithm>

#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/wait.h"
#include "doorlayer/wakemarks.h"

namespace zel {

namespace {

// A send inside another send's wait (the warning of the wait itself, a chat the sysop started
// from it, the goodbye) gives up its text once the line has taken nothing for this long: the
// outer wait is already acting on the stalled line.
constexpr std::int32_t kInnerPatienceSeconds = 2;
// The drain before the close gives up once the line has taken nothing for this long.
constexpr std::int32_t kCloseGraceSeconds = 3;
// The drain before a hang-up gives up after this long in all (a clock second counted from
// where the drain began within it, so 4 to 5 seconds): the visit is over.
constexpr std::int32_t kHangUpGraceSeconds = 5;

std::int32_t SecondsSince(Door& door, std::int32_t mark) {
    std::int32_t now = ClockSeconds(door);
    if (now - mark < 0) now += kClockSecondsPerDay;  // midnight since the mark
    return now - mark;
}


// Counts the send waits under way for as long as one pass supervises.
class SupervisingWait {
public:
    explicit SupervisingWait(Door& door) : door(door) { door.line.BeginSendWait(); }
    ~SupervisingWait() { door.line.EndSendWait(); }
    SupervisingWait(const SupervisingWait&) = delete;
    SupervisingWait& operator=(const SupervisingWait&) = delete;

private:
    Door& door;
};

}  // namespace

void LinkSend(Door& door, std::string_view text) {
    if (!LinkLooksWithinBlock(door) || text.empty()) return;
    for (;;) {
        const std::size_t taken = LinkOffer(door, text);
        text.remove_prefix(taken);
        if (text.empty()) return;
        if (taken > 0) {
            LinkFlush(door);  // the queue is full: move it on and offer the rest
        } else if (!WaitForLineRoom(door)) {
            return;
        }
        if (!LinkLooksWithinBlock(door)) return;  // closed on the way out of the visit, in the wait
    }
}

bool WaitForLineRoom(Door& door) {
    const std::int32_t stallMark = door.line.StallSince(ClockSeconds(door));
    if (door.line.SendWaits() > 0) {
        if (EndRequested(door) || LinkCarrierLost(door) != 0 ||
            SecondsSince(door, stallMark) >= kInnerPatienceSeconds) {
            return false;
        }
    } else {
        SupervisingWait supervising(door);
        // As a key wait does: the hot keys, the carrier and end requests, the time limit, and
        // the inactivity rule over the time the line has taken nothing.
        CheckSysopKeys(door);
        RefreshTime(door);
        ApplyInactivityRule(door, SecondsSince(door, stallMark), door.line.StallWarned());
    }
    Link* link = door.line.Driver();
    SleepForLine(door, link ? link->PollHandle() : -1);
    return true;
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
    const std::int32_t start = ClockSeconds(door);
    std::int32_t mark = start;
    std::size_t last = LinkOutputPending(door);
    while (last != 0 && !EndRequested(door) && SecondsSince(door, mark) < kCloseGraceSeconds &&
           (mostSeconds <= 0 || SecondsSince(door, start) < mostSeconds)) {
        SleepForLine(door, -1);  // the caller's keys no longer matter
        const std::size_t pending = LinkOutputPending(door);
        if (pending != last) mark = ClockSeconds(door);
        last = pending;
    }
}

}  // namespace

void DrainBeforeClose(Door& door) { Drain(door, 0); }

void DrainBeforeHangUp(Door& door) { Drain(door, kHangUpGraceSeconds); }

}  // namespace zel
