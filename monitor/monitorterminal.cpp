#include "monitor/monitorterminal.h"

namespace zel::zelmon {

std::unique_ptr<MonitorTerminal> MonitorTerminal::Open() {
    auto opened = std::make_unique<MonitorTerminal>();
    opened->terminal = CursesTerminal::OpenOwn();
    if (!opened->terminal) return nullptr;
    opened->console = std::make_unique<CursesConsole>(opened->screen, *opened->terminal);
    opened->keyboard = std::make_unique<CursesKeyboard>(*opened->terminal);
    opened->shell =
        std::make_unique<TerminalShell>(opened->screen, *opened->terminal, *opened->console,
                                        opened->endRequests);
    return opened;
}

std::optional<std::vector<Readiness>> SleepUnlessEnded(MonitorTerminal& terminal,
                                                       const std::vector<WaitHandle>& handles,
                                                       std::chrono::milliseconds timeout) {
    const sigset_t requests = SignalEndRequests::Requests();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &requests, &before);
    std::optional<std::vector<Readiness>> found;
    if (!terminal.endRequests.EndRequested()) found = WaitFor(handles, timeout, &before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return found;
}

}  // namespace zel::zelmon
