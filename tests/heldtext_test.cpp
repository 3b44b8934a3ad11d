// The text held back for the local screen: whatever the sizes of the texts appended (the short
// pieces copied without a call, long ones, texts across a block's end), it is handed out whole
// and in order, and the blocks serve again once drawn.
#include "doorlayer/heldtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace zel
