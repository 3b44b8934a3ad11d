// The rules of a visit and its ends: the caller's time (the status time refreshed, the
// low-time warning, the expiry), the inactivity rule of the waits, carrier loss, the hang-up
// and ExitToBbs, which resets the colours, says goodbye on the status row, closes the link and
// throws VisitEnded. Its messages go out through the output that runs no rule (plainoutput.h),
// so none of this runs inside itself. Calls that, the line's sends and drains, the status
// line, the link and the one wait; used by every output and wait, the hot keys and the main
// flow.
#include "doorlayer/supervision.h"

#include <string>

#include "doorlayer/controlcodes.h"
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"
#include "doorlayer/localoutput.h"
#include "doorlayer/plainoutput.h"
#include "doorlayer/statusline.h"
#include "doorlayer/wait.h"

namespace zel {

namespace {
constexpr std::int16_t kInactivityHangUpTicks = 54;  // about 3 seconds for slot 8 to be read
constexpr int kWarningLead = 30;                     // seconds of warning before the limit

// A pause that only holds a message on the sysop's screen: with nobody watching it, the host's
// node would stay busy for nothing after the caller has gone.
void PauseForTheSysop(Door& door, std::int16_t ticks) {
    if (door.platform.console.Watched()) WaitTicks(door, ticks);
}

// The whole local screen blank in light grey on black, cursor home, as the sysop's console is
// left when the door goes back to the BBS.
void ClearWholeLocalScreen(Door& door) {
    DrawOwedText(door);
    door.local.ClearWholeScreen();
    door.local.attribute = 7;
}
// Kept out of RefreshTime, so that the test for nothing to do runs without setting up for this.
[[gnu::noinline]] void RefreshTimeWith(Door& door, std::int32_t elapsed) {
    const std::int32_t left = door.clock.LeftAfter(elapsed);
    ShowTimeLeft(door, left);
    const Door& reading = door;  // reads through here leave the tables' change counts alone

    if (left <= 0) TimeExpired(door);

    const std::int16_t threshold = reading.config[Setting::lowTimeSeconds];
    if (threshold > left && !door.supervision.WarningGiven() && threshold > 0) {
        // Given before it is sent: a slow line may make the send wait, and the wait refreshes
        // the time again.
        door.supervision.NoteWarningGiven();
        // Raised from inside Print: only the output that runs no rule, never Print itself.
        BeepCaller(door);
        std::string warning(kLineBreak);
        warning += reading.text[Slot::lowTimeWarning];
        warning += kLineBreak;
        PrintNoRefresh(door, warning);
        return;  // the warning's output may have changed the screen: the next refresh looks
    }
    if (left > 0) NoteTimeShown(door, left);
}

// A message of the inactivity rule: the time is applied first, as for any line of output, so
// that a caller whose time has run out meanwhile is told that instead.
void PrintLineAfterRefresh(Door& door, const std::string& text) {
    RefreshTime(door);
    std::string line(text);
    line += kLineBreak;
    PrintNoRefresh(door, line);
}

}  // namespace

void ApplyInactivityRule(Door& door, std::int32_t elapsed, bool& warned) {
    if (elapsed > door.supervision.InactivityLimit() - kWarningLead && !warned) {
        BeepCaller(door);
        PrintLineAfterRefresh(door, door.text[Slot::inactivityWarning]);
        warned = true;
    }
    if (elapsed > door.supervision.InactivityLimit()) {
        door.supervision.EndFor(VisitEnd::Inactivity);
        PrintLineAfterRefresh(door, door.text[Slot::inactivityHangUp]);
        WaitTicks(door, kInactivityHangUpTicks);
        HangUp(door);
        ExitToBbs(door);
    }
}

void NoCarrier(Door& door) {
    // The line is already gone: no hang-up, DTR stays as it is.
    ShowStatusMessage(door, door.text[Slot::noCarrier]);
    PauseForTheSysop(door, door.config[Setting::noCarrierPauseTicks]);
    ExitToBbs(door);
}

void HangUp(Door& door) {
    ShowStatusMessage(door, door.text[Slot::hangingUp]);
    if (LocalMode(door)) return;
    // What was said before the hang-up (the time limit's message, the inactivity one) reaches
    // the caller first: the hang-up throws away what the line still holds.
    DrainBeforeHangUp(door);
    LinkSetDtr(door, 0);  // the modem drops the call
    // A modem needs DTR low for a while to see it; a socket or a pty is gone at once, and the
    // pause is then only the message's.
    if (door.line.method() == LinkMethod::UartDriver) {
        WaitTicks(door, door.config[Setting::hangUpTicks]);
    } else {
        PauseForTheSysop(door, door.config[Setting::hangUpTicks]);
    }
    LinkSetDtr(door, 1);
}

bool EndRequested(Door& door) { return door.platform.endRequests.EndRequested(); }

void ExitToBbs(Door& door) {
    // Reached again while the first exit unwinds (a trap, a destructor): the goodbye is said
    // and the link closed already, so only the end itself is repeated.
    if (!door.supervision.BeginExit()) throw VisitEnded{0};

    // A headless door's screen is seen by nobody, now or later (a monitor that attaches from
    // here on finds the door gone): what it still owes the screen is not drawn on the way out.
    if (!door.platform.console.Watched()) ForgetOwedText(door);
    if (door.ansiFlag != 0) {
        // No refresh: the time check must not run again on the way out.
        LinkSend(door, kColourReset);
        DrawLocally(door, kColourReset);
    }
    DrawOwedText(door);  // the final screen, for whoever watches
    if (LocalMode(door)) {
        ClearWholeLocalScreen(door);
    } else {
        ShowStatusMessage(door, door.text[Slot::returningToBbs]);
    }
    DrainBeforeClose(door);
    LinkClose(door);
    door.platform.console.Paint(true);  // the sysop sees the final state before the hand-back
    throw VisitEnded{0};
}

void RefreshTime(Door& door) {
    const std::int32_t now = ClockSeconds(door);
    if (TimeFieldCurrent(door, now)) return;
    RefreshTimeWith(door, door.clock.ElapsedAt(now));
}

void TimeExpired(Door& door) {
    door.supervision.EndFor(VisitEnd::TimeLimit);
    ShowTimeExceeded(door);
    BeepCaller(door);
    PrintNoRefresh(door, door.text[Slot::timeLimitExceeded]);
    HangUp(door);
    ExitToBbs(door);
}

void SetTimeLimit(Door& door, std::int16_t minutes) {
    door.clock.SetAllowance(static_cast<std::int32_t>(minutes) * 60 - 1);
    RefreshTime(door);
}

}  // namespace zel
