// `zelmon --list`: the list of running nodes printed once, for scripts and for watch(1): a
// header line, then a line per node, the columns two blanks apart and no escape sequence, the
// PC characters of a caller's name as UTF-8 (or ASCII stand-ins outside a UTF-8 locale).
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "monitor/nodelist.h"

namespace zel::zelmon {

// The statuses of every door whose socket is in `directory`, once each has answered, or closed,
// or `patience` has passed (a stopped door is left out then), in the directory's order.
std::vector<ListedNode> GatherNodes(const std::string& directory, std::chrono::milliseconds patience);

// The table as text: every column as wide as its widest entry, lines without trailing blanks.
std::string PlainNodeTable(const std::vector<ListedNode>& nodes, SteadyTime now, bool unicode);

// True when standard output's characters are UTF-8: the locale says so, or no locale is set.
bool OutputIsUnicode();

}  // namespace zel::zelmon
