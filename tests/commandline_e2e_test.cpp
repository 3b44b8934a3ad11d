// The door's command line as a sysop writes it in a BBS's door settings: the real zelgarth with
// the short letters (-V, -h, -N NODE -D DROPFILE), long options shortened, and a drop file
// whose path holds a blank passed as two words, over a socket standing for the caller's line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

struct Answer {
    int status;
    std::string out;
};

// The door run with `arguments` in `dir`, nothing on standard input, standard output read
// to its end; standard error must stay empty.
Answer RunDoor(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    Fd reader(out[0]);
    Fd writer(out[1]);
    ScratchDir errors;
    Fd in(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd err(open((errors.path() / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ChildLaunch launch;
    launch.argv = {ZEL_DOOR_BINARY};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.cwd = dir.path().string();
    launch.stdinFd = in.get();
    launch.stdoutFd = writer.get();
    launch.stderrFd = err.get();
    Child child(launch);
    writer.Reset();
    std::string got;
    reader.ReadUntil(got, [](const std::string&) { return false; }, 5s);
    const int status = child.Wait();
    EXPECT_EQ(errors.Read("err"), "");
    return {status, got};
}

TEST(DoorCommandLine, HelpAndVersionByTheirLettersAndTheirShortenedNames) {
    ScratchDir dir;
    const std::string version = std::string("zelgarth ") + ZEL_VERSION + "\n";
    const std::string usage = "Usage: zelgarth [options] [DROPFILE]\n";
    const struct {
        std::vector<std::string> arguments;
        std::string starts;
    } rows[] = {
        {{"-V"}, version}, {{"--vers"}, version}, {{"-h"}, usage}, {{"--he"}, usage},
        {{"door.sys", "-V"}, version},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.front());
        const Answer answer = RunDoor(dir, row.arguments);
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.out.rfind(row.starts, 0), 0u) << answer.out;
        if (row.starts == version) {
            EXPECT_EQ(answer.out, version);
        }
    }
    const Answer help = RunDoor(dir, {"-h"});
    for (const char* option : {"-N, --node N", "-D, --dropfile PATH", "-H, --socket FD",
                               "-L, --local", "-V, --version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{}) << "help and version touch nothing";
}

// A wrong option goes to the sysop's console only: with --local (here -L) that is the door's
// own output, where the test reads it.
TEST(DoorCommandLine, AnAmbiguousOptionIsRefusedNamingWhatItCouldBe) {
    ScratchDir dir;
    const Answer answer = RunDoor(dir, {"-L", "--lo"});
    EXPECT_EQ(answer.status, 2);
    EXPECT_EQ(answer.out,
              "zelgarth: ambiguous option --lo: --local or --log\n"
              "Usage: zelgarth [options] [DROPFILE] (zelgarth --help: the options)\n");
}

// `-N 3 -D PATH`, the path of a node directory with a blank in its name, passed unquoted by the
// host as two words: the door reads that drop file and runs the visit as node 3.
TEST(DoorCommandLine, ANodeAndADropFileByTheirLettersAsAHostPassesThem) {
    ScratchDir dir;
    CopyDemo(dir);
    std::filesystem::create_directory(dir.path() / "node 3");
    dir.Write("node 3/DOOR.SYS", DoorSysFile(false, 45, "JANE SPACED"));
    SocketPair line = OpenSocketPair();
    Fd errors(open("/dev/null", O_WRONLY | O_CLOEXEC));
    ChildLaunch launch;
    launch.argv = {ZEL_DOOR_BINARY, "-N", "3", "-D", (dir.path() / "node").string(), "3/door.sys"};
    launch.cwd = dir.path().string();
    launch.stdinFd = launch.stdoutFd = line.door.get();
    launch.stderrFd = errors.get();
    Child door(launch);
    line.door.Reset();
    std::string received;
    ASSERT_TRUE(line.test.ReadUntilContains(received, "to return to BBS.", kPatience))
        << Printable(received) << dir.Read("ZELGARTH.LOG");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "nodes/node3.sock"));
    line.test.WriteAll("N");
    EXPECT_EQ(door.Wait(kPatience), 0);
    const std::string log = dir.Read("ZELGARTH.LOG");
    EXPECT_NE(log.find(" node 3 pid "), std::string::npos) << log;
    EXPECT_NE(log.find("visit start: caller JANE SPACED, DOOR.SYS"), std::string::npos) << log;
}

}  // namespace
}  // namespace zel::test
