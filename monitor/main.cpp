// zelmon, the sysop's monitor: lists the Zelgarth doors running on this machine and attaches
// to one, showing its local screen and status row and typing the sysop's keys into it, or only
// watching; or prints the list once as plain text. The exit status says why it ended (options.h).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/attach.h"
#include "monitor/listview.h"
#include "monitor/monitorterminal.h"
#include "monitor/options.h"
#include "monitor/plainlist.h"
#include "monitoring/nodeconnection.h"
#include "monitoring/nodesocket.h"

namespace {

using namespace zel::zelmon;

// How long --list waits for the doors' statuses at most; a stopped door is left out after it.
constexpr auto kListPatience = std::chrono::seconds(3);

int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "zelmon: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case Options::Action::Help:
            std::fputs(HelpText().c_str(), stdout);
            return kExitDone;
        case Options::Action::Version:
            std::printf("zelmon %s\n", ZEL_VERSION);
            return kExitDone;
        case Options::Action::Invalid:
            return Fail(options.error + " (see zelmon --help)", kExitWrongUsage);
        case Options::Action::List:
        case Options::Action::Attach:
        case Options::Action::PrintList:
            break;
    }

    const std::string directory =
        options.directory.empty()
            ? zel::NodeSocketDirectory(".")
            : std::filesystem::absolute(options.directory).lexically_normal().string();
    if (options.action == Options::Action::PrintList) {
        const auto nodes = GatherNodes(directory, kListPatience);
        std::fputs(PlainNodeTable(nodes, std::chrono::steady_clock::now(), OutputIsUnicode()).c_str(),
                   stdout);
        return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
    }
    std::string socket;
    const std::string node = "node " + std::to_string(options.node);
    if (options.action == Options::Action::Attach) {
        socket = directory + "/" + zel::NodeSocketName(options.node);
        // Said before the terminal is taken, so that the reason shows as one plain line.
        std::string why;
        bool gone = false;
        zel::NodeConnection probe;
        if (!probe.Open(socket, zel::monitor::Mode::List, why, &gone)) {
            return Fail(gone ? node + " is not running (" + why + ")" : node + ": " + why, kExitFailed);
        }
    }

    auto terminal = MonitorTerminal::Open();
    if (!terminal) return Fail("standard input and output must be a terminal", kExitFailed);

    if (options.action == Options::Action::List) {
        RunNodeList(*terminal, directory, options.watchOnly);
        terminal->terminal->End();
        return kExitDone;
    }
    std::string why;
    const auto end = AttachToNode(*terminal, socket, options.watchOnly, why);
    // Everything said from here is said on the terminal given back, each on a line of its own.
    terminal->terminal->End();
    switch (end) {
        case AttachEnd::Refused:
        case AttachEnd::Distrusted: return Fail(why, kExitFailed);
        case AttachEnd::NodeEnded:
            if (!why.empty()) std::printf("zelmon: %s\n", why.c_str());
            std::printf("zelmon: the door on %s has ended\n", node.c_str());
            return kExitNodeEnded;
        case AttachEnd::Detached:
        case AttachEnd::Interrupted:
            if (!why.empty()) std::printf("zelmon: %s\n", why.c_str());
            std::printf("[detached from %s]\n", node.c_str());
            return kExitDone;
    }
    return kExitDone;
}
