// Starting the door layer once per run: copies of the message and setting tables, port and
// colour from the drop-file texts, the link, the clock, the status row and the first clear
// screen, plus the time-slice release that the key wait uses. Calls every other door-layer
// area; called once by the main flow.
#include "doorlayer/doorinit.h"

#include <algorithm>

#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/linewait.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/visitnotes.h"
#include "doorlayer/wakemarks.h"

namespace zel {

namespace {
// The platform's own release: the processor is given away in a blocking wait on the keyboard
// and the link, the counterpart of a multitasker that supports the time-slice release call.
constexpr std::uint8_t kPlatformRelease = 4;
}  // namespace

void DoorInit(Door& door, const DoorText& texts, const DoorConfig& config,
              std::int16_t requestedMethod, std::int16_t flowControl, std::int16_t irq) {
    // The local screen is the platform's cell array: there is no video segment to look up.
    door.text = texts;
    door.config = config;
    door.multitaskerCode = DetectMultitasker(door);

    DrawOwedText(door);  // what was printed before is drawn with the old settings
    door.local.attribute = 7;
    // The interpreter scrolls rows 1 to index 6; a setting outside the screen is kept on it.
    door.local.windowLastRow =
        std::clamp<int>(door.config[Setting::windowLastRow], 1, TextScreen::kRows);

    door.inactivityLimit = door.config[Setting::inactivityLimit];

    door.linkPort = static_cast<std::int16_t>(ParseNumber(door.text[Slot::comPort]));
    door.ansiFlag = static_cast<std::int16_t>(ParseNumber(door.text[Slot::graphics]));
    if (door.linkPort != 0) {
        door.linkPort = static_cast<std::int16_t>(door.linkPort - 1);  // COM1 is port 0
        door.linkMethod = static_cast<LinkMethod>(requestedMethod);
    } else {
        door.linkMethod = LinkMethod::NoLink;
    }
    LinkOpen(door, flowControl, irq);
    // From here on the door asks for its looks at the sysop's keyboard: at every wait and once
    // per block of output.
    LookAgainAtKeyboard(door);
    NoteCaller(door);

    StartClock(door);
    RefreshTime(door);  // a drop file that granted no time ends the visit here
    DrawStatusLine(door);
    CheckSysopKeys(door);  // start-up hot keys, and a carrier already gone
    ClearScreen(door);     // the first output to the caller
}

void StartClock(Door& door) {
    door.clock.Start(static_cast<std::uint32_t>(ParseNumber(door.text[Slot::timeLeft])));
}

std::uint8_t DetectMultitasker(Door&) { return kPlatformRelease; }

void ReleaseTimeSlice(Door& door, std::uint32_t wakeTick) {
    LinkFlush(door);  // what the caller is waiting for goes out before the door sits still
    if (door.multitaskerCode == 0) return;
    Link* link = door.linkClosed ? nullptr : door.link.get();
    const bool lookEveryTick = link && !link->HandleWakesForAll();
    WakeConditions wake{link ? link->PollHandle() : -1, lookEveryTick ? NextTick(door) : wakeTick};
    // Output still on its way: the wait goes on moving it, as the line takes more (or, when
    // the driver paces it itself, after the line's retry time: a fast caller then has the
    // screen within a millisecond or two, not at the next tick).
    const std::size_t pending = LinkOutputPending(door);
    // The line took some since the last release: it is looked at soon again.
    if (pending < door.pendingAtRelease) door.lineRetryMicroseconds = 0;
    door.pendingAtRelease = pending;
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
    door.drawnSinceWait = 0;
    // A key the sysop typed meanwhile is looked at now (the link looks afresh since the flush).
    LookAgainAtKeyboard(door);
}

}  // namespace zel
