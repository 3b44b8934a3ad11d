#include "monitor/nodelist.h"

#include <algorithm>
#include <cstdio>

#include "monitoring/nodesocket.h"

namespace zel::zelmon {

namespace {

constexpr std::uint8_t kTitleAttribute = 0x1F;   // bright white on blue
constexpr std::uint8_t kHeaderAttribute = 0x0E;  // yellow
constexpr std::uint8_t kRowAttribute = 0x07;
constexpr std::uint8_t kChosenAttribute = 0x70;  // black on grey
constexpr int kFirstNodeRow = 3;                 // 0-based

void PutText(TextScreen& screen, int row, int col, std::string_view text, std::uint8_t attr,
             int width) {
    for (int i = 0; i < width && col + i < TextScreen::kCols; ++i) {
        const auto ch = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[i])
                                                          : std::uint8_t{' '};
        screen.Put(row, col + i, Cell{ch, attr});
    }
}

void PutField(TextScreen& screen, int row, const ListColumn& column, const std::string& text,
              std::uint8_t attr) {
    std::string shown = text.substr(0, static_cast<std::size_t>(column.width));
    if (column.right) {
        shown.insert(0, static_cast<std::size_t>(column.width) - shown.size(), ' ');
    }
    PutText(screen, row, column.col, shown, attr, column.width);
}

void FillRow(TextScreen& screen, int row, int width, std::uint8_t attr) {
    PutText(screen, row, 0, "", attr, width);
}

}  // namespace

std::string FieldName(ListField field) {
    switch (field) {
        case ListField::Node: return "Node";
        case ListField::Caller: return "Caller";
        case ListField::Speed: return "Speed";
        case ListField::Left: return "Left";
        case ListField::Doing: return "Doing";
        case ListField::Idle: return "Idle";
    }
    return "";
}

std::string FieldText(ListField field, const ListedNode& node, SteadyTime now) {
    const auto& status = node.status;
    switch (field) {
        case ListField::Node: return status.node > 0 ? std::to_string(status.node) : "?";
        case ListField::Caller: return status.caller;
        case ListField::Speed: return status.connection;
        case ListField::Left: return std::to_string(status.minutesLeft);
        case ListField::Doing: return ActivityText(status.activity);
        case ListField::Idle: return IdleText(IdleNow(node, now));
    }
    return "";
}

std::vector<ListColumn> ListColumns(int width) {
    // The whole table on 80 columns: each field's width, the blanks before it, and whether it
    // is aligned to the right.
    struct Planned {
        ListField field;
        int width;
        int gap;
        bool right;
    };
    std::vector<Planned> plan = {
        {ListField::Node, 5, 0, true},  {ListField::Caller, 22, 2, false},
        {ListField::Speed, 16, 1, false}, {ListField::Left, 5, 1, true},
        {ListField::Doing, 18, 2, false}, {ListField::Idle, 7, 1, true},
    };
    // On a narrower terminal, in this order until the table fits: the speed goes, the caller's
    // name is cut to 16, the idle time goes, what the caller does is cut to 11 ("sysop shell"
    // whole), the name is cut further, to 8 at the least.
    struct Step {
        ListField field;
        int width;  // 0: the field goes
    };
    constexpr Step kSteps[] = {{ListField::Speed, 0},  {ListField::Caller, 16}, {ListField::Idle, 0},
                               {ListField::Doing, 11}, {ListField::Caller, 8}};
    const auto total = [&] {
        int sum = 0;
        for (const Planned& p : plan) sum += p.gap + p.width;
        return sum;
    };
    for (const Step& step : kSteps) {
        if (total() <= width) break;
        auto it = std::find_if(plan.begin(), plan.end(), [&](const Planned& p) { return p.field == step.field; });
        if (step.width == 0) {
            plan.erase(it);
        } else {
            it->width = std::max(step.width, it->width - (total() - width));
        }
    }
    std::vector<ListColumn> columns;
    int col = 0;
    for (const Planned& p : plan) {
        col += p.gap;
        columns.push_back(ListColumn{p.field, col, p.width, p.right});
        col += p.width;
    }
    return columns;
}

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
                  const std::vector<ListedNode>& nodes, std::size_t selected, SteadyTime now,
                  int rows, int cols) {
    rows = std::clamp(rows, 1, TextScreen::kRows);
    cols = std::clamp(cols, 1, TextScreen::kCols);
    screen.Clear(kRowAttribute);
    FillRow(screen, 0, cols, kTitleAttribute);
    PutText(screen, 0, 1, "Zelgarth nodes in " + directory, kTitleAttribute, cols - 1);

    const std::vector<ListColumn> columns = ListColumns(cols);
    const int header = kFirstNodeRow - 1;
    for (const ListColumn& column : columns) {
        PutField(screen, header, column, FieldName(column.field), kHeaderAttribute);
    }

    if (nodes.empty()) {
        PutText(screen, kFirstNodeRow, 2, "No node is running.", kRowAttribute, cols - 2);
    }
    // The rows between the header and the keys; scrolled so that the chosen node shows.
    const int room = std::max(1, rows - 1 - kFirstNodeRow);
    const std::size_t first =
        selected >= static_cast<std::size_t>(room) ? selected + 1 - static_cast<std::size_t>(room) : 0;
    for (std::size_t i = first; i < nodes.size(); ++i) {
        const int row = kFirstNodeRow + static_cast<int>(i - first);
        if (row >= kFirstNodeRow + room) break;
        const std::uint8_t attr = i == selected ? kChosenAttribute : kRowAttribute;
        FillRow(screen, row, cols, attr);
        for (const ListColumn& column : columns) {
            PutField(screen, row, column, FieldText(column.field, nodes[i], now), attr);
        }
    }

    const int bottom = rows - 1;
    FillRow(screen, bottom, cols, kTitleAttribute);
    // 0x18 and 0x19 are the PC's up and down arrows.
    const std::string keys = cols >= 66 ? "\x18\x19 choose   Enter attach   Q quit   Ctrl-] detaches from a node"
                                        : "\x18\x19 choose  Enter attach  Q quit";
    PutText(screen, bottom, 1, keys, kTitleAttribute, cols - 1);
    screen.SetCursor(bottom, cols - 1);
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

bool NodeWatch::AllAnswered() const {
    return std::all_of(watched.begin(), watched.end(),
                       [](const Watched& w) { return w.known || !w.connection.IsOpen(); });
}

std::vector<ListedNode> NodeWatch::Nodes() const {
    std::vector<ListedNode> nodes;
    for (const Watched& w : watched) {
        if (w.known && w.connection.IsOpen()) nodes.push_back(w.node);
    }
    return nodes;
}

}  // namespace zel::zelmon
