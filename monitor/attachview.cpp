#include "monitor/attachview.h"

namespace zel::zelmon {

namespace {

constexpr int kStatusRow = TextScreen::kRows - 1;
// The tag ends just before the status row's time field (column 72, 1-based), whose first cell
// is the blank before the minutes.
constexpr int kTagEnd = 70;
constexpr std::uint8_t kNoticeAttribute = 0x4F;  // bright white on red

void PutText(TextScreen& screen, int row, int col, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        screen.Put(row, col + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), attr});
    }
}

}  // namespace

std::string KeysTag(const monitor::NodeStatus& status) {
    if (status.hasKeys) return "[keys: here]";
    if (!status.keysWithNoMonitor) return "[keys: another]";
    return status.doorTerminal ? "[keys: door]" : "[keys: nobody]";
}

void ComposeAttachedView(const TextScreen& door, const std::optional<monitor::NodeStatus>& status,
                         const std::string& notice, TextScreen& shown) {
    TextScreen wanted = door;
    if (!notice.empty()) {
        for (int col = 0; col < TextScreen::kCols; ++col) {
            wanted.Put(kStatusRow, col, Cell{' ', kNoticeAttribute});
        }
        PutText(wanted, kStatusRow, 1, notice.substr(0, TextScreen::kCols - 2), kNoticeAttribute);
    } else if (status) {
        const std::string tag = KeysTag(*status);
        const int first = kTagEnd + 1 - static_cast<int>(tag.size());
        // Bright white on the row's own background, so that it stands out from the door's text.
        const std::uint8_t attr =
            static_cast<std::uint8_t>((door.At(kStatusRow, kTagEnd).attr & 0x70) | 0x0F);
        PutText(wanted, kStatusRow, first, tag, attr);
    }
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int col = 0; col < TextScreen::kCols; ++col) {
            const Cell cell = wanted.At(row, col);
            if (shown.At(row, col) != cell) shown.Put(row, col, cell);
        }
    }
    shown.SetCursor(door.CursorRow(), door.CursorCol());
}

}  // namespace zel::zelmon
