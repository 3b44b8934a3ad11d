// The caller's line as the door keeps it: the driver chosen once, the method and port it was
// chosen by, and what the door knows of the line between two looks at it: whether the last
// look found both sides quiet, the bytes offered since, a stall with its warning and the pace
// of the looks at a line its driver paces. Each of these changes only through the operation
// that makes it so, here; the link wrappers (link.h), the waits and the output path use it
// through this interface. Pure bookkeeping: no platform call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace zel {

enum class LinkMethod : std::int16_t { NoLink = -1, Fossil = 0, UartDriver = 1 };

class CallerLine {
public:
    // The method and the 0-based port the drop file and the command line chose; the method
    // becomes the built-in driver when no resident driver answers.
    void Choose(LinkMethod chosen, std::int16_t port);
    void FallBackTo(LinkMethod chosen);
    LinkMethod method() const { return chosenMethod; }
    std::int16_t port() const { return chosenPort; }
    // The driver that was opened (none when it could not be).
    void Install(std::unique_ptr<Link> opened);
    // The driver to talk to, or nullptr: in local mode, when none could be opened, and once the
    // line is closed (nothing may reach the line after the hand-back to the BBS).
    Link* Driver() const;
    // A caller's port that no driver could open: the caller cannot be there.
    bool Unopened() const;
    bool Closed() const { return closed; }
    // Closes the driver; nothing is sent afterwards.
    void Close();

    // The last look at the line and the sysop's keyboard found no key on either side and the
    // caller still there, and both answer from that look until the next one.
    bool QuietSinceLook() const { return quiet; }
    void NoteLook(bool foundQuiet);
    // What the line or the keyboard answers may have changed: the next query looks afresh.
    void LookAgain() { quiet = false; }
    // The status time was refreshed since that quiet look, on a line that is looked at again
    // within a block of output: Print then leaves the clock alone until the next look.
    bool TimeSeenSinceQuietLook() const { return timeSeen; }
    void NoteTimeSeen(bool seen) { timeSeen = seen; }

    // `taken` bytes went into the driver's queue since the last look; a stall is then over.
    void Offered(std::size_t taken);
    std::size_t OfferedSinceLook() const { return offered; }
    // The queue was moved on and the line looked at: a new block of output begins.
    void Flushed() { offered = 0; }

    // The line took nothing when offered more: from when (clock seconds, the reading `now`
    // when the stall begins); and the stall's inactivity warning, which the rule gives once.
    std::int32_t StallSince(std::int32_t now);
    bool Stalled() const { return stalled; }
    bool StallWarned() const { return stallWarned; }
    void NoteStallWarned();
    // The line took bytes again: the stall, and its warning, are over.
    void Moved();

    // For a line whose driver paces the output itself (no handle wakes the door): how long to
    // sleep before looking again, a millisecond at first (a twentieth of one the first time of
    // the visit; sooner where `dueFromPace`, the line's own estimate, says it will have room)
    // and twice as long each time nothing moved, up to 32 ms; short again once more is offered.
    std::uint32_t NextRetryMicroseconds(std::uint32_t dueFromPace);
    // What was still on its way at a time-slice release: when less is pending at the next, the
    // line took some, and it is looked at soon again, once it should have taken the rest at
    // the pace it took that much (when that is sooner than its driver says).
    void NotePendingAtRelease(std::size_t pending);

private:
    void CheckInvariants() const;

    std::unique_ptr<Link> driver;
    LinkMethod chosenMethod = LinkMethod::NoLink;
    std::int16_t chosenPort = 0;
    bool closed = false;
    bool quiet = false;
    bool timeSeen = false;
    std::size_t offered = 0;
    bool stalled = false;
    std::int32_t stallMark = 0;
    bool stallWarned = false;
    std::uint32_t retryMicroseconds = 0;  // the next look at a line its driver paces
    bool lookedAtBefore = false;          // a first look at such a line was taken this visit
    std::size_t pendingAtRelease = 0;
    // When the line should have taken what is left at the pace it showed between the last two
    // releases (0: not known); used by the next first look.
    std::uint32_t dueFromLastLook = 0;
};

}  // namespace zel
