// The local output: what the door sent to the caller, held for the local screen until the door
// draws it at one of its named points (before a paint and a wait while a sysop watches, before
// anything else of it reads or writes the screen, and once the held text reaches its bounds),
// and the offers to paint the sysop's screen while output goes on. Below the output path and
// the waits; calls nothing of the door layer but the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "doorlayer/door.h"

namespace zel {

// Holds text sent to the caller for the local screen; drawn at once when the held text has
// reached its bound.
void HoldForLocalScreen(Door& door, std::string_view text);
// Holds `length` bytes sent from `file` at `offset` as where they lie there, read again when
// they are drawn.
void HoldFromFile(Door& door, const std::shared_ptr<FileReader>& file, std::uint64_t offset,
                  std::size_t length);
// `printed` bytes went out: offers the console a paint, text by text at first and then once
// per block of output since the door last waited.
void OfferPaint(Door& door, std::size_t printed);
// How many more bytes may go out before the held text reaches its bound or the next offer to
// paint is due; 0 during the first block after a wait, which offers a paint at every piece.
std::size_t LocalRunRoom(const Door& door);
// The door has waited: the next output offers paints text by text again.
void NoteWaited(Door& door);

// Draws on the local screen the text sent to the caller and not drawn yet; true when there was
// any. Until then the screen shows the text sent before it.
bool DrawOwedText(Door& door);
// Lets go of what is owed without drawing it: for a screen nobody will see.
void ForgetOwedText(Door& door);
// The local screen only, at once, after what is owed.
void DrawLocally(Door& door, std::string_view text);

}  // namespace zel
