// The local output: the text sent to the caller, held for the local screen and drawn on it at
// the points the door names (DrawOwedText), and the offers to paint the sysop's screen while
// output goes on. Calls the interpreter and the console only; used by the output path, the
// waits, the status row and supervision.
#include "doorlayer/localoutput.h"

namespace zel {

void HoldForLocalScreen(Door& door, std::string_view text) {
    if (door.owed.Hold(text)) DrawOwedText(door);
}

void HoldFromFile(Door& door, const std::shared_ptr<FileReader>& file, std::uint64_t offset,
                  std::size_t length) {
    if (door.owed.HoldFromFile(file, offset, length)) DrawOwedText(door);
}

void OfferPaint(Door& door, std::size_t printed) {
    // Short output is offered to the painter text by text; once a block has been drawn since
    // the last wait, only once per block (the console throttles itself to one paint per 30 ms
    // besides), and every wait paints what is left: no look at the clock for a paint per piece
    // of a long screen file.
    if (door.owed.Printed(printed)) {
        if (door.platform.console.Watched()) DrawOwedText(door);
        door.platform.console.Paint(false);
    }
}

std::size_t LocalRunRoom(const Door& door) {
    // The first block after a wait offers a paint at every piece.
    return door.owed.RunRoom();
}

void NoteWaited(Door& door) { door.owed.Waited(); }

void ForgetOwedText(Door& door) { door.owed.Forget(); }

void DrawLocally(Door& door, std::string_view text) {
    DrawOwedText(door);  // after what the caller was sent before it
    door.local.ShowLocal(text);
}

bool DrawOwedText(Door& door) {
    return door.owed.DrawOut([&door](std::string_view block) { door.local.ShowLocal(block); });
}

}  // namespace zel
