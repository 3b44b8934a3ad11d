// The output path: every text for the caller goes over the link and then to the local screen.
// Print first refreshes the status time and applies the time limit, so every output keeps the
// sysop's display current and can end the visit. Used by every screen and prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

void Print(Door& door, std::string_view text);           // RefreshTime, send, ShowLocal
void PrintLine(Door& door, std::string_view text);       // one Print of the text and CR LF
void NewLines(Door& door, std::int16_t count);           // Print of CR LF, count times
void EraseChars(Door& door, std::int16_t count);         // Print of the erase piece, count times
// Print of the ANSI clear or FF, then RefreshTime and DrawStatusLine.
void ClearScreen(Door& door);
void PrintNoRefresh(Door& door, std::string_view text);  // send, ShowLocal; no time check
void SendToCaller(Door& door, std::string_view text);    // the link only
void DrawLocally(Door& door, std::string_view text);     // the local screen only, at once
void BeepCaller(Door& door);                             // BEL to the caller only

}  // namespace zel
