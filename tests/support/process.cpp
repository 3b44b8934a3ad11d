#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zel::test {

Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far. The source is then set to -1, so that only one object
        // closes the descriptor taken over.
        Reset(other.fd);
        other.fd = -1;
    }
    return *this;
}

void Fd::Reset(int next) {
    if (fd >= 0) close(fd);
    fd = next;
}

void Fd::WriteAll(std::string_view bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A non-blocking descriptor with a full buffer waits here up to 100 ms for room and
            // then tries again, whatever poll answered.
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        if (n <= 0) throw std::runtime_error("write to the door failed");
        done += static_cast<std::size_t>(n);
    }
}

bool Fd::ReadUntil(std::string& into, const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done(into)) {
        // Past the deadline, what is already there is still taken, without waiting.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // left was measured before the poll and rounded down to whole milliseconds, so a poll
            // may run out slightly early. The loop then goes round once more before giving up.
            if (left.count() <= 0) return false;
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // A pseudo-terminal master reports an error, not an end of file, once the last slave is
        // closed, so both count as the end.
        if (n <= 0) return done(into);  // the other side is gone
        into.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool Fd::ReadUntilContains(std::string& into, std::string_view text,
                           std::chrono::milliseconds deadline) const {
    return ReadUntil(
        into, [&](const std::string& got) { return got.find(text) != std::string::npos; }, deadline);
}

std::string Fd::ReadFor(std::chrono::milliseconds time) const {
    std::string got;
    // The condition is never met, so this returns when the time is up or the other side has gone.
    ReadUntil(got, [](const std::string&) { return false; }, time);
    return got;
}

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Printable(std::string_view bytes) {
    std::string out;
    for (unsigned char ch : bytes) {
        if (ch >= 32 && ch < 127) {
            out.push_back(static_cast<char>(ch));
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", ch);
            out += code;
        }
    }
    return out;
}

PtyPair OpenPty(int rows, int cols) {
    PtyPair pair;
    // O_NOCTTY keeps the terminal from becoming the test's own controlling terminal. O_CLOEXEC
    // keeps stray copies out of the programs started, which could hold the line open.
    pair.master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (pair.master.get() < 0 || grantpt(pair.master.get()) != 0 || unlockpt(pair.master.get()) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    pair.slaveName = ptsname(pair.master.get());
    pair.slave.Reset(open(pair.slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (pair.slave.get() < 0) throw std::runtime_error("cannot open the pty slave");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Set before any program is started on the terminal, so its first query of the size already
    // gets this one.
    ioctl(pair.slave.get(), TIOCSWINSZ, &size);
    return pair;
}

SocketPair OpenSocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error("cannot open a socket pair");
    }
    SocketPair pair;
    pair.test.Reset(fds[0]);
    pair.door.Reset(fds[1]);
    return pair;
}

Child::Child(const ChildLaunch& launch) {
    // A setting of the launch replaces the inherited one, and an earlier one of the launch, of
    // the same name: a process reads the first of two, so the test's own ASAN_OPTIONS or TERM
    // would otherwise be ignored. A name without "=" removes it.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& extra : launch.env) {
        const std::string name = extra.substr(0, extra.find('='));
        // The "=" is part of the comparison, so setting TERM does not remove a variable whose name
        // merely begins with TERM.
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (extra.find('=') != std::string::npos) env.push_back(extra);
    }
    // These point into the strings of launch and env, which must not change before execve.
    // Building them before the fork spares the child any allocation, which could hang on a heap
    // lock held by another thread.
    std::vector<char*> argv, envp;
    for (const auto& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    processId = fork();
    if (processId < 0) throw std::runtime_error("fork failed");
    if (processId == 0) {
        // Only a session leader without a controlling terminal can take one, so this has to
        // precede TIOCSCTTY.
        setsid();
        if (launch.controllingTty >= 0) ioctl(launch.controllingTty, TIOCSCTTY, 0);
        const int in = launch.stdinFd, out = launch.stdoutFd;
        const int err = launch.stderrFd >= 0 ? launch.stderrFd : out;
        if (in >= 0) dup2(in, 0);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        // An ignored signal stays ignored across execve, so the test's own setting would otherwise
        // pass to the program.
        signal(SIGPIPE, SIG_DFL);
        if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) _exit(126);
        // No search of PATH is made, and a relative path is resolved after the chdir. On failure
        // the child ends with 127, or 126 for the directory, which Wait returns like any exit
        // code.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

Child::~Child() {
    // Once reaped, the process number may belong to another process, so it must not be signalled
    // again.
    if (!reaped && processId > 0) {
        kill(processId, SIGKILL);
        waitpid(processId, &status, 0);
    }
}

bool Child::Running() {
    if (reaped) return false;
    const pid_t got = waitpid(processId, &status, WNOHANG);
    // Remembered because a status can be collected only once; it stays in status for Wait.
    if (got == processId) reaped = true;
    return !reaped;
}

int Child::Wait(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An exit code comes back as it is and a signal as -1000 minus its number, so SIGKILL (9)
    // gives -1009. A passed deadline gives -1 and leaves the child running.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -1000 - WTERMSIG(status);
    return -1;
}

double Child::CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or a ")", so counting
    // starts after the last one.
    const std::size_t close = content.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(content.substr(close + 2));
    std::string field;
    // Fields after the command: state is 3; utime is 14 and stime 15 (1-based over the line).
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    // Both are in clock ticks: at 100 a second, 150 + 50 ticks make 2.0 seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace zel::test
