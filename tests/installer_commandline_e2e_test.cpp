// The installer's command line from outside: the real zelinstl run with each argument list in a
// directory with the demo's files, its standard output, standard error and exit status taken
// apart, and the directory checked to be untouched (an option never opens the form or saves).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel {
namespace {

struct Finished {
    int status;
    std::string out;
    std::string err;
};

Finished RunInstaller(const test::ScratchDir& dir, const std::vector<std::string>& arguments) {
    test::ScratchDir outputs;
    const auto open = [&](const char* name) {
        return test::Fd(::open((outputs.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                               0600));
    };
    const test::Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const test::Fd out = open("out");
    const test::Fd err = open("err");
    test::ChildLaunch launch;
    launch.argv = {ZEL_INSTALLER_BINARY};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.cwd = dir.path();
    launch.stdinFd = in.get();
    launch.stdoutFd = out.get();
    launch.stderrFd = err.get();
    test::Child child(launch);
    const int status = child.Wait();
    return {status, outputs.Read("out"), outputs.Read("err")};
}

const std::string kUsage = "Usage: zelinstl [--help] [--version]\n";

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string outStart;  // what standard output starts with ("" means: nothing at all)
    std::string err;
};

TEST(InstallerCommandLine, AnswersHelpAndVersionAndRefusesEverythingElse) {
    const std::string version = std::string("zelinstl ") + ZEL_VERSION + "\n";
    const std::vector<Case> cases = {
        {"help", {"--help"}, 0, kUsage, ""},
        {"version", {"--version"}, 0, version, ""},
        {"help wins over version", {"--version", "--help"}, 0, kUsage, ""},
        {"unknown option", {"--bogus"}, 2, "", "zelinstl: unknown option --bogus\n" + kUsage},
        {"short help is not an option", {"-h"}, 2, "", "zelinstl: unknown option -h\n" + kUsage},
        {"unknown after help", {"--help", "-x"}, 2, "", "zelinstl: unknown option -x\n" + kUsage},
        {"a file name", {"setup.dat"}, 2, "", "zelinstl: unexpected argument setup.dat\n" + kUsage},
        {"a lone dash", {"-"}, 2, "", "zelinstl: unexpected argument -\n" + kUsage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        test::CopyDemo(dir);
        const std::vector<std::string> before = dir.Names();
        const std::string setup = dir.Read("setup.dat");

        const Finished run = RunInstaller(dir, c.arguments);
        EXPECT_EQ(run.status, c.status);
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_EQ(run.out.substr(0, c.outStart.size()), c.outStart) << run.out;
        }
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(dir.Names(), before);
        EXPECT_EQ(dir.Read("setup.dat"), setup);
    }
}

TEST(InstallerCommandLine, HelpNeedsNoSetupFileAndNamesEveryKeyOfTheForm) {
    test::ScratchDir empty;
    const Finished run = RunInstaller(empty, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (const char* text : {"--version", "setup.dat", "ZELGARTH.CFG", "Q saves", "X quits"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
    }
    EXPECT_EQ(empty.Names(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zel
