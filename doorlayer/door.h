// The door layer's own state for one run: its copies of the message and setting tables, and
// its parts: the caller's line, the visit's clock, the local screen with the text held for it,
// the time field's memory and supervision's state. The line, the clock, the owed text, the
// time field and supervision keep their state private behind their own interfaces. Every
// door-layer operation (output.h, statusline.h, input.h, ...) works on one `Door`; nothing is
// global.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "doorlayer/callerline.h"
#include "doorlayer/doorstate.h"
#include "doorlayer/localscreen.h"
#include "doorlayer/owedtext.h"
#include "doorlayer/supervisionstate.h"
#include "doorlayer/timefield.h"
#include "doorlayer/visitclock.h"
#include "platform/platform.h"

namespace zel {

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

    CallerLine line;  // the caller's line (set by DoorInit and LinkOpen)

    // Output.
    std::int16_t ansiFlag = 0;
    // Text sent to the caller and not yet drawn on the local screen: DrawOwedText draws it
    // (localoutput.h), the only user.
    OwedText owed;

    VisitClock clock;
    TimeFieldMemory timeFieldMemory;  // the status line's alone

    // The time rules, the takeovers and the end of the visit.
    Supervision supervision;
    // The multitasker found at initialisation (0: none), which the time-slice release gives
    // the processor to.
    std::uint8_t multitaskerCode = 0;

    // What the caller is doing, for a sysop watching from another terminal.
    CallerActivity activity = CallerActivity::Starting;
};

// Local mode: no caller's line, the sysop at the door's own keyboard (port 0 of the drop file).
inline bool LocalMode(const Door& door) { return door.line.method() == LinkMethod::NoLink; }

}  // namespace zel
