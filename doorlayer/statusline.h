// The sysop's status area below the text window: the caller's name, the speed or "Local Mode",
// the minutes left. Writes go straight into the cells, outside the interpreter; nothing here
// reaches the caller. The rules of the caller's time (the warning, the expiry) are
// supervision's RefreshTime, which shows the time through ShowTimeLeft.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

std::int32_t ClockSeconds(Door& door);  // ReadTicks / 18
// Clock seconds since the start time, counting the midnights passed; negative once the sysop's
// gifts of time have moved the start time past the clock.
std::int32_t ElapsedSeconds(Door& door);

// True when showing the time at clock second `now` would change nothing: the reading is the
// last one (so no midnight can have passed since) and nothing else the time field shows from
// has changed since it was shown.
bool TimeFieldCurrent(const Door& door, std::int32_t now);
// Shows `left` clock seconds in the time field (and tells the console of a new minute); the
// field is current again once NoteTimeShown has said the showing is complete.
void ShowTimeLeft(Door& door, std::int32_t left);
void NoteTimeShown(Door& door, std::int32_t left);
// "Exceeded" in the status area, where the time field's row begins.
void ShowTimeExceeded(Door& door);
void DrawStatusLine(Door& door);
void ClearStatusArea(Door& door);
void ShowStatusMessage(Door& door, std::string_view text);
// Stores the bytes from the 1-based cell on in screen order, control codes as characters.
void VideoWrite(Door& door, std::string_view text, int row, int col, std::uint8_t attribute);

}  // namespace zel
