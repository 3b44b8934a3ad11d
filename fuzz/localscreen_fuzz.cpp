// Fuzz target for the local screen interpreter: arbitrary bytes, with the window's last row and
// a split point taken from the input. Checks that the cursor, attribute and hardware cursor stay
// on the screen, that the bytes drawn in two texts, or one byte per text, give the same screen
// as in one, and that the plain interpreter of the tests draws the same. Uses the interpreters
// and the cell array only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "doorlayer/localscreen.h"
#include "platform/textscreen.h"
#include "tests/support/plainscreen.h"

namespace {

void Require(bool holds) {
    if (!holds) std::abort();
}

void CheckInvariants(const zel::LocalScreen& local, const zel::TextScreen& screen) {
    Require(local.row >= 1 && local.row <= zel::TextScreen::kRows);
    Require(local.col >= 1 && local.col <= zel::TextScreen::kCols);
    Require(local.attribute <= 255);
    Require(screen.CursorRow() == local.row - 1);
    Require(screen.CursorCol() == local.col - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int windowLastRow = 1 + data[0] % zel::TextScreen::kRows;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t split = text.empty() ? 0 : data[1] % (text.size() + 1);

    zel::TextScreen wholeScreen;
    zel::LocalScreen whole(wholeScreen);
    whole.windowLastRow = windowLastRow;
    whole.ShowLocal(text);
    CheckInvariants(whole, wholeScreen);

    zel::TextScreen splitScreen;
    zel::LocalScreen parts(splitScreen);
    parts.windowLastRow = windowLastRow;
    parts.ShowLocal(text.substr(0, split));
    CheckInvariants(parts, splitScreen);
    parts.ShowLocal(text.substr(split));
    CheckInvariants(parts, splitScreen);

    Require(wholeScreen.Cells() == splitScreen.Cells());
    Require(whole.row == parts.row && whole.col == parts.col);
    Require(whole.attribute == parts.attribute);

    // One byte per text: every run of the text and sequence fast paths ends at every byte.
    zel::TextScreen byteScreen;
    zel::LocalScreen bytes(byteScreen);
    bytes.windowLastRow = windowLastRow;
    for (std::size_t i = 0; i < text.size(); ++i) bytes.ShowLocal(text.substr(i, 1));
    CheckInvariants(bytes, byteScreen);
    Require(wholeScreen.Cells() == byteScreen.Cells());
    Require(whole.row == bytes.row && whole.col == bytes.col);
    Require(whole.attribute == bytes.attribute);

    zel::PlainScreen plain;
    plain.windowLastRow = windowLastRow;
    plain.Show(text);
    for (int row = 0; row < zel::TextScreen::kRows; ++row) {
        for (int col = 0; col < zel::TextScreen::kCols; ++col) {
            Require(wholeScreen.At(row, col) == plain.At(row, col));
        }
    }
    Require(whole.row == plain.row && whole.col == plain.col);
    Require(whole.attribute == plain.attribute);
    Require(wholeScreen.CursorRow() == plain.cursorRow &&
            wholeScreen.CursorCol() == plain.cursorCol);
    return 0;
}
