// The live list of running nodes on zelmon's terminal: redrawn as statuses arrive and every
// second (idle times move on), the arrow keys choose, Enter or a node's number attaches, Q, ESC
// or Ctrl-] quits. After a detach the list comes back. It fits any terminal of 40x10 or more;
// the attached view asks for 80x25.
#pragma once

#include <string>

#include "monitor/monitorterminal.h"

namespace zel::zelmon {

// Runs until the sysop quits; an attach that fails shows its reason on the list's bottom row.
// With `watchOnly`, every attach only watches.
void RunNodeList(MonitorTerminal& terminal, const std::string& directory, bool watchOnly);

}  // namespace zel::zelmon
