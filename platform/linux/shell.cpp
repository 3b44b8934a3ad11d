#include "platform/linux/shell.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/endrequests.h"

namespace zel {

namespace {

// Why the interpreter did not start: the errno of fork or exec, 0 when it ran.
struct Started {
    pid_t pid = -1;
    int error = 0;
};

// Every descriptor above 2 is closed at the exec (the exec-failure report among them, which so
// closes by itself when the exec succeeds).
void CloseAllButStandard() {
    if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    // Kernels before 5.11: mark each one.
    const long most = sysconf(_SC_OPEN_MAX);
    const int last = most > 0 && most < 65536 ? static_cast<int>(most) : 65536;
    for (int fd = 3; fd < last; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Runs `path` with the terminal as its standard input, output and error. The child reports a
// failed exec through a pipe that closes by itself when the exec succeeds.
Started Spawn(const std::string& path, int inFd, int outFd) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const std::string name = path.substr(path.find_last_of('/') + 1);
    char* const argv[] = {const_cast<char*>(name.c_str()), nullptr};

    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return {-1, error};
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        // A group of its own, in the terminal's foreground: the sysop's Ctrl+C reaches the
        // interpreter and its children, and an end of the visit can hang up all of them.
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(inFd, getpid());
        dup2(inFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        // The sysop's terminal and nothing else: not the caller's line, a host's socket, the
        // door's files or anything a host left open.
        CloseAllButStandard();
        // The door ignores these; the interpreter must not inherit that.
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTTOU, SIGTSTP, SIGTTIN}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (path.find('/') != std::string::npos) {
            execv(path.c_str(), argv);
        } else {
            execvp(path.c_str(), argv);
        }
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    setpgid(pid, pid);  // also here, so that the group exists before the parent signals it
    close(report[1]);
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n != static_cast<ssize_t>(sizeof error)) error = 0;
    return {pid, error};
}

constexpr auto kHangUpGrace = std::chrono::seconds(3);

// Waits for the interpreter to end. An end request meanwhile (the BBS's SIGTERM or SIGHUP)
// hangs up the interpreter's group, as a modem's hang-up would, and kills it if it is still
// there after the grace. The requests are blocked but while the wait sleeps, so none can come
// between the look at the flag and the sleep.
void WaitFor(pid_t pid, EndRequests& endRequests) {
    const sigset_t requests = SignalEndRequests::Requests();
    sigset_t sleeping;
    sigprocmask(SIG_BLOCK, &requests, &sleeping);
    const int processFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

    bool hungUp = false, killed = false;
    std::chrono::steady_clock::time_point killAt{};
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) break;
        const auto now = std::chrono::steady_clock::now();
        if (!hungUp && endRequests.EndRequested()) {
            kill(-pid, SIGHUP);
            kill(-pid, SIGCONT);  // a stopped job must run to take its hang-up
            hungUp = true;
            killAt = now + kHangUpGrace;
        }
        if (hungUp && !killed && now >= killAt) {
            kill(-pid, SIGKILL);
            killed = true;
        }
        // Without a process descriptor (kernels before 5.3) the wait looks again every 100 ms.
        auto wait = std::chrono::nanoseconds(processFd >= 0 ? -1 : 100000000);
        if (hungUp && !killed) {
            const auto left = killAt - now;
            if (wait.count() < 0 || left < wait) wait = left;
        }
        const timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                               static_cast<long>(wait.count() % 1000000000)};
        pollfd handle{processFd, POLLIN, 0};
        ppoll(&handle, processFd >= 0 ? 1 : 0, wait.count() < 0 ? nullptr : &timeout, &sleeping);
    }
    if (processFd >= 0) close(processFd);
    sigprocmask(SIG_SETMASK, &sleeping, nullptr);
}

// An interpreter with job control makes itself the terminal's foreground group and should hand
// it back when it ends; if it did not, the door takes it back so that it can use the terminal.
void TakeForeground(int fd) {
    const pid_t group = getpgrp();
    const pid_t foreground = tcgetpgrp(fd);
    if (foreground < 0 || foreground == group) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old {};
    sigaction(SIGTTOU, &ignore, &old);
    tcsetpgrp(fd, group);
    sigaction(SIGTTOU, &old, nullptr);
}

int CodeOf(int error) {
    return error == ENOENT || error == ENOTDIR ? ErrorCode::fileNotFound
                                               : ErrorCode::pathFileAccessError;
}

}  // namespace

std::string CommandInterpreterPath() {
    const char* shell = std::getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

void TerminalShell::RunInteractive() {
    const std::string path = CommandInterpreterPath();
    if (!terminal.Active()) {
        throw FileError(ErrorCode::deviceUnavailable, path, "The sysop's terminal is closed");
    }
    // The sysop sees the door's banner and the cursor where the door placed it.
    console.Paint(true);
    terminal.Suspend();
    const Started started = Spawn(path, terminal.InputFd(), terminal.OutputFd());
    if (started.pid > 0) WaitFor(started.pid, endRequests);
    TakeForeground(terminal.InputFd());
    terminal.Resume();
    if (started.error == 0) {
        if (auto cursor = terminal.QueryCursor()) screen.SetCursor(cursor->first - 1, cursor->second - 1);
    }
    console.Invalidate();
    console.Paint(true);
    if (started.error != 0) {
        throw FileError(CodeOf(started.error), path,
                        "Cannot start " + path + ": " + std::strerror(started.error));
    }
}

void NoShell::RunInteractive() {
    throw FileError(ErrorCode::deviceUnavailable, CommandInterpreterPath(),
                    "There is no sysop terminal to run the command interpreter on");
}

}  // namespace zel
