// The local output: the text sent to the caller, held for the local screen and drawn on it at
// the points the door names (DrawOwedText), and the offers to paint the sysop's screen while
// output goes on. Calls the interpreter and the console only; used by the output path, the
// waits, the status row and supervision.
#include "doorlayer/localoutput.h"

#include <algorithm>

namespace zel {

namespace {
constexpr std::size_t kPaintEvery = 8192;  // bytes drawn between two looks at the console
// Copied text is drawn at the latest once this much has gathered, and its blocks are then
// filled again: a long text made by the door costs no more memory than this, and no more fresh
// pages for the kernel to clear (a 1 MB file held whole cost a tenth of the door's time in page
// faults). As much as a block for the line (kLookEvery): a fast caller then reads what the
// kernel holds while the door draws the block before.
constexpr std::size_t kMostHeld = std::size_t{16} << 10;
// Stretches of files held at most: a file's pieces make one, unless other text comes between.
constexpr std::size_t kMostFileStretches = 64;
}  // namespace

void HoldForLocalScreen(Door& door, std::string_view text) {
    door.heldLocal.Append(text);
    if (door.heldLocal.Size() >= kMostHeld) DrawOwedText(door);
}

void HoldFromFile(Door& door, const std::shared_ptr<FileReader>& file, std::uint64_t offset,
                  std::size_t length) {
    door.heldLocal.AppendFromFile(file, offset, length);
    if (door.heldLocal.FileStretches() >= kMostFileStretches) DrawOwedText(door);
}

void OfferPaint(Door& door, std::size_t printed) {
    // Short output is offered to the painter text by text; once a block has been drawn since
    // the last wait, only once per block (the console throttles itself to one paint per 30 ms
    // besides), and every wait paints what is left: no look at the clock for a paint per piece
    // of a long screen file.
    const std::size_t before = door.drawnSinceWait;
    door.drawnSinceWait += printed;
    if (before < kPaintEvery || before / kPaintEvery != door.drawnSinceWait / kPaintEvery) {
        if (door.platform.console.Watched()) DrawOwedText(door);
        door.platform.console.Paint(false);
    }
}

std::size_t LocalRunRoom(const Door& door) {
    // The first block after a wait offers a paint at every piece.
    if (door.drawnSinceWait < kPaintEvery || door.heldLocal.Size() >= kMostHeld) return 0;
    return std::min(kMostHeld - 1 - door.heldLocal.Size(),
                    kPaintEvery - 1 - door.drawnSinceWait % kPaintEvery);
}

void NoteWaited(Door& door) { door.drawnSinceWait = 0; }

void ForgetOwedText(Door& door) { door.heldLocal.Forget(); }

void DrawLocally(Door& door, std::string_view text) {
    DrawOwedText(door);  // after what the caller was sent before it
    door.local.ShowLocal(text);
}

bool DrawOwedText(Door& door) {
    if (door.heldLocal.Empty()) return false;
    door.heldLocal.DrawOut([&door](std::string_view block) { door.local.ShowLocal(block); });
    return true;
}

}  // namespace zel
