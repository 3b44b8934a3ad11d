// The sysop's log with the real door: many nodes writing one ZELGARTH.LOG at once without a
// torn or lost line, each visit's start and end under its node and process, --log naming
// another file, and start-up failures that go to the log and never down the caller's line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
    bool valid = false;
    int node = 0;
    std::string pid;
    std::string event;
};

LogEntry ParseLogLine(const std::string& line) {
    LogEntry entry;
    const std::string shape = "9999-99-99 99:99:99 node ";  // 9 stands for any digit
    if (line.size() < shape.size()) return entry;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(line[i])) != 0;
        if (shape[i] == '9' ? !digit : line[i] != shape[i]) return entry;
    }
    std::size_t at = shape.size();
    const std::size_t nodeEnd = line.find(" pid ", at);
    if (nodeEnd == std::string::npos || nodeEnd == at) return entry;
    const std::string node = line.substr(at, nodeEnd - at);
    if (node.find_first_not_of("0123456789") != std::string::npos) return entry;
    at = nodeEnd + 5;
    const std::size_t pidEnd = line.find(' ', at);
    if (pidEnd == std::string::npos || pidEnd == at) return entry;
    entry.pid = line.substr(at, pidEnd - at);
    if (entry.pid.find_first_not_of("0123456789") != std::string::npos) return entry;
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
        const bool start = parsed.event.starts_with("visit start: caller ") &&
                           parsed.event.find(", DOOR.SYS, line ") != std::string::npos &&
                           parsed.event.ends_with(" minutes");
        ASSERT_TRUE(start || parsed.event == "visit end: the caller's choice") << entry;
        byNode[parsed.node].push_back(parsed.event.substr(0, 11));
        if (pidOf.count(parsed.node)) {
            EXPECT_EQ(pidOf[parsed.node], parsed.pid) << entry;
        }
        pidOf[parsed.node] = parsed.pid;
    }
    ASSERT_EQ(byNode.size(), static_cast<std::size_t>(kNodes));
    for (const auto& [node, events] : byNode) {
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

// A shared directory (sticky, open to all) with a file only root may write, and a link to it
// that another user (nobody) planted at the log's name; root's door is then started with --log
// naming the link and a drop file that is not there, so that it logs a start-up failure.
struct PlantedLogLink {
    PlantedLogLink() {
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
        HeadlessStart start(dir, {"--log", link, marker});
        status = start.door->Wait();
    }
    ScratchDir dir, shared;
    const std::string link = (shared.path() / "door.log").string();
    const std::string marker = "marker-" + std::to_string(getpid()) + ".sys";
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
struct UnwritableDoorDirectory {
    UnwritableDoorDirectory() {
        CopyDemo(dir);
        EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
        before = dir.Names();
        HeadlessStart start(dir, {marker}, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        status = start.door->Wait();
    }
    ScratchDir dir;
    std::vector<std::string> before;
    const std::string marker = "unwritable-" + std::to_string(getpid()) + ".sys";
    int status = -1;
};

TEST(EventLogDoor, ADoorDirectoryTheDoorCannotWriteIsLeftAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as another user (nobody)";
    UnwritableDoorDirectory run;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.dir.Names(), run.before) << "no log made, nothing else either";
}

// Where a system log is there to read back (journald), the line the log could not take is in it.
TEST(EventLogDoor, ADoorDirectoryTheDoorCannotWriteLeavesItsLinesInTheSystemLog) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as another user (nobody)";
    if (!SystemLogReadable()) GTEST_SKIP() << "no system log to read back here (/dev/log and journalctl)";
    UnwritableDoorDirectory run;
    const std::string journal = SystemLogWith(run.marker, "(not in the log ");
    EXPECT_NE(journal.find("start-up failed in " + run.dir.path().string()), std::string::npos) << journal;
    EXPECT_NE(journal.find("(not in the log " + run.dir.path().string() + "/ZELGARTH.LOG: Permission denied)"),
              std::string::npos)
        << journal;
}

// Where a system log is there to read back (journald), the refused line is found in it.
TEST(EventLogDoor, TheRefusedLineIsInTheSystemLog) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant the link as another user (nobody)";
    if (!SystemLogReadable()) GTEST_SKIP() << "no system log to read back here (/dev/log and journalctl)";
    PlantedLogLink planted;
    const std::string journal = SystemLogWith(planted.marker, "symbolic link");
    EXPECT_NE(journal.find("(not in the log " + planted.link + ": it is a symbolic link, which the log never follows)"),
              std::string::npos)
        << journal;
}

}  // namespace
}  // namespace zel::test
