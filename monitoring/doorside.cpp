#include "monitoring/doorside.h"

namespace zel {

namespace {
// How long the door sleeps at a time while a monitor's shell runs; it looks at end requests
// between sleeps, and a signal cuts a sleep short.
constexpr auto kShellWaitSlice = std::chrono::milliseconds(250);
}  // namespace

void MonitoredConsole::Paint(bool force) {
    local.Paint(force);
    monitors.Publish(force);
}

void MonitoredConsole::NoteCaller(std::string_view name, std::string_view connection) {
    monitors.NoteCaller(name, connection);
}

void MonitoredConsole::NoteMinutesLeft(std::int32_t minutes) { monitors.NoteMinutesLeft(minutes); }

void MonitoredConsole::NoteActivity(CallerActivity activity) { monitors.NoteActivity(activity); }

void MonitoredConsole::NoteKeyWait(bool waiting) { monitors.NoteKeyWait(waiting); }

void MonitorShell::RunInteractive() {
    // The monitor whose key asked for the shell may be gone already: then the shell is over
    // before it began, as when that monitor vanishes while it runs.
    if (!monitors.StartShell()) return;
    while (monitors.ShellRunning() && !endRequests.EndRequested()) {
        monitors.WaitAndService(kShellWaitSlice);
    }
    const auto& outcome = monitors.ShellOutcome();
    // A monitor that went away without a word leaves the cursor where the door put it.
    if (!outcome) return;
    if (outcome->failureCode != 0) {
        throw FileError(outcome->failureCode, "monitor", outcome->failure);
    }
    screen.SetCursor(outcome->cursorRow, outcome->cursorCol);
}

void ShellWhereKeyCameFrom::RunInteractive() {
    if (keyboard.LastTakenFrom() == KeySource::Second) {
        monitor.RunInteractive();
    } else {
        local.RunInteractive();
    }
}

}  // namespace zel
