// Real processes for end-to-end tests: pseudo-terminals, socket pairs and a child started with
// its standard input, output and error on descriptors the test chooses, in its own session.
// Reading helpers wait with a deadline, so a test never hangs on a silent door.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::test {

// One end of a connection the test holds; closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return fd; }
    void Reset(int next = -1);

    void WriteAll(std::string_view bytes) const;
    // Appends what arrives to `into` until `done` holds or the deadline passes; returns `done`.
    bool ReadUntil(std::string& into, const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    bool ReadUntilContains(std::string& into, std::string_view text,
                           std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    // Whatever arrives within the time given.
    std::string ReadFor(std::chrono::milliseconds time) const;

private:
    int fd = -1;
};

// The bytes as text for a failure message: printable ASCII as it is, every other byte \xNN.
std::string Printable(std::string_view bytes);

// The lines of a file's text, without their LF or CR LF.
std::vector<std::string> TextLines(const std::string& text);

struct PtyPair {
    Fd master;
    Fd slave;
    std::string slaveName;
};
// A pseudo-terminal of 25 rows and 80 columns, its slave in the default cooked mode with echo.
PtyPair OpenPty(int rows = 25, int cols = 80);

struct SocketPair {
    Fd test;  // the test's end (the caller)
    Fd door;  // the end handed to the door
};
SocketPair OpenSocketPair();

struct ChildLaunch {
    std::vector<std::string> argv;
    // NAME=value, added to the test's own environment (in place of its NAME); NAME alone
    // removes it.
    std::vector<std::string> env;
    std::string cwd;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;           // -1: the same as stdout
    int controllingTty = -1;     // a pty slave to make the controlling terminal, or -1
};

class Child {
public:
    explicit Child(const ChildLaunch& launch);
    ~Child();  // kills a child that is still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return processId; }
    // The exit status, or -1 when the child did not end within the deadline (or was killed
    // by a signal: then -(signal number) - 1000).
    int Wait(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    bool Running();
    // CPU time (user + system) the running child has used, in seconds, from /proc.
    double CpuSeconds() const;

private:
    pid_t processId = -1;
    bool reaped = false;
    int status = 0;
};

}  // namespace zel::test
