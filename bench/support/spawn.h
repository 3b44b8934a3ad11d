// Whole processes for the benchmarks: started with posix_spawn (no copy of the benchmark's
// own memory on the way), their descriptors chosen, their CPU time, wake-ups and memory read
// from /proc while they run; and reading a descriptor until what arrived satisfies a test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel::bench {

struct Launch {
    std::vector<std::string> argv;  // argv[0] is the program's path, started directly
    std::vector<std::string> env;   // the whole environment
    std::string cwd;                // empty: the benchmark's own
    int stdinFd = -1;               // -1: /dev/null
    int stdoutFd = -1;              // -1: /dev/null
};

class Process {
public:
    explicit Process(const Launch& launch);
    ~Process();  // kills and reaps a process still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return id; }
    // Waits for the end; the exit status, or -1 when it ended by a signal.
    int Wait();
    // Seconds of processor time (user and system) the process used, once it has ended.
    double CpuSecondsAtEnd() const { return cpuAtEnd; }
    // Nanoseconds the process has run on a processor (/proc/PID/schedstat).
    std::uint64_t CpuNanoseconds() const;
    // A number field of /proc/PID/status: "voluntary_ctxt_switches", "VmRSS" (kB); -1 if none.
    long StatusField(const std::string& field) const;

private:
    pid_t id = -1;
    bool reaped = false;
    double cpuAtEnd = 0;
};

// Reads what arrives on `fd` into `into` until `done` holds for it; false when the descriptor
// ends or `seconds` pass first.
bool ReadUntil(int fd, std::string& into, const std::function<bool(const std::string&)>& done,
               double seconds);
// Whatever arrives on `fd` within `seconds`.
void Drain(int fd, double seconds);
// Writes all of `bytes`.
void WriteAll(int fd, const std::string& bytes);

}  // namespace zel::bench
