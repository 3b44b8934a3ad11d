#include "tests/support/vtscreen.h"

#include <vterm.h>

#include <cstdio>

namespace zel::test {

namespace {

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

VtScreen::VtScreen(int rows, int cols, bool utf8) : rows(rows), cols(cols) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
}

VtScreen::~VtScreen() { vterm_free(vt); }

void VtScreen::Resize(int newRows, int newCols) {
    rows = newRows;
    cols = newCols;
    vterm_set_size(vt, rows, cols);
}

void VtScreen::Feed(std::string_view bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

std::uint32_t VtScreen::CharAt(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
    return cell.chars[0] == 0 ? ' ' : cell.chars[0];
}

std::string VtScreen::RowText(int row) const {
    std::string text;
    for (int col = 1; col <= cols; ++col) AppendUtf8(text, CharAt(row, col));
    return text;
}

std::uint8_t VtScreen::PcAttributeAt(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
    auto index = [](const VTermColor& color, int fallback) {
        if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return fallback;
        if (VTERM_COLOR_IS_INDEXED(&color)) return static_cast<int>(color.indexed.idx);
        return fallback;
    };
    int fg = index(cell.fg, 7);
    int bg = index(cell.bg, 0);
    if (cell.attrs.reverse) std::swap(fg, bg);
    std::uint8_t attr = kAnsiToPc[fg & 7];
    if (fg >= 8 || cell.attrs.bold) attr |= 0x08;
    attr |= static_cast<std::uint8_t>(kAnsiToPc[bg & 7] << 4);
    if (cell.attrs.blink || bg >= 8) attr |= 0x80;
    return attr;
}

int VtScreen::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos.row + 1;
}

int VtScreen::CursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    return pos.col + 1;
}

std::string ScreenDifference(const VtScreen& caller, const VtScreen& sysop) {
    for (int row = 1; row <= 24; ++row) {
        if (caller.RowText(row) != sysop.RowText(row)) {
            return "row " + std::to_string(row) + "\n caller: " + caller.RowText(row) +
                   "\n  sysop: " + sysop.RowText(row);
        }
        for (int col = 1; col <= 80; ++col) {
            if (caller.PcAttributeAt(row, col) != sysop.PcAttributeAt(row, col)) {
                char text[96];
                std::snprintf(text, sizeof text, "row %d col %d: caller attribute %02x, sysop %02x",
                              row, col, caller.PcAttributeAt(row, col), sysop.PcAttributeAt(row, col));
                return text;
            }
        }
    }
    return "";
}

}  // namespace zel::test
