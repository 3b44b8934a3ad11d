// The sysop's status area below the text window: the caller's name, the speed or "Local Mode",
// the minutes left. RefreshTime also watches the caller's time: the low-time warning once, and
// the end of the visit when the time is used up. Writes go straight into the cells, outside
// the interpreter; nothing here reaches the caller except the warning and the expiry message.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {


std::int32_t ClockSeconds(Door& door);  // ReadTicks / 18
// Clock seconds since the start time, counting the midnights passed; negative once the sysop's
// gifts of time have moved the start time past the clock.
std::int32_t ElapsedSeconds(Door& door);

void RefreshTime(Door& door);  // may end the visit (TimeExpired); then never returns
void DrawStatusLine(Door& door);
void ClearStatusArea(Door& door);
void ShowStatusMessage(Door& door, std::string_view text);
[[noreturn]] void TimeExpired(Door& door);
// Stores the bytes from the 1-based cell on in screen order, control codes as characters.
void VideoWrite(Door& door, std::string_view text, int row, int col, std::uint8_t attribute);

// Sets the time allowance to minutes x 60 - 1 and refreshes at once (the configured limit).
void SetTimeLimit(Door& door, std::int16_t minutes);

}  // namespace zel
