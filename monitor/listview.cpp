#include "monitor/listview.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "monitor/attach.h"
#include "monitor/nodelist.h"

namespace zel::zelmon {

namespace {

using std::chrono::steady_clock;

constexpr auto kRescanInterval = std::chrono::seconds(1);
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kNoticeAttribute = 0x4F;  // bright white on red

// The least terminal the list is drawn on; the attached view needs the door's whole screen.
constexpr int kLeastRows = 10;
constexpr int kLeastCols = 40;

// The notice on the rows above the keys: one, or two when it is longer, cut at a space (and
// where there is none, at the width).
void ShowNotice(TextScreen& screen, const std::string& notice, int rows, int cols) {
    const std::size_t width = static_cast<std::size_t>(cols - 2);
    std::vector<std::string> lines{notice.substr(0, width)};
    if (notice.size() > width) {
        std::size_t cut = notice.rfind(' ', width);
        if (cut == std::string::npos || cut == 0) cut = width;
        lines = {notice.substr(0, cut),
                 notice.substr(notice[cut] == ' ' ? cut + 1 : cut).substr(0, width)};
    }
    int row = rows - 1 - static_cast<int>(lines.size());
    for (const std::string& line : lines) {
        for (int col = 0; col < cols; ++col) {
            const auto ch = col >= 1 && col - 1 < static_cast<int>(line.size())
                                ? static_cast<std::uint8_t>(line[static_cast<std::size_t>(col - 1)])
                                : std::uint8_t{' '};
            screen.Put(row, col, Cell{ch, kNoticeAttribute});
        }
        ++row;
    }
}

}  // namespace

void RunNodeList(MonitorTerminal& t, const std::string& directory, bool watchOnly) {
    NodeWatch watch(directory);
    std::size_t selected = 0;
    std::string notice;
    auto lastScan = steady_clock::time_point{};
    for (;;) {
        if (t.endRequests.EndRequested()) return;
        const auto now = steady_clock::now();
        if (now - lastScan >= kRescanInterval) {
            watch.Rescan();
            lastScan = now;
        }
        watch.ReadWaiting();
        const std::vector<ListedNode> nodes = watch.Nodes();
        if (!nodes.empty()) selected = std::min(selected, nodes.size() - 1);

        // A node to attach to, chosen by the keys.
        const ListedNode* chosen = nullptr;
        while (auto key = t.keyboard->Take()) {
            if (key->alt) continue;
            if (key->ascii == 0 && key->scan == kScanUp && selected > 0) --selected;
            if (key->ascii == 0 && key->scan == kScanDown && selected + 1 < nodes.size()) ++selected;
            if (key->ascii == 'q' || key->ascii == 'Q' || key->ascii == 27 || key->ascii == kDetachKey) {
                return;
            }
            if (key->ascii == 13 && !nodes.empty()) chosen = &nodes[selected];
            if (key->ascii >= '1' && key->ascii <= '9') {
                const int number = key->ascii - '0';
                for (std::size_t i = 0; i < nodes.size(); ++i) {
                    if (nodes[i].status.node == number) {
                        selected = i;
                        chosen = &nodes[i];
                    }
                }
            }
            if (chosen) break;
        }
        if (chosen) {
            std::string why;
            t.console->SetLeastSize(TextScreen::kRows, TextScreen::kCols);
            const AttachEnd end = AttachToNode(t, chosen->path, watchOnly, why);
            if (end == AttachEnd::Interrupted) return;
            // The title names the directory already.
            notice = why.rfind(directory + "/", 0) == 0 ? why.substr(directory.size() + 1) : why;
            t.console->Invalidate();
            continue;
        }

        const CursesTerminal::Size size = t.terminal->TakeSize();
        const int rows = std::min(size.rows, TextScreen::kRows);
        const int cols = std::min(size.cols, TextScreen::kCols);
        t.console->SetLeastSize(kLeastRows, kLeastCols);
        DrawNodeList(t.screen, directory, nodes, selected, steady_clock::now(), rows, cols);
        if (!notice.empty()) ShowNotice(t.screen, notice, rows, cols);
        t.console->Paint(true);

        std::vector<int> fds{t.terminal->InputFd()};
        watch.AddHandles(fds);
        std::vector<WaitHandle> handles;
        for (int fd : fds) handles.push_back(WaitHandle{fd, false});
        const auto found = SleepUnlessEnded(t, handles, kRescanInterval);
        if (!found || found->front().gone) return;
    }
}

}  // namespace zel::zelmon
