// What the local screen is owed: the text sent to the caller and not drawn yet, and how much
// was drawn since the door last waited, which paces the offers to paint. Kept by the local
// output alone (localoutput.cpp), which decides when it is drawn; the rest of the door never
// sees it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "doorlayer/heldtext.h"

namespace zel {

class OwedText {
public:
    // Bytes between two offers to paint once a block has gone out since the last wait.
    static constexpr std::size_t kPaintEvery = 8192;
    // Copied text is drawn at the latest once this much has gathered, and its blocks are then
    // filled again: a long text made by the door costs no more memory than this, and no more
    // fresh pages for the kernel to clear (a 1 MB file held whole cost a tenth of the door's
    // time in page faults). As much as a block for the line (kLookEvery): a fast caller then
    // reads what the kernel holds while the door draws the block before.
    static constexpr std::size_t kMostHeld = std::size_t{16} << 10;
    // Stretches of files held at most: a file's pieces make one, unless other text comes
    // between.
    static constexpr std::size_t kMostFileStretches = 64;

    // Holds the text; true once what is held has reached its bound and is to be drawn.
    bool Hold(std::string_view text) {
        held.Append(text);
        return held.Size() >= kMostHeld;
    }
    bool HoldFromFile(const std::shared_ptr<FileReader>& file, std::uint64_t offset,
                      std::size_t length) {
        held.AppendFromFile(file, offset, length);
        return held.FileStretches() >= kMostFileStretches;
    }
    // `printed` bytes went out; true when a paint is to be offered: text by text during the
    // first block after a wait, then once per block.
    bool Printed(std::size_t printed) {
        const std::size_t before = drawnSinceWait;
        drawnSinceWait += printed;
        return before < kPaintEvery || before / kPaintEvery != drawnSinceWait / kPaintEvery;
    }
    // How many more bytes may go out before the bound or the next offer to paint is reached;
    // 0 during the first block after a wait.
    std::size_t RunRoom() const {
        if (drawnSinceWait < kPaintEvery || held.Size() >= kMostHeld) return 0;
        return std::min(kMostHeld - 1 - held.Size(),
                        kPaintEvery - 1 - drawnSinceWait % kPaintEvery);
    }
    void Waited() { drawnSinceWait = 0; }
    void Forget() { held.Forget(); }
    // Hands what is owed to `draw` a block at a time; false when nothing was owed.
    template <typename Draw>
    bool DrawOut(Draw draw) {
        if (held.Empty()) return false;
        held.DrawOut(draw);
        return true;
    }

private:
    HeldText held;
    std::size_t drawnSinceWait = 0;  // bytes drawn locally since the door last waited
};

}  // namespace zel
