// The sysop's log with the real door: many nodes writing one ZELGARTH.LOG at once without a
// torn or lost line, each visit's start and end under its node and process, --log naming
// another file, and start-up failures that go to the log and never down the caller's line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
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
    HeadlessStart(const ScratchDir& dir, std::vector<std::string> arguments) : line(OpenSocketPair()) {
        ChildLaunch launch;
        launch.argv = {ZEL_DOOR_BINARY};
        launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
        launch.env = {"ZELGARTH_LOCAL", "ZELGARTH_COM1"};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = line.door.get();
        door = std::make_unique<Child>(launch);
        // The parent gives up its copy of the door's end once the child has it, so the test's end
        // can see the line close when the door exits.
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
        // Looked for anywhere in the log, so a row may give just the front of the message.
        const char* logged;
        const char* logName;
    };
    const Row rows[] = {
        {"a drop file that is not there", {"node7/door.sys"}, 0,
         "start-up failed for drop file \"node7/door.sys\": ERROR: NODE7/DOOR.SYS not found", "ZELGARTH.LOG"},
        {"a drop file too short", {"short/door.sys"}, 1, "start-up failed for drop file \"short/door.sys\": ",
         "ZELGARTH.LOG"},
        {"an option the door does not know", {"--no-such-option", "door.sys"}, 2, "start-up failed: ",
         "ZELGARTH.LOG"},
        {"the log named on the command line", {"--log", "logs/door.log", "gone.sys"}, 0,
         "start-up failed for drop file \"gone.sys\"", "logs/door.log"},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        CopyDemo(dir);
        std::filesystem::create_directory(dir.path() / "short");
        // Two lines are too few for this drop file. The row asks for it in lower case, so status 1
        // also shows that the file was found and then refused; a missing one gives 0.
        dir.Write("short/DOOR.SYS", "COM1:\r\n38400\r\n");
        std::filesystem::create_directory(dir.path() / "logs");
        // A fresh directory for each row keeps a message logged by an earlier row from satisfying
        // this one.
        HeadlessStart start(dir, row.arguments);
        // Waiting first means that whatever the door sent is already in the socket when the line
        // is read.
        EXPECT_EQ(start.door->Wait(), row.status) << row.name;
        EXPECT_EQ(Printable(start.line.test.ReadFor(200ms)), "") << row.name << ": the caller's line";
        const std::string log = dir.Read(row.logName);
        EXPECT_NE(log.find(row.logged), std::string::npos) << row.name << ": " << log;
    }
}

}  // namespace
}  // namespace zel::test
