// What an attached monitor shows over the door's screen: who holds the sysop's keys, as a short
// tag on the status row in the room the door leaves there, and for a while a notice across that
// row (the keys were taken). Pure: the door's frame and the facts in, the cells shown out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "monitoring/protocol.h"
#include "platform/textscreen.h"

namespace zel::zelmon {

// The tag for who holds the keys: "[keys: here]" (this monitor), "[keys: another]" (another
// monitor), "[keys: door]" (no monitor; the door's own terminal) or "[keys: nobody]". It ends
// before the time field, in the blanks that a speed text of up to 14 characters leaves.
std::string KeysTag(const monitor::NodeStatus& status);

// `shown` becomes the door's screen with the tag (once a status has come) and the notice (when
// not empty) over its status row; only cells that differ are written, so that an unchanged
// picture costs the painter nothing.
void ComposeAttachedView(const TextScreen& door, const std::optional<monitor::NodeStatus>& status,
                         const std::string& notice, TextScreen& shown);

}  // namespace zel::zelmon
