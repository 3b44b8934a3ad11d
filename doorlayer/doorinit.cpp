// Starting the door layer once per run: copies of the message and setting tables, port and
// colour from the drop-file texts, the link, the clock, the status row and the first clear
// screen. Calls every other door-layer area; called once by the main flow.
#include "doorlayer/doorinit.h"

#include <algorithm>

#include "doorlayer/input.h"
#include "doorlayer/link.h"
#include "doorlayer/linewait.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/visitnotes.h"
#include "doorlayer/wait.h"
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

    door.supervision.SetInactivityLimit(door.config[Setting::inactivityLimit]);

    const auto port = static_cast<std::int16_t>(ParseNumber(door.text[Slot::comPort]));
    door.ansiFlag = static_cast<std::int16_t>(ParseNumber(door.text[Slot::graphics]));
    if (port != 0) {
        // COM1 is port 0.
        door.line.Choose(static_cast<LinkMethod>(requestedMethod),
                         static_cast<std::int16_t>(port - 1));
    } else {
        door.line.Choose(LinkMethod::NoLink, 0);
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

}  // namespace zel
