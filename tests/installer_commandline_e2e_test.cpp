// The installer's command line from outside: the real zelinstl run with each argument list in a
// directory with the demo's files, its standard output, standard error and exit status taken
// apart, and the directory checked to be untouched (an option never opens the form or saves).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

Finished RunInstaller(const test::ScratchDir& dir, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& env = {}) {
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
    launch.env = env;
    launch.stdinFd = in.get();
    launch.stdoutFd = out.get();
    launch.stderrFd = err.get();
    test::Child child(launch);
    const int status = child.Wait();
    return {status, outputs.Read("out"), outputs.Read("err")};
}

const std::string kUsage =
    "Usage: zelinstl [--new DIR] [--first NAME] [--last NAME] [--minutes N]\n";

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
        {"short help", {"-h"}, 0, kUsage, ""},
        {"short version", {"-V"}, 0, version, ""},
        {"version shortened", {"--vers"}, 0, version, ""},
        {"help wins over answers", {"--first", "Jane", "-h"}, 0, kUsage, ""},
        {"short letters together", {"-Vh"}, 0, kUsage, ""},
        {"unknown after help", {"--help", "-x"}, 2, "", "zelinstl: unknown option -x\n" + kUsage},
        {"a file name", {"setup.dat"}, 2, "", "zelinstl: unexpected argument setup.dat\n" + kUsage},
        {"a lone dash", {"-"}, 2, "", "zelinstl: unexpected argument -\n" + kUsage},
        {"a word after --", {"--", "--help"}, 2, "", "zelinstl: unexpected argument --help\n" + kUsage},
        {"an unknown letter", {"-N", "3"}, 2, "", "zelinstl: unknown option -N\n" + kUsage},
        {"a value missing", {"--first", "Jane", "--minutes"}, 2, "",
         "zelinstl: --minutes needs N\n" + kUsage},
        {"a value missing, shortened", {"--n"}, 2, "", "zelinstl: --new needs DIR\n" + kUsage},
        {"an empty directory name", {"--new="}, 2, "", "zelinstl: --new needs a directory\n" + kUsage},
        {"help takes no value", {"--help=1"}, 2, "", "zelinstl: --help takes no value\n" + kUsage},
        // What the form could not have been given is refused, and nothing is saved.
        {"a comma outside quotes", {"--last", "Smith, Jr"}, 2, "",
         "zelinstl: --last: \"Smith, Jr\" holds a comma outside double quotes\n" + kUsage},
        {"a control character", {"--first", "Ja\tne"}, 2, "",
         "zelinstl: --first: \"Ja\tne\" holds a control character\n" + kUsage},
        {"longer than the form takes", {"--minutes", std::string(256, '4')}, 2, "",
         "zelinstl: --minutes: \"" + std::string(256, '4') +
             "\" is longer than the form takes (255 characters)\n" + kUsage},
        {"a good answer beside a wrong one", {"--first", "Jane", "--bogus"}, 2, "",
         "zelinstl: unknown option --bogus\n" + kUsage},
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
    for (const char* text : {"--version", "setup.dat", "ZELGARTH.CFG", "Q saves", "X quits",
                             "--new DIR", "--first NAME", "--last NAME", "--minutes N",
                             "ZELGARTH_DEMO", "/share/zelgarth/demo\n"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << " in:\n" << run.out;
    }
    EXPECT_EQ(empty.Names(), std::vector<std::string>{});
}

namespace fs = std::filesystem;

const std::string kDemo = ZEL_SOURCE_DIR "/demo";

// The names of a directory's files, sorted.
std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --new with the repository's demo standing in for the package's (ZELGARTH_DEMO), and answers
// so that no form is needed: a new directory and an empty one become door directories; one
// that holds anything, a file in its place, a missing parent or a missing demo are refused with
// one line, and nothing is left behind.
TEST(InstallerNewDirectory, MakesADoorDirectoryOnlyWhereNothingWouldBeReplaced) {
    enum class Before { Missing, Empty, HoldsAFile, IsAFile, NoParent };
    const struct {
        const char* name;
        Before before;
        std::string demo;
        int status;
        std::string err;  // with "DIR" for the directory's path
    } rows[] = {
        {"a new directory", Before::Missing, kDemo, 0, ""},
        {"an empty directory", Before::Empty, kDemo, 0, ""},
        {"a directory holding a sysop's file", Before::HoldsAFile, kDemo, 1,
         "zelinstl: DIR is not empty: --new makes a door directory only in a new or empty one; "
         "nothing was changed\n"},
        {"a file in its place", Before::IsAFile, kDemo, 1,
         "zelinstl: DIR is there already and is no directory; nothing was changed\n"},
        {"a parent that is not there", Before::NoParent, kDemo, 1,
         "zelinstl: cannot make DIR: No such file or directory\n"},
        {"no demo", Before::Missing, "/nonexistent/demo", 1,
         "zelinstl: the demo door directory /nonexistent/demo cannot be read: No such file or "
         "directory\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::ScratchDir parent;
        const std::string board = row.before == Before::NoParent ? "missing/board" : "board";
        const fs::path dir = parent.path() / board;
        if (row.before == Before::Empty || row.before == Before::HoldsAFile) fs::create_directory(dir);
        if (row.before == Before::HoldsAFile) std::ofstream(dir / "ZELGART.DAT") << "MINE\r\n";
        if (row.before == Before::IsAFile) std::ofstream(dir) << "a file";
        const std::vector<std::string> before = parent.Names();

        const Finished run = RunInstaller(parent, {"--new", board, "--minutes", "45"},
                                          {"ZELGARTH_DEMO=" + row.demo});
        EXPECT_EQ(run.status, row.status);
        std::string err = row.err;
        if (const auto at = err.find("DIR"); at != std::string::npos) err.replace(at, 3, board);
        EXPECT_EQ(run.err, err);
        if (row.status != 0) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(parent.Names(), before);
            if (row.before == Before::HoldsAFile) {
                EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"ZELGART.DAT"});
                EXPECT_EQ(ReadFile(dir / "ZELGART.DAT"), "MINE\r\n");
            }
            continue;
        }
        EXPECT_EQ(run.out, "Made the door directory board from " + kDemo +
                               ".\nHave successfully created the ZELGARTH.CFG control file.\n");
        // Every file of the demo, with its bytes and mode; the answer saved in the demo's own
        // spellings of the two files.
        ASSERT_EQ(NamesIn(dir), NamesIn(kDemo));
        for (const std::string& name : NamesIn(kDemo)) {
            EXPECT_EQ(fs::status(dir / name).permissions(), fs::status(fs::path(kDemo) / name).permissions())
                << name;
            if (name == "setup.dat" || name == "Zelgarth.cfg") {
                EXPECT_EQ(ReadFile(dir / name), "Sysop\r\nZelgarth\r\n\r\n45\r\n") << name;
            } else {
                EXPECT_EQ(ReadFile(dir / name), ReadFile(fs::path(kDemo) / name)) << name;
            }
        }
    }
}

// The modes are the demo's own, not narrowed by the sysop's umask (022 here): a group's write
// right on the headlines stays.
TEST(InstallerNewDirectory, CopiesTheFilesModes) {
    test::ScratchDir demo;
    test::CopyDemo(demo);
    fs::permissions(demo.path() / "ZELGART.DAT", fs::perms(0664));
    fs::permissions(demo.path() / "zel1.ANS", fs::perms(0600));
    fs::create_directory(demo.path() / "not-a-file");
    test::ScratchDir parent;
    const mode_t mask = umask(022);
    const Finished run = RunInstaller(parent, {"--new", "board", "--first", "Jane"},
                                      {"ZELGARTH_DEMO=" + demo.path().string()});
    umask(mask);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::status(parent.path() / "board/ZELGART.DAT").permissions(), fs::perms(0664));
    EXPECT_EQ(fs::status(parent.path() / "board/zel1.ANS").permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(parent.path() / "board/zel1.ASC").permissions(),
              fs::status(demo.path() / "zel1.ASC").permissions());
    // Only ordinary files are copied.
    EXPECT_FALSE(fs::exists(parent.path() / "board/not-a-file"));
}

}  // namespace
}  // namespace zel
