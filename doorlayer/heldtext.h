// Text sent to the caller and not yet drawn on the local screen (output.cpp holds it until the
// door draws what it owes the screen: DrawOwedText, at a paint or a wait while a sysop watches,
// before the door writes the screen itself, at its bounds). Text the door made is copied into
// blocks that are filled in turn and kept once drawn, so that a long text is held without being
// copied again each time it outgrows its room; a screen file's pieces are held as where they
// lie in the file, and read from it again when drawn, so that a file of any size is held in a
// few words and drawn in the order it was sent among the rest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zel {

class HeldText {
public:
    static constexpr std::size_t kBlockSize = 65536;

    // The bytes held as copies (those held in a file are not counted: they cost no memory).
    std::size_t Size() const { return size; }
    bool Empty() const { return size == 0 && fromFiles.empty(); }
    // How many stretches of files are held.
    std::size_t FileStretches() const { return fromFiles.size(); }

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

    // `length` bytes of `file` from `offset` on, which were sent as they lie there: the next
    // stretch of a file goes on the stretch before it.
    void AppendFromFile(const std::shared_ptr<FileReader>& file, std::uint64_t offset,
                        std::size_t length) {
        if (!fromFiles.empty()) {
            FileStretch& last = fromFiles.back();
            if (last.file == file && last.copiedBefore == size &&
                last.offset + last.length == offset) {
                last.length += length;
                return;
            }
        }
        fromFiles.push_back(FileStretch{file, offset, length, size});
    }

    // Hands the held text to `draw` piece by piece, oldest first, and empties it; the blocks
    // stay for what is held next. A stretch of a file is read again a block at a time; what
    // can no longer be read of it (the file cut short or failing meanwhile) is left out: only
    // the local screen misses it, the caller has had it.
    template <typename Draw>
    void DrawOut(Draw draw) {
        std::size_t block = 0;
        std::size_t at = 0;  // in blocks[block]
        std::size_t drawn = 0;
        const auto drawCopiesUpTo = [&](std::size_t end) {
            while (drawn < end) {
                Block& from = blocks[block];
                const std::size_t count = std::min(from.filled - at, end - drawn);
                draw(std::string_view(from.bytes.get() + at, count));
                drawn += count;
                at += count;
                if (at == from.filled) {
                    ++block;
                    at = 0;
                }
            }
        };
        for (const FileStretch& stretch : fromFiles) {
            drawCopiesUpTo(stretch.copiedBefore);
            DrawFromFile(stretch, draw);
        }
        drawCopiesUpTo(size);
        for (std::size_t i = 0; i < inUse; ++i) blocks[i].filled = 0;
        inUse = 0;
        size = 0;
        fromFiles.clear();
    }

    // Lets go of everything held without drawing it.
    void Forget() {
        for (std::size_t i = 0; i < inUse; ++i) blocks[i].filled = 0;
        inUse = 0;
        size = 0;
        fromFiles.clear();
    }

    void Swap(HeldText& other) noexcept {
        blocks.swap(other.blocks);
        std::swap(inUse, other.inUse);
        std::swap(size, other.size);
        fromFiles.swap(other.fromFiles);
        readBack.swap(other.readBack);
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

    struct FileStretch {
        std::shared_ptr<FileReader> file;
        std::uint64_t offset;
        std::size_t length;
        std::size_t copiedBefore;  // the copied bytes held before it
    };

    template <typename Draw>
    void DrawFromFile(const FileStretch& stretch, Draw& draw) {
        if (!readBack) readBack = std::make_unique_for_overwrite<char[]>(kBlockSize);
        std::uint64_t offset = stretch.offset;
        std::size_t left = stretch.length;
        while (left > 0) {
            std::size_t got = 0;
            try {
                got = stretch.file->ReadAt(offset, readBack.get(), std::min(left, kBlockSize));
            } catch (const FileError&) {
                return;
            }
            if (got == 0) return;
            draw(std::string_view(readBack.get(), got));
            offset += got;
            left -= got;
        }
    }

    std::vector<Block> blocks;
    std::size_t inUse = 0;  // the blocks holding text, from the first
    std::size_t size = 0;
    std::vector<FileStretch> fromFiles;  // in the order sent, each after its copied bytes
    std::unique_ptr<char[]> readBack;    // where a stretch of a file is read again
};

}  // namespace zel
