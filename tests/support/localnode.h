// The real door in local mode on its own pseudo-terminal (or another of the programs, such as
// the sysop's monitor), and what that terminal shows through a terminal emulator: what a sysop
// at that terminal would see. Waits have deadlines.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "tests/support/vtscreen.h"

namespace zel::test {

class LocalNode {
public:
    explicit LocalNode(const ScratchDir& dir, std::vector<std::string> arguments = {},
                       std::vector<std::string> env = {}, std::string program = ZEL_DOOR_BINARY,
                       int rows = 25, int cols = 80);

    // Resizes the terminal as a sysop resizes the window: the program is sent SIGWINCH.
    void Resize(int rows, int cols);

    // The whole screen as text (a line per row), after taking in whatever has arrived.
    std::string Screen();
    // One row (1-based) as UTF-8 text.
    std::string Row(int row);
    std::uint8_t AttributeAt(int row, int col);
    // The emulated terminal, after taking in whatever has arrived.
    const VtScreen& View();

    // Reads until the screen satisfies `done` or the deadline passes.
    bool WaitFor(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(20));
    bool WaitForText(const std::string& text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(20));

    void Type(std::string_view keys) { pty.master.WriteAll(keys); }
    int Wait(std::chrono::milliseconds deadline = std::chrono::seconds(20)) { return door.Wait(deadline); }
    Child& process() { return door; }
    const Fd& terminal() const { return pty.master; }
    const std::string& Received() const { return received; }

private:
    void Pump(std::chrono::milliseconds time);

    PtyPair pty;
    Child door;
    VtScreen screen;
    std::string received;
};

}  // namespace zel::test
