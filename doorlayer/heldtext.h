// Text sent to the caller and not yet drawn on the local screen (output.cpp holds it back until
// the screen is next looked at). Kept in blocks that are filled in turn and kept once drawn, so
// a long screen file is held without being copied again each time the text outgrows its room.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace zel {

class HeldText {
public:
    static constexpr std::size_t kBlockSize = 65536;

    std::size_t Size() const { return size; }
    bool Empty() const { return size == 0; }

    void Append(std::string_view text) {
        size += text.size();
        while (!text.empty()) {
            if (inUse == 0 || blocks[inUse - 1].filled == kBlockSize) StartBlock();
            Block& block = blocks[inUse - 1];
            const std::size_t count = std::min(text.size(), kBlockSize - block.filled);
            std::memcpy(block.bytes.get() + block.filled, text.data(), count);
            block.filled += count;
            text.remove_prefix(count);
        }
    }

    // Hands the held text to `draw` block by block, oldest first, and empties it; the blocks
    // stay for what is held next.
    template <typename Draw>
    void DrawOut(Draw draw) {
        for (std::size_t i = 0; i < inUse; ++i) {
            draw(std::string_view(blocks[i].bytes.get(), blocks[i].filled));
            blocks[i].filled = 0;
        }
        inUse = 0;
        size = 0;
    }

    void Swap(HeldText& other) noexcept {
        blocks.swap(other.blocks);
        std::swap(inUse, other.inUse);
        std::swap(size, other.size);
    }

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t filled = 0;
    };

    void StartBlock() {
        if (inUse == blocks.size()) {
            blocks.push_back(Block{std::make_unique_for_overwrite<char[]>(kBlockSize), 0});
        }
        ++inUse;
    }

    std::vector<Block> blocks;
    std::size_t inUse = 0;  // the blocks holding text, from the first
    std::size_t size = 0;
};

}  // namespace zel
