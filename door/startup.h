// Where the caller and the sysop are for one visit, decided once at start-up from the command
// line, the drop file and what the host left the door (ZELGARTH_LOCAL, ZELGARTH_COMn, open
// descriptors). The sysop's rights follow from it: the hot keys are read only from a terminal
// known to be the sysop's. Pure over its inputs; called by the door's entry.
#pragma once

#include <functional>
#include <string>

#include "door/mainflow.h"
#include "door/options.h"
#include "runtime/linuxplatform.h"

namespace zel {

// What the entry learns from outside the command line and the drop file.
struct HostFacts {
    std::string sysopDevice;                        // ZELGARTH_LOCAL; empty when unset
    std::function<bool(int port)> serialDeviceFor;  // ZELGARTH_COMn names a device for COMn
    std::function<bool(int fd)> isOpenSocket;       // the descriptor is an open socket
};

// Where start-up messages go before the door layer exists: the door's own terminal, the
// sysop's named device, or nowhere on a terminal (the caller may be on the door's own).
struct StartUpConsole {
    enum class Where { Own, Device, None };
    Where where = Where::None;
    std::string device;  // with Device
};

// The door's own terminal is the sysop's with --local, or when no drop file is given;
// otherwise only ZELGARTH_LOCAL names a sysop's terminal.
StartUpConsole ConsoleFor(const DoorOptions& options, const HostFacts& facts);

// The sysop's console of a visit planned: its sysop's terminal, or none when headless.
StartUpConsole ConsoleOf(const LinuxPlatformOptions& platform);

struct VisitPlan {
    LinuxPlatformOptions platform;
    // The port handed to the door layer: "0" only in local mode (the sysop at the own terminal
    // is the caller), else a port above 0, so that the door talks to a line.
    std::string comPort;
};

// Local mode only without a drop file, or with --local and no other line for the caller; a drop
// file naming port 0 is otherwise a caller on standard input and output. The command line's
// line wins over DOOR32.SYS's, which wins over the port; a serial device named for the port
// keeps the sysop on the door's own terminal.
VisitPlan PlanVisit(const DoorOptions& options, const StartUp& loaded, const HostFacts& facts);

}  // namespace zel
