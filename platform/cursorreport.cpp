#include "platform/cursorreport.h"

namespace zel {

namespace {

// Reads 1 to 4 digits at `pos`; a terminal has no more than 9999 rows or columns.
std::optional<int> ReadNumber(std::string_view bytes, std::size_t& pos) {
    int value = 0;
    std::size_t digits = 0;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && digits < 4) {
        value = value * 10 + (bytes[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

std::optional<CursorReport> ReportAt(std::string_view bytes, std::size_t start) {
    std::size_t pos = start + 2;  // past ESC [
    const auto row = ReadNumber(bytes, pos);
    if (!row || pos >= bytes.size() || bytes[pos] != ';') return std::nullopt;
    ++pos;
    const auto col = ReadNumber(bytes, pos);
    if (!col || pos >= bytes.size() || bytes[pos] != 'R') return std::nullopt;
    if (*row < 1 || *col < 1) return std::nullopt;
    return CursorReport{start, pos + 1 - start, *row, *col};
}

}  // namespace

std::optional<CursorReport> FindCursorReport(std::string_view bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        if (auto report = ReportAt(bytes, i)) return report;
    }
    return std::nullopt;
}

}  // namespace zel
