// The log file's own safety: it is appended to only as an ordinary file at its own name, never
// through a link or into a directory, a device or a FIFO; what it cannot take goes to the system
// log with why, and a log that may not be made (the installer's) is neither made nor missed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/eventlog.h"
#include "tests/support/fakes.h"

namespace zel::test {
namespace {

struct RecordingSystemLog final : SystemLog {
    void Write(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST(EventLogFile, OnlyAnOrdinaryFileAtItsOwnNameTakesTheLine) {
    struct Row {
        const char* name;
        std::function<void(const ScratchDir&)> arrange;  // what stands at "door.log"
        const char* refusal;                              // empty: the line is in door.log
    };
    const Row rows[] = {
        {"no log yet: it is made", [](const ScratchDir&) {}, ""},
        {"an ordinary file", [](const ScratchDir& d) { d.Write("door.log", "earlier\r\n"); }, ""},
        {"a link to another file",
         [](const ScratchDir& d) {
             d.Write("precious", "root's own\n");
             std::filesystem::create_symlink(d.path() / "precious", d.path() / "door.log");
         },
         "it is a symbolic link, which the log never follows"},
        {"a link to nowhere (it would be made through the link)",
         [](const ScratchDir& d) { std::filesystem::create_symlink(d.path() / "made", d.path() / "door.log"); },
         "it is a symbolic link, which the log never follows"},
        {"a directory", [](const ScratchDir& d) { std::filesystem::create_directory(d.path() / "door.log"); },
         "it is a directory"},
        {"a FIFO nobody reads",
         [](const ScratchDir& d) { ASSERT_EQ(mkfifo((d.path() / "door.log").c_str(), 0600), 0); },
         "it is not an ordinary file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        row.arrange(dir);
        RecordingSystemLog system;
        FileEventLog log((dir.path() / "door.log").string(), 4, system);
        log.Write("visit end: the caller's choice");
        if (std::string(row.refusal).empty()) {
            EXPECT_TRUE(system.lines.empty());
            EXPECT_TRUE(dir.Read("door.log").ends_with(" node 4 pid " + std::to_string(getpid()) +
                                                        " visit end: the caller's choice\r\n"));
            continue;
        }
        ASSERT_EQ(system.lines.size(), 1u);
        EXPECT_EQ(system.lines[0], "node 4: visit end: the caller's choice (not in the log " +
                                       (dir.path() / "door.log").string() + ": " + row.refusal + ")");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "made")) << "nothing made through the link";
        if (std::filesystem::exists(dir.path() / "precious")) {
            EXPECT_EQ(dir.Read("precious"), "root's own\n");
        }
    }
}

TEST(EventLogFile, ALogThatCannotBeWrittenGoesToTheSystemLogWithWhy) {
    ScratchDir dir;
    RecordingSystemLog system;
    FileEventLog log((dir.path() / "gone" / "ZELGARTH.LOG").string(), 0, system);
    log.Write(std::string("start-up failed in /srv/door: \x1b[2J"));
    ASSERT_EQ(system.lines.size(), 1u);
    // Control characters are shown as in the file, and the path is the one looked for.
    EXPECT_EQ(system.lines[0], "node 0: start-up failed in /srv/door: ?[2J (not in the log " +
                                   (dir.path() / "gone" / "ZELGARTH.LOG").string() +
                                   ": No such file or directory)");
}

// The installer's log: appended to where the door has one, never made where it has none.
TEST(EventLogFile, ALogThatMayNotBeMadeIsLeftAlone) {
    ScratchDir dir;
    RecordingSystemLog system;
    const std::string path = (dir.path() / "ZELGARTH.LOG").string();
    FileEventLog(path, 0, system, FileEventLog::Missing::Skip).Write("setup failed: none");
    EXPECT_TRUE(dir.Names().empty());
    EXPECT_TRUE(system.lines.empty());
    dir.Write("zelgarth.log", "");
    FileEventLog(path, 0, system, FileEventLog::Missing::Skip).Write("setup failed: short");
    EXPECT_TRUE(dir.Read("zelgarth.log").ends_with(" setup failed: short\r\n")) << "found ignoring case";
    EXPECT_TRUE(system.lines.empty());
}

}  // namespace
}  // namespace zel::test
