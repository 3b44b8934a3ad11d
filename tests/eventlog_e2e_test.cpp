// The sysop's log with the real door: many nodes writing one ZELGARTH.LOG at once without a
// torn or lost line, each visit's start and end under its node and process, --log naming
// another file, and start-up failures that go to the log and never down the caller's line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

// Splits the log at CR LF and returns the lines without it. Text after the last CR LF is not
// returned but fails the test: "A\r\nB" gives one line and leaves start at 3 against a size of 4.
// An empty log gives no lines and passes here, so a caller has to check for missing lines itself.
std::vector<std::string> LogLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(log.substr(start, end - start));
    }
    EXPECT_EQ(start, log.size()) << "the log ends in the middle of a line";
    return lines;
}

// One line of the log: "YYYY-MM-DD HH:MM:SS node N pid P event".
struct LogEntry {
    // Stays false until each part has parsed. The other fields count only when it is true; pid may
    // already be filled in on a line that is then refused.
    bool valid = false;
    int node = 0;
    std::string pid;
    std::string event;
};

// The fixed-width front is checked against a pattern, the rest is cut at its separators. After the
// 25 characters of the pattern, "7 pid 812 visit end" has " pid " at 26, so the node is "7", the
// pid runs from 31 to 33 and the event starts at 35.
LogEntry ParseLogLine(const std::string& line) {
    LogEntry entry;
    const std::string shape = "9999-99-99 99:99:99 node ";  // 9 stands for any digit
    if (line.size() < shape.size()) return entry;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The cast matters because isdigit is undefined for a negative char, which a torn or
        // foreign byte could be.
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == '9' ? !digit : line[i] != shape[i]) return entry;
    }
    std::size_t at = shape.size();
    const std::size_t nodeEnd = line.find(" pid ", at);
    // nodeEnd == at means that nothing stands between "node " and " pid ", an empty number.
    if (nodeEnd == std::string::npos || nodeEnd == at) return entry;
    const std::string node = line.substr(at, nodeEnd - at);
    if (node.find_first_not_of("0123456789") != std::string::npos) return entry;
    at = nodeEnd + 5;
    const std::size_t pidEnd = line.find(' ', at);
    if (pidEnd == std::string::npos || pidEnd == at) return entry;
    entry.pid = line.substr(at, pidEnd - at);
    if (entry.pid.find_first_not_of("0123456789") != std::string::npos) return entry;
    // Converted only after the checks for an empty or non-digit number, since stoi would throw on
    // such text instead of reporting an invalid line.
    entry.node = std::stoi(node);
    entry.event = line.substr(pidEnd + 1);
    entry.valid = true;
    return entry;
}

TEST(EventLogDoor, ManyNodesShareOneLogWithoutATornLine) {
    ScratchDir dir;
    CopyDemo(dir);
    constexpr int kNodes = 12;
    std::vector<std::unique_ptr<DoorRun>> doors;
    for (int node = 1; node <= kNodes; ++node) {
        DoorRunOptions options;
        options.colour = false;
        options.arguments = {"--node", std::to_string(node)};
        // A drop file of its own, as each node of a BBS has: one written while another node
        // reads it would be half there.
        const std::string nodeDir = "node" + std::to_string(node);
        std::filesystem::create_directory(dir.path() / nodeDir);
        options.dropFileName = nodeDir + "/DOOR.SYS";
        options.dropFile = DoorSysFile(false);
        doors.push_back(std::make_unique<DoorRun>(dir, options));
    }
    // Each door must reach its prompt before one is answered, so the twelve visits are open
    // together and their end lines are written close to each other.
    for (auto& door : doors) {
        ASSERT_TRUE(door->CallerReceives("to return to BBS.")) << Printable(door->CallerBytes()) << dir.Read("ZELGARTH.LOG");
    }
    for (auto& door : doors) door->CallerTypes("N");
    for (auto& door : doors) EXPECT_EQ(door->ExitStatus(), 0);

    std::map<int, std::vector<std::string>> byNode;
    std::map<int, std::string> pidOf;
    for (const std::string& entry : LogLines(dir.Read("ZELGARTH.LOG"))) {
        const LogEntry parsed = ParseLogLine(entry);
        ASSERT_TRUE(parsed.valid) << entry;
        // The caller's name, the line speed and the minutes are left open; the fixed words around
        // them must be there.
        const bool start = parsed.event.starts_with("visit start: caller ") &&
                           parsed.event.find(", DOOR.SYS, line ") != std::string::npos &&
                           parsed.event.ends_with(" minutes");
        ASSERT_TRUE(start || parsed.event == "visit end: the caller's choice") << entry;
        // Eleven characters are enough to tell the two events apart: "visit start" fits exactly,
        // while the end line is cut to "visit end: " with its trailing space, as expected below.
        byNode[parsed.node].push_back(parsed.event.substr(0, 11));
        // The first line of a node sets its process; a later line under the same node must carry
        // the same one.
        if (pidOf.count(parsed.node)) {
            EXPECT_EQ(pidOf[parsed.node], parsed.pid) << entry;
        }
        pidOf[parsed.node] = parsed.pid;
    }
    ASSERT_EQ(byNode.size(), static_cast<std::size_t>(kNodes));
    for (const auto& [node, events] : byNode) {
        // Comparing whole vectors checks order and number at once, so a lost, doubled or swapped
        // line fails.
        EXPECT_EQ(events, (std::vector<std::string>{"visit start", "visit end: "})) << "node " << node;
    }
}

// The door started by a BBS with the caller on its standard input and output and nothing else.
struct HeadlessStart {
    // `runAs`: words before the door's name (setpriv and its options, for another user).
    HeadlessStart(const ScratchDir& dir, std::vector<std::string> arguments,
                  std::vector<std::string> runAs = {})
        : line(OpenSocketPair()) {
        ChildLaunch launch;
        launch.argv = runAs;
        launch.argv.push_back(ZEL_DOOR_BINARY);
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.env = {"ZELGARTH_LOCAL", "ZELGARTH_COM1"};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = line.door.get();
        door = std::make_unique<Child>(launch);
        line.door.Reset();
    }
    SocketPair line;
    std::unique_ptr<Child> door;
};

TEST(EventLogDoor, StartUpFailuresGoToTheLogAndNeverDownTheCallersLine) {
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string logged;  // after the door's directory
        const char* logName;
    };
    const Row rows[] = {
        {"a drop file that is not there", {"node7/door.sys"}, 0,
         " for drop file \"node7/door.sys\" (DIR/node7/door.sys): ERROR: NODE7/DOOR.SYS not found", "ZELGARTH.LOG"},
        {"a drop file too short", {"short/door.sys"}, 1,
         " for drop file \"short/door.sys\" (DIR/short/door.sys): Drop file SHORT/DOOR.SYS (DOOR.SYS kind): line 3 missing",
         "ZELGARTH.LOG"},
        {"an option the door does not know", {"--no-such-option", "door.sys"}, 2,
         " for drop file \"door.sys\" (DIR/door.sys): unknown option --no-such-option", "ZELGARTH.LOG"},
        {"the log named on the command line", {"--log", "logs/door.log", "gone.sys"}, 0,
         " for drop file \"gone.sys\" (DIR/gone.sys)", "logs/door.log"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        CopyDemo(dir);
        std::filesystem::create_directory(dir.path() / "short");
        dir.Write("short/DOOR.SYS", "COM1:\r\n38400\r\n");
        std::filesystem::create_directory(dir.path() / "logs");
        HeadlessStart start(dir, row.arguments);
        EXPECT_EQ(start.door->Wait(), row.status);
        EXPECT_EQ(Printable(start.line.test.ReadFor(200ms)), "") << "the caller's line";
        const std::string log = dir.Read(row.logName);
        // The line names the door's directory and the file, absolute.
        std::string logged = "start-up failed in " + dir.path().string() + row.logged;
        for (std::size_t at; (at = logged.find("DIR/")) != std::string::npos;) {
            logged.replace(at, 3, dir.path().string());
        }
        EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n" << log;
    }
}

// The node the drop file names, for the log and the node's socket, and the minutes the visit
// really has: --node wins, and a WWIV DOOR32.SYS gives seconds.
TEST(EventLogDoor, TheDropFilesNodeAndTheVisitsMinutes) {
    std::string dorInfo;
    for (const char* line : {"TEST BBS", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN",
                             "CALLER", "SOMEWHERE", "1", "10", "45"}) {
        dorInfo += std::string(line) + "\r\n";
    }
    std::string doorSys7 = DoorSysFile(true, 45);
    doorSys7.replace(doorSys7.find("\r\n8\r\n1\r\n"), 8, "\r\n8\r\n7\r\n");
    std::string wwiv;
    for (const char* line : {"0", "0", "38400", "WWIV 5.9.0", "1", "JOHN CALLER", "JOHN", "10",
                             "480", "1", "2"}) {
        wwiv += std::string(line) + "\r\n";
    }
    struct Row {
        const char* name;
        std::string dropFileName, dropFile;
        std::vector<std::string> arguments;
        int node;
        std::string minutes;
    };
    const Row rows[] = {
        {"DOOR.SYS line 4", "DOOR.SYS", doorSys7, {}, 7, "45 minutes"},
        {"--node wins", "DOOR.SYS", doorSys7, {"--node", "9"}, 9, "45 minutes"},
        {"DORINFO3.DEF", "DORINFO3.DEF", dorInfo, {}, 3, "45 minutes"},
        {"WWIV's DOOR32.SYS: 480 seconds", "DOOR32.SYS", wwiv, {}, 2, "8 minutes"},
        {"more minutes than the limit: the demo's 60", "DOOR.SYS", DoorSysFile(true, 180), {}, 1, "60 minutes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        CopyDemo(dir);
        DoorRunOptions options;
        options.dropFileName = row.dropFileName;
        options.dropFile = row.dropFile;
        options.arguments = row.arguments;
        DoorRun door(dir, options);
        ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
        const std::string socket = "nodes/node" + std::to_string(row.node) + ".sock";
        EXPECT_TRUE(std::filesystem::exists(dir.path() / socket)) << socket;
        door.CallerTypes("N");
        EXPECT_EQ(door.ExitStatus(), 0);
        const std::vector<std::string> lines = LogLines(dir.Read("ZELGARTH.LOG"));
        ASSERT_FALSE(lines.empty());
        const LogEntry start = ParseLogLine(lines.front());
        EXPECT_EQ(start.node, row.node) << lines.front();
        EXPECT_TRUE(start.event.starts_with("visit start: ")) << lines.front();
        EXPECT_TRUE(start.event.ends_with(", " + row.minutes)) << lines.front();
    }
}

// With no sysop's screen and no monitor, a missing configuration gives the caller back at once:
// the four seconds' pause is for a sysop who reads the status row.
TEST(EventLogDoor, AHeadlessDoorWithoutItsConfigurationEndsWithoutThePause) {
    ScratchDir dir;
    CopyDemo(dir);
    std::filesystem::remove(dir.path() / "Zelgarth.cfg");
    dir.Write("DOOR.SYS", DoorSysFile(true));
    const auto begin = std::chrono::steady_clock::now();
    HeadlessStart start(dir, {"door.sys"});
    // The caller takes what comes, to the line's end.
    std::string received;
    start.line.test.ReadUntil(received, [](const std::string&) { return false; }, 3900ms);
    EXPECT_EQ(start.door->Wait(), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    // The pause is 72 ticks, about 3.96 seconds: a door that ended sooner did not pause.
    EXPECT_LT(took, 3900ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    const std::string log = dir.Read("ZELGARTH.LOG");
    // The line names the file where the door looked for it, and what the door wants.
    EXPECT_NE(log.find("error 53 (open " + dir.path().string() + "/Zelgarth.cfg: File not found"), std::string::npos)
        << log;
    EXPECT_NE(log.find("; the door starts in its own directory, where zelinstl wrote Zelgarth.cfg), the visit ends"),
              std::string::npos)
        << log;
}

// A start-up failure is printed on standard error when that is a terminal the caller is not on:
// a terminal of its own, or the sysop's shell that ran the door by hand. On the caller's own
// terminal nothing is said.
TEST(EventLogDoor, StartUpFailuresReachATerminalThatIsNotTheCallersLine) {
    enum class Error { OwnTerminal, CallersTerminal, ShellJob };
    struct Row {
        const char* name;
        Error error;
        std::vector<std::string> arguments;
        std::string shown;  // empty: nothing at all
    };
    const Row rows[] = {
        {"a wrong option, standard error on a terminal of its own", Error::OwnTerminal,
         {"--no-such-option", "door.sys"}, "zelgarth: start-up failed in DIR for drop file \"door.sys\""},
        {"a mistyped drop file, standard error on a terminal of its own", Error::OwnTerminal,
         {"dor.sys"}, "ERROR: DOR.SYS not found or BBS type not recognized"},
        {"no configuration file", Error::OwnTerminal, {"door.sys"},
         "zelgarth: open DIR/Zelgarth.cfg: File not found"},
        {"a wrong option on the caller's own terminal", Error::CallersTerminal,
         {"--no-such-option", "door.sys"}, ""},
        {"a mistyped drop file on the caller's own terminal", Error::CallersTerminal, {"dor.sys"}, ""},
        {"a wrong option typed at a shell", Error::ShellJob, {"--no-such-option", "door.sys"},
         "zelgarth: start-up failed in DIR for drop file \"door.sys\""},
        {"a mistyped drop file typed at a shell", Error::ShellJob, {"dor.sys"},
         "ERROR: DOR.SYS not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        CopyDemo(dir);
        std::filesystem::remove(dir.path() / "Zelgarth.cfg");
        dir.Write("DOOR.SYS", DoorSysFile(true));
        PtyPair terminal = OpenPty();
        SocketPair line = OpenSocketPair();
        ChildLaunch launch;
        launch.env = {"ZELGARTH_LOCAL", "ZELGARTH_COM1", "TERM=xterm"};
        launch.cwd = dir.path().string();
        std::vector<std::string> door = {ZEL_DOOR_BINARY};
        door.insert(door.end(), row.arguments.begin(), row.arguments.end());
        switch (row.error) {
            case Error::OwnTerminal:
                launch.argv = door;
                launch.stdinFd = launch.stdoutFd = line.door.get();
                launch.stderrFd = terminal.slave.get();
                break;
            case Error::CallersTerminal:
                launch.argv = door;
                launch.stdinFd = launch.stdoutFd = launch.stderrFd = launch.controllingTty = terminal.slave.get();
                break;
            case Error::ShellJob: {
                // A shell with job control runs the door as a job of its own, as at a prompt.
                std::string command;
                for (const std::string& word : door) command += "'" + word + "' ";
                launch.argv = {"/bin/bash", "--norc", "-m", "-c", command + "; echo SHELL-DONE"};
                launch.stdinFd = launch.stdoutFd = launch.stderrFd = launch.controllingTty = terminal.slave.get();
                break;
            }
        }
        Child child(launch);
        line.door.Reset();
        terminal.slave.Reset();
        // The caller takes what the door sends, to the line's end (at once where it is not used).
        std::string callerGot;
        line.test.ReadUntil(callerGot, [](const std::string&) { return false; }, 10s);
        std::string seen;
        std::string shown = row.shown;
        for (std::size_t at; (at = shown.find("DIR")) != std::string::npos;) shown.replace(at, 3, dir.path().string());
        if (!shown.empty()) {
            EXPECT_TRUE(terminal.master.ReadUntilContains(seen, shown, 10s)) << Printable(seen);
        }
        EXPECT_GE(child.Wait(), 0);
        seen += terminal.master.ReadFor(100ms);
        if (row.error == Error::ShellJob) {
            EXPECT_NE(seen.find("SHELL-DONE"), std::string::npos) << Printable(seen);
        } else if (shown.empty()) {
            EXPECT_EQ(Printable(seen), "");
        }
    }
}

// A system log of the test's own, for a door started by root (as root, or as another user through
// setpriv after the launcher's words) in a mount namespace of its own where /dev is a directory of
// the test's: the real null, zero, tty, ptmx, urandom and pts bound onto it, and at /dev/log a
// datagram socket the test reads, so that what the door sends to the system log comes to the
// test exactly as sent. The machine's own /dev is never touched: every mount is the namespace's,
// which ends with the door, since unshare and the shell both exec into it.
class PrivateSystemLog {
public:
    // Root, with unshare able to make a mount namespace here (a container may refuse it).
    static bool Possible() {
        static const bool possible = [] {
            if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0 || access("/bin/mount", X_OK) != 0) {
                return false;
            }
            ChildLaunch probe;
            probe.argv = {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/true"};
            const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
            probe.stdinFd = probe.stdoutFd = devNull;
            const bool made = Child(probe).Wait() == 0;
            close(devNull);
            return made;
        }();
        return possible;
    }

    PrivateSystemLog() {
        const std::filesystem::path dev = scratch.path() / "dev";
        std::filesystem::create_directory(dev);
        // Empty files and directories for the real ones to be bound onto.
        for (const char* node : {"null", "zero", "tty", "ptmx", "urandom"}) {
            scratch.Write(std::string("dev/") + node, "");
        }
        std::filesystem::create_directory(dev / "pts");
        std::filesystem::create_symlink("/proc/self/fd", dev / "fd");
        socket.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dev / "log").string();
        EXPECT_LT(path.size(), sizeof address.sun_path) << path;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        // Anyone may send to it, as to the real one: the door may run as another user.
        EXPECT_EQ(chmod(path.c_str(), 0666), 0);
    }

    // Words before the door's name (and before setpriv's, where that is used).
    std::vector<std::string> Launcher() const {
        static const char* const mounts =
            "set -e; dev=$1; shift\n"
            "for node in null zero tty ptmx urandom pts; do /bin/mount --bind \"/dev/$node\" \"$dev/$node\"; done\n"
            "/bin/mount --bind \"$dev\" /dev\n"
            "exec \"$@\"\n";
        return {"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", mounts, "sh",
                (scratch.path() / "dev").string()};
    }

    // The messages sent so far, each as it came: "<priority>stamp ident[pid]: text".
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        char buffer[65536];
        for (ssize_t n; (n = recv(socket.get(), buffer, sizeof buffer, 0)) >= 0;) messages.emplace_back(buffer, n);
        return messages;
    }

private:
    ScratchDir scratch;
    Fd socket;
};

// A shared directory (sticky, open to all) with a file only root may write, and a link to it
// that another user (nobody) planted at the log's name; root's door is then started with --log
// naming the link and a drop file that is not there, so that it logs a start-up failure.
// `launcher`: words before the door's name.
struct PlantedLogLink {
    explicit PlantedLogLink(const std::vector<std::string>& launcher = {}) {
        CopyDemo(dir);
        EXPECT_EQ(chmod(shared.path().c_str(), 01777), 0);
        shared.Write("root-only", "root's own\n");
        EXPECT_EQ(chmod((shared.path() / "root-only").c_str(), 0600), 0);
        ChildLaunch plant;
        plant.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/ln", "-s",
                      (shared.path() / "root-only").string(), link};
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        plant.stdinFd = plant.stdoutFd = devNull;
        EXPECT_EQ(Child(plant).Wait(), 0);
        close(devNull);
        HeadlessStart start(dir, {"--log", link, marker}, launcher);
        pid = start.door->pid();
        status = start.door->Wait();
    }
    ScratchDir dir, shared;
    const std::string link = (shared.path() / "door.log").string();
    const std::string marker = "marker-" + std::to_string(getpid()) + ".sys";
    pid_t pid = -1;
    int status = -1;
};

TEST(EventLogDoor, ALinkPlantedAtTheLogsNameIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant the link as another user (nobody)";
    PlantedLogLink planted;
    struct stat link {};
    ASSERT_EQ(lstat(planted.link.c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode)) << "the link is left as it was";
    EXPECT_EQ(link.st_uid, 65534u) << "the link is the stranger's";
    EXPECT_EQ(planted.status, 0);
    EXPECT_EQ(planted.shared.Read("root-only"), "root's own\n") << "nothing appended through the link";
}

// The lines of the system log (journald's) that name `marker`, once one holds `text`; empty
// after a few seconds without.
std::string SystemLogWith(const std::string& marker, const std::string& text) {
    std::string journal;
    const std::string command = "journalctl --no-pager -q -t zelgarth -g '" + marker + "' 2>/dev/null";
    for (int attempt = 0; attempt < 50 && journal.find(text) == std::string::npos; ++attempt) {
        std::this_thread::sleep_for(100ms);
        journal.clear();
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) journal.append(buffer, n);
            pclose(pipe);
        }
    }
    return journal;
}

bool SystemLogReadable() { return access("/dev/log", W_OK) == 0 && access("/usr/bin/journalctl", X_OK) == 0; }

// A door directory the door's user may not write (root's, the door run as nobody), and the door
// started there with a drop file that is not there, so that it logs a start-up failure.
// `launcher`: words before setpriv's.
struct UnwritableDoorDirectory {
    explicit UnwritableDoorDirectory(std::vector<std::string> launcher = {}) {
        CopyDemo(dir);
        EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
        before = dir.Names();
        for (const char* word : {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) {
            launcher.push_back(word);
        }
        HeadlessStart start(dir, {marker}, launcher);
        pid = start.door->pid();
        status = start.door->Wait();
    }
    ScratchDir dir;
    std::vector<std::string> before;
    const std::string marker = "unwritable-" + std::to_string(getpid()) + ".sys";
    pid_t pid = -1;
    int status = -1;
};

TEST(EventLogDoor, ADoorDirectoryTheDoorCannotWriteIsLeftAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as another user (nobody)";
    UnwritableDoorDirectory run;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.dir.Names(), run.before) << "no log made, nothing else either";
}

// What a door sent to the system log in place of its log: one message, LOG_USER at LOG_ERR
// (priority 11), tagged with the program's name and the door's pid, whose text is the line.
void ExpectTheSystemLogHolds(const std::vector<std::string>& messages, pid_t pid, const std::string& line) {
    ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
    const std::string& message = messages.front();
    const std::string tag = " zelgarth[" + std::to_string(pid) + "]: ";
    const std::size_t at = message.find(tag);
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_TRUE(message.starts_with("<11>")) << message;
    EXPECT_GT(at, 4u) << "a time stamp before the tag: " << message;
    EXPECT_EQ(message.substr(at + tag.size()), line);
}

// A line the log did not take (its directory is not the door's to write, or a link stands at
// its name) is in the system log, with why: read from the door's own /dev/log where a mount
// namespace can give it one, else back from journald.
TEST(EventLogDoor, ALineTheLogDidNotTakeIsInTheSystemLog) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the door or plant the link as another user (nobody)";
    const bool ownSystemLog = PrivateSystemLog::Possible();
    if (!ownSystemLog && !SystemLogReadable()) {
        GTEST_SKIP() << "no system log to read back here: unshare cannot make a mount namespace, and there is "
                        "no /dev/log with journalctl";
    }
    // The door's run, given the words before it: its pid, the marker its drop file is named by,
    // and the line it gives the system log.
    struct Sent {
        pid_t pid;
        int status;
        std::string marker, line;
    };
    struct Row {
        const char* name;
        std::function<Sent(const std::vector<std::string>& launcher)> run;
    };
    // The start-up failure for a drop file that is not there, with why the log did not take it.
    const auto failure = [](const std::filesystem::path& dir, const std::string& marker, const std::string& why) {
        std::string upper = marker;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return "node 0: start-up failed in " + dir.string() + " for drop file \"" + marker + "\" (" +
               (dir / marker).string() + "): ERROR: " + upper +
               " not found or BBS type not recognized (not in the log " + why + ")";
    };
    const Row rows[] = {
        {"a door directory the door cannot write",
         [&failure](const std::vector<std::string>& launcher) {
             UnwritableDoorDirectory run(launcher);
             return Sent{run.pid, run.status, run.marker,
                         failure(run.dir.path(), run.marker,
                                 (run.dir.path() / "ZELGARTH.LOG").string() + ": Permission denied")};
         }},
        {"a link planted at the log's name",
         [&failure](const std::vector<std::string>& launcher) {
             PlantedLogLink planted(launcher);
             return Sent{planted.pid, planted.status, planted.marker,
                         failure(planted.dir.path(), planted.marker,
                                 planted.link + ": it is a symbolic link, which the log never follows")};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (ownSystemLog) {
            PrivateSystemLog systemLog;
            const Sent sent = row.run(systemLog.Launcher());
            EXPECT_EQ(sent.status, 0);
            ExpectTheSystemLogHolds(systemLog.Messages(), sent.pid, sent.line);
        } else {
            const Sent sent = row.run({});
            EXPECT_EQ(sent.status, 0);
            const std::string journal = SystemLogWith(sent.marker, sent.line);
            EXPECT_NE(journal.find("zelgarth[" + std::to_string(sent.pid) + "]: " + sent.line), std::string::npos)
                << sent.line << "\n" << journal;
        }
    }
}

}  // namespace
}  // namespace zel::test
