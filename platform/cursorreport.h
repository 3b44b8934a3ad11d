// Finds a terminal's cursor position report (ESC [ row ; col R, the answer to ESC [ 6 n) among
// the bytes read from it, which may also hold keys the sysop typed. Pure; used by the terminal
// after the command interpreter has ended.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace zel {

struct CursorReport {
    std::size_t start = 0;   // where the report begins in the bytes
    std::size_t length = 0;  // how many bytes it takes
    int row = 1;             // 1-based, as the terminal counts
    int col = 1;
};

// The first complete report in `bytes`; none when there is none yet.
std::optional<CursorReport> FindCursorReport(std::string_view bytes);

}  // namespace zel
