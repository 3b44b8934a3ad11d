// The ends of a visit: the inactivity rule of the key wait, carrier loss, the hang-up and
// ExitToBbs, which resets the colours, says goodbye on the status row, closes the link and
// throws VisitEnded. Calls the output path, the status line, the link and WaitTicks; used by
// the key wait, the hot keys, the time limit and the main flow.
#include "doorlayer/supervision.h"

#include "doorlayer/controlcodes.h"
#include "doorlayer/input.h"
#include "doorlayer/linewait.h"
#include "doorlayer/link.h"
#include "doorlayer/output.h"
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
}  // namespace

void ApplyInactivityRule(Door& door, std::int32_t elapsed, bool& warned) {
    if (elapsed > door.inactivityLimit - kWarningLead && !warned) {
        BeepCaller(door);
        PrintLine(door, door.text[Slot::inactivityWarning]);
        warned = true;
    }
    if (elapsed > door.inactivityLimit) {
        door.visitEnd = VisitEnd::Inactivity;
        PrintLine(door, door.text[Slot::inactivityHangUp]);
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
    if (door.linkMethod == LinkMethod::UartDriver) {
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
    if (door.exiting) throw VisitEnded{0};
    door.exiting = true;

    if (door.ansiFlag != 0) {
        // No refresh: the time check must not run again on the way out.
        LinkSend(door, kColourReset);
        DrawLocally(door, kColourReset);
    }
    DrawOwedText(door);  // the final screen, whether or not anyone watches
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

}  // namespace zel
