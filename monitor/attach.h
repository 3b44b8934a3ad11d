// One node attached: the door's screen frames painted as they come, the sysop's keys sent to
// the door while this monitor holds them, the door's shell run here when asked, until Ctrl-]
// detaches, the door ends, or zelmon is asked to end.
#pragma once

#include <string>

#include "monitor/monitorterminal.h"

namespace zel::zelmon {

enum class AttachEnd {
    Detached,   // Ctrl-]
    NodeEnded,  // the door closed the connection after serving it
    Refused,    // the connection failed or was closed before the door said anything
    Interrupted,  // SIGTERM, SIGHUP or SIGINT for zelmon
};

// Attaches to the door on the socket at `path`; with Refused, `why` says why.
AttachEnd AttachToNode(MonitorTerminal& terminal, const std::string& path, std::string& why);

}  // namespace zel::zelmon
