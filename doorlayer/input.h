// Keyboard and remote input: the sysop's keys and the caller's merged into one stream, the
// local keyboard first (the keys themselves and what they mean: keys.h). Every wait services
// the sysop's hot keys and the carrier, starts the chat or shell they ask for, refreshes the
// time, applies the inactivity rule and releases the processor. Several operations can end the
// visit from inside and then never return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "doorlayer/door.h"
#include "doorlayer/keys.h"

namespace zel {

// Serves the sysop's hot keys (ServeSysopKeys, hotkeys.h), which may end the visit, then starts
// the chat or shell they asked for, here or in an output's wait since; returns when it ends.
void CheckSysopKeys(Door& door);
// True when a key waits on either side; runs CheckSysopKeys first and takes nothing.
bool LookForKey(Door& door);
// LookForKey, but that between two looks that found nothing (QuietSinceLook) only a request
// to end can have come: then that is all it asks. (A takeover the hot keys asked for in an
// output's wait for room is no exception: that wait's sleep ends with a flush, after which the
// next look looks afresh.) Inline, as it runs between every two pieces of a screen.
inline bool KeyWaiting(Door& door) {
    if (door.line.QuietSinceLook() && !door.platform.endRequests.EndRequested()) return false;
    return LookForKey(door);
}
// Returns once a key waits; meanwhile refreshes the time, releases the processor and applies
// the inactivity rule, which may end the visit.
void WaitForKey(Door& door);
enum class KeyWaitEnd { KeyWaiting, OutputDelivered };
// WaitForKey, which also returns once what was sent before it has all reached the caller (as
// far as the line can tell), at once when it has already.
KeyWaitEnd WaitForKeyOrDelivery(Door& door);
// One key without waiting, the local keyboard first; "" when there is none.
std::string PollKey(Door& door);
// Waits for a key and takes it: one character, or NUL + scan code for a local extended key.
std::string GetKey(Door& door);
// Reads a line with echo through Print until CR; a negative maxLength means upper-case mode and
// is made positive. BS and DEL erase, ESC wipes the line, other control characters are dropped.
// A local extended key counts as two characters.
void InputLine(Door& door, std::string_view prompt, std::string_view field, std::string& result,
               std::int16_t& maxLength);

}  // namespace zel
