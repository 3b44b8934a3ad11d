// zelmon, the sysop's monitor: lists the Zelgarth doors running on this machine and attaches
// to one, showing its local screen and status row and typing the sysop's keys into it. Exit
// status 0, 1 when it cannot run (no terminal, no such node), 2 for a wrong command line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "monitor/attach.h"
#include "monitor/listview.h"
#include "monitor/monitorterminal.h"
#include "monitor/options.h"
#include "platform/linux/nodeconnection.h"
#include "platform/linux/nodesocket.h"

namespace {

int Fail(const std::string& message, int status) {
    std::fprintf(stderr, "zelmon: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using zel::zelmon::Options;
    const Options options = zel::zelmon::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case Options::Action::Help:
            std::fputs(zel::zelmon::HelpText().c_str(), stdout);
            return 0;
        case Options::Action::Version:
            std::printf("zelmon %s\n", ZEL_VERSION);
            return 0;
        case Options::Action::Invalid:
            return Fail(options.error + " (see zelmon --help)", 2);
        case Options::Action::List:
        case Options::Action::Attach:
            break;
    }

    const std::string directory =
        options.directory.empty()
            ? zel::NodeSocketDirectory(".")
            : std::filesystem::absolute(options.directory).lexically_normal().string();
    std::string socket;
    if (options.action == Options::Action::Attach) {
        socket = directory + "/" + zel::NodeSocketName(options.node);
        // Said before the terminal is taken, so that the reason shows as one plain line.
        std::string why;
        bool gone = false;
        zel::NodeConnection probe;
        if (!probe.Open(socket, zel::monitor::Mode::List, why, &gone)) {
            const std::string node = "node " + std::to_string(options.node);
            return Fail(gone ? node + " is not running (" + why + ")" : node + ": " + why, 1);
        }
    }

    auto terminal = zel::zelmon::MonitorTerminal::Open();
    if (!terminal) return Fail("standard input and output must be a terminal", 1);

    if (options.action == Options::Action::List) {
        zel::zelmon::RunNodeList(*terminal, directory);
        terminal->terminal->End();
        return 0;
    }
    std::string why;
    const auto end = zel::zelmon::AttachToNode(*terminal, socket, why);
    terminal->terminal->End();
    switch (end) {
        case zel::zelmon::AttachEnd::Refused:
        case zel::zelmon::AttachEnd::Distrusted: return Fail(why, 1);
        case zel::zelmon::AttachEnd::NodeEnded:
            if (!why.empty()) std::printf("zelmon: %s\n", why.c_str());
            std::printf("zelmon: the door on node %d has ended\n", options.node);
            return 0;
        default:
            if (!why.empty()) std::printf("zelmon: %s\n", why.c_str());
            return 0;
    }
}
