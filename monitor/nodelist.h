// The list of running nodes: a connection in list mode to every door socket in the directory,
// kept up as doors come and go, and the list drawn as PC screen cells (title, one row per node,
// the chosen one highlighted, the keys on the bottom row) for the same painter as the door's.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "monitoring/nodeconnection.h"
#include "monitoring/protocol.h"
#include "platform/textscreen.h"

namespace zel::zelmon {

using SteadyTime = std::chrono::steady_clock::time_point;

struct ListedNode {
    std::string path;  // the door's socket
    monitor::NodeStatus status;
    SteadyTime receivedAt{};  // when the status arrived: the idle time goes on from there
};

// What the list says the caller is doing.
std::string ActivityText(CallerActivity activity);
// An idle time as m:ss or h:mm:ss, "-" while the door is busy (negative seconds).
std::string IdleText(std::int64_t seconds);
// The idle seconds of a node now, counted on from its last status.
std::int64_t IdleNow(const ListedNode& node, SteadyTime now);

// The list's columns and where they stand on a terminal `width` columns wide: all six on 80,
// fewer and narrower on a smaller one, the node, the caller and the minutes left always.
enum class ListField { Node, Caller, Speed, Left, Doing, Idle };
struct ListColumn {
    ListField field;
    int col;    // 0-based
    int width;
    bool right;  // aligned to the right
};
std::vector<ListColumn> ListColumns(int width);
// The header of a column, and what it holds for one node now.
std::string FieldName(ListField field);
std::string FieldText(ListField field, const ListedNode& node, SteadyTime now);

// Draws the list into the top left `rows` x `cols` of `screen` (the terminal's size, at most
// 25x80): the title, the header, the nodes (scrolled so that the chosen one shows) and the keys
// on the last row; `selected` indexes `nodes`.
void DrawNodeList(TextScreen& screen, const std::string& directory,
                  const std::vector<ListedNode>& nodes, std::size_t selected, SteadyTime now,
                  int rows = TextScreen::kRows, int cols = TextScreen::kCols);

class NodeWatch {
public:
    explicit NodeWatch(std::string directory) : directory(std::move(directory)) {}

    // Connects to sockets that appeared, forgets doors that ended.
    void Rescan();
    // Every connection's descriptor, for one wait.
    void AddHandles(std::vector<int>& handles) const;
    // Takes in what the doors sent.
    void ReadWaiting();
    // The doors whose status has arrived, in the directory's order.
    std::vector<ListedNode> Nodes() const;
    // Every door connected to has sent its status or closed.
    bool AllAnswered() const;

private:
    struct Watched {
        std::string path;
        NodeConnection connection;
        bool known = false;
        ListedNode node;
    };
    std::string directory;
    std::vector<Watched> watched;
};

}  // namespace zel::zelmon
