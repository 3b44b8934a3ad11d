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
        // A screen's piece fits the block in use, mostly: copied without a call.
        if (inUse != 0 && text.size() <= kSmall &&
            kBlockSize - blocks[inUse - 1].filled >= text.size()) {
            Block& block = blocks[inUse - 1];
            CopySmall(block.bytes.get() + block.filled, text);
            block.filled += text.size();
            size += text.size();
            return;
        }
        AppendAcrossBlocks(text);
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
    static constexpr std::size_t kSmall = 16;

    // Copies up to kSmall bytes in at most two moves of a fixed size, which overlap.
    static void CopySmall(char* to, std::string_view text) {
        const std::size_t n = text.size();
        const char* from = text.data();
        if (n >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
        }
    }

    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t filled = 0;
    };

    // Out of line, so that the short piece's copy above stays small enough to be inlined.
    [[gnu::noinline]] void AppendAcrossBlocks(std::string_view text) {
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
