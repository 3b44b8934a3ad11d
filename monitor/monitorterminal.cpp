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

}  // namespace zel::zelmon
