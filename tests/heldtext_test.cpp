// The text held back for the local screen: whatever the sizes of the texts appended (the short
// pieces copied without a call, long ones, texts across a block's end), it is handed out whole
// and in order, and the blocks serve again once drawn; stretches of files come out read again,
// in their place among the copies, and a file that can no longer give them loses only them.
#include "doorlayer/heldtext.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "tests/support/fakes.h"

namespace zel {
namespace {

std::string Numbered(std::size_t length, std::size_t from) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('!' + (from + i) % 90));
    return text;
}

std::string DrawnOut(HeldText& held) {
    std::string drawn;
    held.DrawOut([&drawn](std::string_view block) { drawn.append(block); });
    return drawn;
}

TEST(HeldText, HandsOutWhatWasAppendedInOrder) {
    struct Case {
        const char* name;
        std::vector<std::size_t> lengths;  // appended one after the other
    };
    std::vector<std::size_t> everySmallSize;
    for (std::size_t n = 0; n <= 20; ++n) everySmallSize.push_back(n);
    const std::vector<Case> cases = {
        {"every short size", everySmallSize},
        {"pieces of twelve past a block's end", std::vector<std::size_t>(6000, 12)},
        {"a short piece that just fills a block", {HeldText::kBlockSize - 7, 7, 5}},
        {"a short piece cut by a block's end", {HeldText::kBlockSize - 3, 12, 1}},
        {"a text longer than two blocks", {5, 2 * HeldText::kBlockSize + 100, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldText held;
        std::string expected;
        for (std::size_t length : c.lengths) {
            const std::string text = Numbered(length, expected.size());
            held.Append(text);
            expected += text;
        }
        EXPECT_EQ(held.Size(), expected.size());
        EXPECT_EQ(DrawnOut(held), expected);
        EXPECT_TRUE(held.Empty());
        // Drawn out, it holds nothing of before, and takes text again from its first block.
        held.Append("again");
        EXPECT_EQ(DrawnOut(held), "again");
    }
}

TEST(HeldText, SwapTradesTheHeldTexts) {
    HeldText first, second;
    first.Append("first");
    second.Append(std::string(HeldText::kBlockSize + 1, 's'));
    first.Swap(second);
    EXPECT_EQ(first.Size(), HeldText::kBlockSize + 1);
    EXPECT_EQ(DrawnOut(second), "first");
}

TEST(HeldText, StretchesOfFilesAreReadAgainInTheirPlace) {
    const std::string art = Numbered(3 * HeldText::kBlockSize + 5, 0);
    const auto file = std::make_shared<test::BytesReader>(art);
    const auto other = std::make_shared<test::BytesReader>("other file");
    HeldText held;
    held.Append("<");
    // Pieces that follow one another in one file make one stretch, read a block at a time.
    for (std::size_t at = 0; at < art.size(); at += 12) {
        held.AppendFromFile(file, at, std::min<std::size_t>(12, art.size() - at));
    }
    EXPECT_EQ(held.FileStretches(), 1u);
    EXPECT_EQ(held.Size(), 1u);
    held.Append("|");
    held.AppendFromFile(file, 0, 4);   // the file again, after a copy: a stretch of its own
    held.AppendFromFile(other, 6, 4);  // another file
    held.AppendFromFile(file, 4, 2);   // not where the last stretch ends
    held.Append(">");
    EXPECT_EQ(held.FileStretches(), 4u);
    std::vector<std::size_t> reads;
    std::string drawn;
    held.DrawOut([&](std::string_view block) {
        reads.push_back(block.size());
        drawn.append(block);
    });
    EXPECT_EQ(drawn, "<" + art + "|" + art.substr(0, 4) + "file" + art.substr(4, 2) + ">");
    EXPECT_LE(reads.size(), 3u + 4u + 3u);
    EXPECT_TRUE(held.Empty());
    EXPECT_EQ(held.FileStretches(), 0u);
}

TEST(HeldText, AFileCutShortOrFailingLosesOnlyItsOwnStretch) {
    struct FailingReader final : FileReader {
        std::size_t Read(char*, std::size_t) override { return 0; }
        std::size_t ReadAt(std::uint64_t, char*, std::size_t) override {
            throw FileError(5, "ART.ANS", "Access denied: ART.ANS");
        }
    };
    const auto cut = std::make_shared<test::BytesReader>("short");  // was longer when it was sent
    HeldText held;
    held.Append("a");
    held.AppendFromFile(cut, 2, 10);
    held.Append("b");
    held.AppendFromFile(std::make_shared<FailingReader>(), 0, 10);
    held.Append("c");
    EXPECT_EQ(DrawnOut(held), "aortbc");
    EXPECT_TRUE(held.Empty());
}

}  // namespace
}  // namespace zel
