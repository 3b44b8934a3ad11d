// The output path: every text for the caller but supervision's own (plainoutput.h) goes over
// the link and then to the local screen. Print first refreshes the status time and applies the
// time limit, so every output keeps the sysop's display current and can end the visit; while
// the line is full, its wait serves the hot keys, the carrier and the rules of the visit. The
// local screen is drawn from the text sent only when DrawOwedText is called: the door calls it
// before a paint and a wait while a sysop watches, and before anything else of it reads or
// writes the screen. Used by every screen and prompt, chat and the shell.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "doorlayer/door.h"
#include "doorlayer/localoutput.h"

namespace zel {

void Print(Door& door, std::string_view text);  // RefreshTime, send, ShowLocal
void PrintLine(Door& door, std::string_view text);  // one Print of the text and CR LF
void NewLines(Door& door, std::int16_t count);      // Print of CR LF, count times
void EraseChars(Door& door, std::int16_t count);    // Print of the erase piece, count times
// Print of the ANSI clear or FF, then RefreshTime and DrawStatusLine.
void ClearScreen(Door& door);
// Print of `text`, which lies in `file` at `offset`: while nobody watches the local screen, it
// reads the text from there again when it next draws, instead of keeping a copy.
void PrintFromFile(Door& door, std::string_view text, const std::shared_ptr<FileReader>& file,
                   std::uint64_t offset);
// How many bytes one Print may take now in place of a run of pieces, each printed and followed
// by a look for a key, with the same effect: between two looks at a quiet line the clock is
// left alone and the key check answers from the last look, so nothing happens between such
// pieces until the run would reach the next look at the line, the queue's end, the drawing of
// held text or an offer to paint. 0 when that is not so, or the run would be empty.
std::size_t QuietRunRoom(Door& door);

}  // namespace zel
