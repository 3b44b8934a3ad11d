#include "platform/linux/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// Why the interpreter did not start: the errno of fork or exec, 0 when it ran.
struct Started {
    pid_t pid = -1;
    int error = 0;
};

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
        dup2(inFd, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(outFd, STDERR_FILENO);
        // The door ignores these; the interpreter must not inherit that.
        for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTTOU, SIGTSTP, SIGTTIN}) signal(sig, SIG_DFL);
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

void WaitFor(pid_t pid) {
    // The sysop's Ctrl+C and Ctrl+\ belong to the interpreter while it runs.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInt {}, oldQuit {};
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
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
    if (started.pid > 0) WaitFor(started.pid);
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
