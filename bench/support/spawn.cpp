/*
 * Starts a child process on given descriptors, talks to it with deadlines and accounts for its
 * processor time. The constructor spawns the child; CpuNanoseconds and StatusField read /proc
 * while it exists, and Wait collects its exit code and final usage. The free functions work on the
 * caller's end of the line and know nothing of the process.
 */
#include "bench/support/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/support/sidebyside.h"

namespace zel::bench {

Process::Process(const Launch& launch) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto place = [&](int fd, int target, int flags) {
        if (fd >= 0) {
            // dup2 leaves the target without close-on-exec, so even a descriptor opened with that
            // flag reaches the program.
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", flags, 0);
        }
    };
    place(launch.stdinFd, 0, O_RDONLY);
    place(launch.stdoutFd, 1, O_WRONLY);
    place(-1, 2, O_WRONLY);
    if (!launch.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.cwd.c_str());
    std::vector<char*> argv, env;
    // These pointers borrow the strings in launch, which outlive the posix_spawn call.
    for (const auto& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (const auto& var : launch.env) env.push_back(const_cast<char*>(var.c_str()));
    env.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int failed = posix_spawn(&id, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + launch.argv[0]);
}

Process::~Process() {
    // Once reaped, the id may belong to another process and must not be signalled.
    if (reaped) return;
    kill(id, SIGKILL);
    Wait();
}

int Process::Wait() {
    int status = 0;
    rusage usage{};
    // Repeats when a signal interrupts the wait. A child can be collected only once, hence the
    // reaped flag.
    while (wait4(id, &status, 0, &usage) < 0) {
    }
    reaped = true;
    cpuAtEnd = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint64_t Process::CpuNanoseconds() const {
    std::ifstream stat("/proc/" + std::to_string(id) + "/schedstat");
    std::uint64_t onCpu = 0;
    stat >> onCpu;
    return onCpu;
}

long Process::StatusField(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(id) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The colon demands the whole field name; stol then skips the blanks and stops before a
        // unit, so "VmRSS:  1234 kB" gives 1234.
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

bool ReadUntil(int fd, std::string& into, const std::function<bool(const std::string&)>& done,
               double seconds) {
    const double deadline = Now() + seconds;
    char chunk[65536];
    // Tested before the first read, so text already in `into` can satisfy it without waiting.
    while (!done(into)) {
        const double left = deadline - Now();
        if (left <= 0) return false;
        pollfd poller{fd, POLLIN, 0};
        // The added millisecond keeps a remainder such as 0.0004 s from becoming a zero timeout
        // and a busy loop.
        if (poll(&poller, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        const ssize_t got = read(fd, chunk, sizeof chunk);
        // End of file or a read error: no more will come, so the text so far decides.
        if (got <= 0) return done(into);
        into.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

void Drain(int fd, double seconds) {
    const double deadline = Now() + seconds;
    char chunk[65536];
    // The deadline is fixed at entry, so steady output does not extend it.
    for (double left; (left = deadline - Now()) > 0;) {
        pollfd poller{fd, POLLIN, 0};
        if (poll(&poller, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        if (read(fd, chunk, sizeof chunk) <= 0) return;
    }
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // write may accept only part of the bytes; the loop goes on from there.
        const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) throw std::runtime_error("write failed");
        at += static_cast<std::size_t>(put);
    }
}

}  // namespace zel::bench
