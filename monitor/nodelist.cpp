#include "monitor/nodelist.h"

#include <algorithm>
#include <cstdio>

#include "platform/linux/nodesocket.h"

namespace zel::zelmon {

namespace {

constexpr std::uint8_t kTitleAttribute = 0x1F;   // bright white on blue
constexpr std::uint8_t kHeaderAttribute = 0x0E;  // yellow
constexpr std::uint8_t kRowAttribute = 0x07;
constexpr std::uint8_t kChosenAttribute = 0x70;  // black on grey
constexpr int kFirstNodeRow = 3;                 // 0-based
constexpr int kLastNodeRow = 23;

// Column of each field (0-based) and its width.
struct Field {
    int col;
    int width;
};
constexpr Field kNodeField{0, 5};
constexpr Field kCallerField{7, 22};
constexpr Field kSpeedField{30, 16};
constexpr Field kLeftField{47, 5};
constexpr Field kDoingField{54, 18};
constexpr Field kIdleField{73, 7};

void PutText(TextScreen& screen, int row, int col, std::string_view text, std::uint8_t attr,
             int width) {
    for (int i = 0; i < width && col + i < TextScreen::kCols; ++i) {
        const auto ch = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i])
                                                          : std::uint8_t{' '};
        screen.Put(row, col + i, Cell{ch, attr});
    }
}

void PutRight(TextScreen& screen, int row, Field field, const std::string& text, std::uint8_t attr) {
    const int pad = std::max(0, field.width - static_cast<int>(text.size()));
    PutText(screen, row, field.col, std::string(static_cast<std::size_t>(pad), ' ') + text, attr,
            field.width);
}

void FillRow(TextScreen& screen, int row, std::uint8_t attr) {
    PutText(screen, row, 0, "", attr, TextScreen::kCols);
}

}  // namespace

std::string ActivityText(CallerActivity activity) {
    switch (activity) {
        case CallerActivity::Starting: return "starting";
        case CallerActivity::Intro: return "intro";
        case CallerActivity::Headlines: return "headline screen";
        case CallerActivity::AddingHeadline: return "adding a headline";
        case CallerActivity::Chat: return "chat";
        case CallerActivity::Shell: return "sysop shell";
    }
    return "?";
}

std::string IdleText(std::int64_t seconds) {
    if (seconds < 0) return "-";
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

std::int64_t IdleNow(const ListedNode& node, SteadyTime now) {
    if (node.status.idleSeconds < 0) return -1;
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(now - node.receivedAt);
    return node.status.idleSeconds + std::max<std::int64_t>(0, since.count());
}

void DrawNodeList(TextScreen& screen, const std::string& directory,
                  const std::vector<ListedNode>& nodes, std::size_t selected, SteadyTime now) {
    screen.Clear(kRowAttribute);
    FillRow(screen, 0, kTitleAttribute);
    PutText(screen, 0, 1, "Zelgarth nodes in " + directory, kTitleAttribute, TextScreen::kCols - 1);

    const int header = kFirstNodeRow - 1;
    PutRight(screen, header, kNodeField, "Node", kHeaderAttribute);
    PutText(screen, header, kCallerField.col, "Caller", kHeaderAttribute, kCallerField.width);
    PutText(screen, header, kSpeedField.col, "Speed", kHeaderAttribute, kSpeedField.width);
    PutRight(screen, header, kLeftField, "Left", kHeaderAttribute);
    PutText(screen, header, kDoingField.col, "Doing", kHeaderAttribute, kDoingField.width);
    PutRight(screen, header, kIdleField, "Idle", kHeaderAttribute);

    if (nodes.empty()) {
        PutText(screen, kFirstNodeRow, 2, "No node is running.", kRowAttribute, 40);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const int row = kFirstNodeRow + static_cast<int>(i);
        if (row > kLastNodeRow) break;
        const auto& status = nodes[i].status;
        const std::uint8_t attr = i == selected ? kChosenAttribute : kRowAttribute;
        FillRow(screen, row, attr);
        PutRight(screen, row, kNodeField, status.node > 0 ? std::to_string(status.node) : "?", attr);
        PutText(screen, row, kCallerField.col, status.caller, attr, kCallerField.width);
        PutText(screen, row, kSpeedField.col, status.connection, attr, kSpeedField.width);
        PutRight(screen, row, kLeftField, std::to_string(status.minutesLeft), attr);
        PutText(screen, row, kDoingField.col, ActivityText(status.activity), attr, kDoingField.width);
        PutRight(screen, row, kIdleField, IdleText(IdleNow(nodes[i], now)), attr);
    }

    const int bottom = TextScreen::kRows - 1;
    FillRow(screen, bottom, kTitleAttribute);
    // 0x18 and 0x19 are the PC's up and down arrows.
    PutText(screen, bottom, 1, "\x18\x19 choose   Enter attach   Q quit   Ctrl-] detaches from a node",
            kTitleAttribute, TextScreen::kCols - 1);
    screen.SetCursor(bottom, TextScreen::kCols - 1);
}

void NodeWatch::Rescan() {
    const std::vector<std::string> names = NodeSocketsIn(directory);
    std::erase_if(watched, [](const Watched& w) { return !w.connection.IsOpen(); });
    for (const std::string& name : names) {
        const std::string path = directory + "/" + name;
        const bool known = std::any_of(watched.begin(), watched.end(),
                                       [&](const Watched& w) { return w.path == path; });
        if (known) continue;
        Watched next;
        next.path = path;
        next.node.path = path;
        std::string why;
        // A socket nobody answers on is a door that died; the next door of that node replaces it.
        if (!next.connection.Open(path, monitor::Mode::List, why)) continue;
        watched.push_back(std::move(next));
    }
    // The directory's order: by node number, then by name.
    std::stable_sort(watched.begin(), watched.end(), [&](const Watched& a, const Watched& b) {
        const auto at = [&](const Watched& w) {
            return std::find(names.begin(), names.end(), w.path.substr(directory.size() + 1)) -
                   names.begin();
        };
        return at(a) < at(b);
    });
}

void NodeWatch::AddHandles(std::vector<int>& handles) const {
    for (const Watched& w : watched) {
        if (w.connection.IsOpen()) handles.push_back(w.connection.Handle());
    }
}

void NodeWatch::ReadWaiting() {
    for (Watched& w : watched) {
        if (!w.connection.IsOpen()) continue;
        w.connection.Flush();
        w.connection.ReadWaiting();
        while (auto message = w.connection.Next()) {
            if (message->type != monitor::MessageType::Status) continue;
            if (auto status = monitor::DecodeStatus(message->payload)) {
                w.node.status = *status;
                w.node.receivedAt = std::chrono::steady_clock::now();
                w.known = true;
            }
        }
    }
}

std::vector<ListedNode> NodeWatch::Nodes() const {
    std::vector<ListedNode> nodes;
    for (const Watched& w : watched) {
        if (w.known && w.connection.IsOpen()) nodes.push_back(w.node);
    }
    return nodes;
}

}  // namespace zel::zelmon
