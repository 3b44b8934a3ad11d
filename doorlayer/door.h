// The door layer's own state for one run: its copies of the message and setting tables, the
// local screen, the link, the clock bookkeeping and the flags of supervision. Every door-layer
// operation (output.h, statusline.h, input.h, ...) works on one `Door`; nothing is global.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "doorlayer/doorstate.h"
#include "doorlayer/heldtext.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/timefield.h"
#include "doorlayer/visitclock.h"
#include "platform/platform.h"

namespace zel {

enum class LinkMethod : std::int16_t { NoLink = -1, Fossil = 0, UartDriver = 1 };

// Why a visit ended, for the sysop's log; set where the end is decided, before ExitToBbs.
enum class VisitEnd {
    CallersChoice,  // the caller chose to return to the BBS
    TimeLimit,
    Inactivity,
    CarrierLost,
    EndRequest,   // a signal from the BBS or the system
    SysopHangUp,  // the sysop's hang-up key
    SysopReturn,  // the sysop's keys that send the caller back
    Error,        // a file failure; exitReason says which
};

// Thrown by ExitToBbs once the visit has ended; main (and the test harness) catches it.
struct VisitEnded {
    int exitStatus = 0;
};

struct Door {
    explicit Door(Platform& platform)
        : platform(platform), local(platform.screen), clock(platform.clock) {}

    Platform& platform;

    DoorText text;
    DoorConfig config;
    LocalScreen local;

    // Link (set by DoorInit and LinkOpen).
    std::unique_ptr<Link> link;
    LinkMethod linkMethod = LinkMethod::NoLink;
    std::int16_t linkPort = 0;
    bool linkClosed = false;  // nothing is sent after LinkClose
    bool exiting = false;     // ExitToBbs has begun; a second call only ends the visit

    // Output.
    std::int16_t ansiFlag = 0;
    // The pace of the caller's line (link.cpp, linewait.cpp): bytes offered since the line and
    // the sysop's keyboard were last looked at; the send waits under way (a chat started from a
    // hot key inside one sends from within it); and, while the line takes nothing, since when
    // (clock seconds) and whether the caller has been warned.
    std::size_t offeredSinceLook = 0;
    int sendWaits = 0;
    bool lineStalled = false;
    std::int32_t stallMark = 0;
    bool stallWarned = false;
    // The last look at the line and the sysop's keyboard found no key on either side and the
    // caller still there, and both answer from that look until the next one: the check for a
    // key between two pieces of a screen is then this load (input.cpp). Cleared by every look
    // and every operation that may change what they answer (link.cpp).
    bool quietSinceLook = false;
    // The status time was refreshed since that quiet look, on a line that is looked at again
    // within a block of output: Print then leaves the clock alone until the next look.
    bool timeSeenSinceQuietLook = false;
    std::uint32_t lineRetryMicroseconds = 0;  // the next look at a line its driver paces
    bool lineLookedAtBefore = false;  // a first look at such a line was taken this visit
    std::size_t pendingAtRelease = 0;  // output still on its way at the last time-slice release
    std::size_t drawnSinceWait = 0;  // bytes drawn locally since the door last waited
    // Text sent to the caller and not yet drawn on the local screen: DrawOwedText draws it
    // (output.h).
    HeldText heldLocal;

    VisitClock clock;
    bool warningGiven = false;
    TimeFieldMemory timeFieldMemory;  // the status line's alone

    // Supervision.
    std::int16_t inactivityLimit = 120;
    bool shellActive = false;
    std::uint8_t multitaskerCode = 0;

    // What the caller is doing, for a sysop watching from another terminal.
    CallerActivity activity = CallerActivity::Starting;

    // Why the visit ended when a failure ended it, for the sysop once the terminal is back.
    std::string exitReason;
    VisitEnd visitEnd = VisitEnd::CallersChoice;
};

// Local mode: no caller's line, the sysop at the door's own keyboard (port 0 of the drop file).
inline bool LocalMode(const Door& door) { return door.linkMethod == LinkMethod::NoLink; }

}  // namespace zel
