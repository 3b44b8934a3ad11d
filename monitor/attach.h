// One node attached: the door's screen frames painted as they come, with who holds the keys on
// the status row, the sysop's keys sent to the door while this monitor holds them (Ctrl-K takes
// them), the door's shell run here when this monitor's sysop asked for it, until Ctrl-]
// detaches, the door ends, or zelmon is asked to end. Watching only, no key is ever sent.
// Whatever the door does (stopped, reading nothing), the terminal keeps answering: keys are
// queued up to a bound and never waited on.
#pragma once

#include <string>

#include "monitor/monitorterminal.h"

namespace zel::zelmon {

enum class AttachEnd {
    Detached,     // Ctrl-]
    NodeEnded,    // the door closed the connection after serving it
    Refused,      // the connection failed, the door said it is full, or it closed unanswered
    Distrusted,   // the door asked for a shell this monitor's sysop did not ask for
    Interrupted,  // SIGTERM, SIGHUP or SIGINT for zelmon
};

// Attaches to the door on the socket at `path`, to type or (`watchOnly`) to watch. With Refused
// and Distrusted, `why` says why; with the others it may hold a note for the sysop (keys the
// door did not take), else empty.
AttachEnd AttachToNode(MonitorTerminal& terminal, const std::string& path, bool watchOnly,
                       std::string& why);

}  // namespace zel::zelmon
