// The door's sysop side as the monitors share it: the console that paints the local terminal
// and publishes to the monitors, the keyboard of the monitor holding the keys, and the shell run
// on that monitor's terminal. Thin adapters over MonitorServer; LinuxPlatform puts them together.
#pragma once

#include "monitoring/mergedkeyboard.h"
#include "monitoring/server.h"
#include "platform/platform.h"

namespace zel {

// Paints the door's own terminal (or nothing, headless), then serves the same screen and the
// visit's status to the monitors.
class MonitoredConsole final : public SysopConsole {
public:
    MonitoredConsole(SysopConsole& local, MonitorServer& monitors) : local(local), monitors(monitors) {
        monitors.NoteOwnTerminal(local.Watched());
    }

    void Paint(bool force) override;
    // A sysop sees the screen on the door's own terminal or on an attached monitor.
    bool Watched() const override { return local.Watched() || monitors.Watched(); }
    void NoteCaller(std::string_view name, std::string_view connection) override;
    void NoteMinutesLeft(std::int32_t minutes) override;
    void NoteActivity(CallerActivity activity) override;
    void NoteKeyWait(bool waiting) override;

private:
    SysopConsole& local;
    MonitorServer& monitors;
};

// The keys of the monitor that holds them. Its descriptor is the server's, which the time
// slice watches.
class MonitorKeyboard final : public Keyboard {
public:
    explicit MonitorKeyboard(MonitorServer& monitors) : monitors(monitors) {}
    std::optional<BiosKey> Peek() override { return monitors.PeekKey(); }
    std::optional<BiosKey> Take() override { return monitors.TakeKey(); }
    int PollHandle() const override { return monitors.PollHandle(); }
    bool NoKeyUntilLook() const override { return monitors.NoKeyUntilLook(); }

private:
    MonitorServer& monitors;
};

// The command interpreter on the terminal of the monitor whose Alt+J the door took, while it
// holds the keys: the monitor runs it as the sysop's own user and reports its end; the door
// waits, serving the other monitors, and goes on when the shell ended, when that monitor went
// away, or when it is asked to end.
class MonitorShell final : public CommandInterpreter {
public:
    MonitorShell(TextScreen& screen, MonitorServer& monitors, EndRequests& endRequests)
        : screen(screen), monitors(monitors), endRequests(endRequests) {}

    // Returns at once when that monitor is gone; throws FileError with the monitor's own code
    // when its shell could not start.
    void RunInteractive() override;

private:
    TextScreen& screen;
    MonitorServer& monitors;
    EndRequests& endRequests;
};

// Runs the shell where the shell key was pressed: on a monitor's terminal when the keyboard's
// last key came from the monitors, else on the door's own terminal.
class ShellWhereKeyCameFrom final : public CommandInterpreter {
public:
    ShellWhereKeyCameFrom(CommandInterpreter& local, CommandInterpreter& monitor,
                          const MergedKeyboard& keyboard)
        : local(local), monitor(monitor), keyboard(keyboard) {}

    void RunInteractive() override;

private:
    CommandInterpreter& local;
    CommandInterpreter& monitor;
    const MergedKeyboard& keyboard;
};

}  // namespace zel
