#include "tests/support/localnode.h"

#include <sys/ioctl.h>

#include <filesystem>

namespace zel::test {

namespace {
ChildLaunch LocalLaunch(const ScratchDir& dir, std::vector<std::string> arguments,
                    std::vector<std::string> env, int slave, std::string program) {
    ChildLaunch launch;
    launch.argv = {std::move(program)};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
    launch.env.insert(launch.env.end(), env.begin(), env.end());
    launch.cwd = dir.path().string();
    launch.stdinFd = launch.stdoutFd = launch.stderrFd = launch.controllingTty = slave;
    return launch;
}
}  // namespace

LocalNode::LocalNode(const ScratchDir& dir, std::vector<std::string> arguments,
                     std::vector<std::string> env, std::string program, int rows, int cols)
    : pty(OpenPty(rows, cols)),
      door(LocalLaunch(dir, std::move(arguments), std::move(env), pty.slave.get(), std::move(program))),
      screen(rows, cols, true) {
    pty.slave.Reset();
}

void LocalNode::Resize(int rows, int cols) {
    Pump(std::chrono::milliseconds(0));
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // On the master, the kernel sends SIGWINCH to the terminal's foreground process group.
    ioctl(pty.master.get(), TIOCSWINSZ, &size);
    screen.Resize(rows, cols);
}

void LocalNode::Pump(std::chrono::milliseconds time) {
    const std::string got = pty.master.ReadFor(time);
    received += got;
    screen.Feed(got);
}

std::string LocalNode::Screen() {
    Pump(std::chrono::milliseconds(0));
    std::string all;
    for (int row = 1; row <= screen.Rows(); ++row) all += screen.RowText(row) + "\n";
    return all;
}

std::string LocalNode::Row(int row) {
    Pump(std::chrono::milliseconds(0));
    return screen.RowText(row);
}

std::uint8_t LocalNode::AttributeAt(int row, int col) { return screen.PcAttributeAt(row, col); }

const VtScreen& LocalNode::View() {
    Pump(std::chrono::milliseconds(0));
    return screen;
}

bool LocalNode::WaitFor(const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Checked before the clock, so even a deadline of zero gives the condition one look at the
        // screen.
        if (done(Screen())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Pump(std::chrono::milliseconds(20));
    }
}

bool LocalNode::WaitForText(const std::string& text, std::chrono::milliseconds deadline) {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; }, deadline);
}

}  // namespace zel::test
