// zelinstl --first, --last and --minutes against the form itself: for each set of answers the
// real program, run in one directory, and the setup form, driven in-process through the keys a
// sysop types for the same answers in another directory holding the same setup.dat, must leave
// the same files, byte for byte and mode for mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "installer/consolekeys.h"
#include "installer/pcconsole.h"
#include "installer/setupform.h"
#include "shared/setupfile.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// The reserved line is carried, the fifth line dropped, as the form does.
const std::string kSetup = "John\r\nSmith\r\n reserved, kept \r\n30\r\nfifth\r\n";

struct Answers {
    std::optional<std::string> first, last, minutes;
};

// The program with the answers as options, in `dir`; its exit status and what it printed on
// standard output and standard error.
std::pair<int, std::string> AnswerOnTheCommandLine(const fs::path& dir, const Answers& answers) {
    test::ScratchDir outputs;
    const test::Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const test::Fd out(::open((outputs.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    test::ChildLaunch launch;
    launch.argv = {ZEL_INSTALLER_BINARY};
    if (answers.first) launch.argv.insert(launch.argv.end(), {"--first", *answers.first});
    if (answers.last) launch.argv.insert(launch.argv.end(), {"--last", *answers.last});
    if (answers.minutes) launch.argv.push_back("--minutes=" + *answers.minutes);
    launch.cwd = dir.string();
    launch.stdinFd = in.get();
    launch.stdoutFd = out.get();
    test::Child child(launch);
    const int status = child.Wait();
    return {status, outputs.Read("out")};
}

// The same answers typed at the form: B, the answer, Enter, and so on, then Q.
void AnswerAtTheForm(test::TestPlatform& tp, const Answers& answers) {
    PcConsole console{tp.screen};
    ConsoleKeys keys{tp.keyboard, tp.console, tp.timeSlice, tp.endRequests};
    tp.keyboard.At(tp.clock.ticks + 2000, [] { throw std::runtime_error("waited for a key"); });
    if (answers.first) tp.keyboard.Type("B" + *answers.first + "\r");
    if (answers.last) tp.keyboard.Type("C" + *answers.last + "\r");
    if (answers.minutes) tp.keyboard.Type("G" + *answers.minutes + "\r");
    tp.keyboard.Type("Q");
    SetupValues values = LoadSetupFile(tp.files);
    ASSERT_EQ(RunSetupForm(console, keys, tp.files, values), FormEnd::Saved);
}

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(InstallerAnswers, TheCommandLineWritesWhatTheFormWritesForTheSameAnswers) {
    const std::nullopt_t none = std::nullopt;
    const struct {
        const char* name;
        Answers answers;
        const char* saved;  // the four lines both must write
    } rows[] = {
        {"all three", {"Jane", "Doe", "45"}, "Jane\r\nDoe\r\n reserved, kept \r\n45\r\n"},
        {"the time setup.dat held, answered again", {none, none, "30"},
         "John\r\nSmith\r\n reserved, kept \r\n30\r\n"},
        {"an empty first name keeps the name", {"", none, none},
         "John\r\nSmith\r\n reserved, kept \r\n30\r\n"},
        {"blanks only are empty; blanks around a name go", {"   ", "  Doe  ", none},
         "John\r\nDoe\r\n reserved, kept \r\n30\r\n"},
        {"the last name alone", {none, "Doe", none}, "John\r\nDoe\r\n reserved, kept \r\n30\r\n"},
        {"quotes keep blanks and a comma", {"\" Jo, Jr \"", none, none},
         " Jo, Jr \r\nSmith\r\n reserved, kept \r\n30\r\n"},
        {"a PC character in a name", {"Jos\x82", none, none},
         "Jos\x82\r\nSmith\r\n reserved, kept \r\n30\r\n"},
        {"10 minutes", {none, none, "10"}, "John\r\nSmith\r\n reserved, kept \r\n10\r\n"},
        {"90 minutes", {none, none, "90"}, "John\r\nSmith\r\n reserved, kept \r\n90\r\n"},
        {"9 minutes: 60", {none, none, "9"}, "John\r\nSmith\r\n reserved, kept \r\n60\r\n"},
        {"91 minutes: 60", {none, none, "91"}, "John\r\nSmith\r\n reserved, kept \r\n60\r\n"},
        {"-5 minutes: 60", {none, none, "-5"}, "John\r\nSmith\r\n reserved, kept \r\n60\r\n"},
        {"abc minutes: 60", {none, none, "abc"}, "John\r\nSmith\r\n reserved, kept \r\n60\r\n"},
        {"no minutes: 60", {none, none, ""}, "John\r\nSmith\r\n reserved, kept \r\n60\r\n"},
        {"9.5 minutes, as typed", {none, none, "9.5"},
         "John\r\nSmith\r\n reserved, kept \r\n9.5\r\n"},
        {"45 with blanks", {none, none, " 45 "}, "John\r\nSmith\r\n reserved, kept \r\n45\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestPlatform form;
        test::ScratchDir commandLine;
        for (const fs::path& dir : {form.scratch.path(), commandLine.path()}) {
            std::ofstream(dir / "setup.dat", std::ios::binary) << kSetup;
            fs::permissions(dir / "setup.dat", fs::perms(0640));
        }
        ASSERT_NO_FATAL_FAILURE(AnswerAtTheForm(form, row.answers));
        const auto [status, out] = AnswerOnTheCommandLine(commandLine.path(), row.answers);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, std::string(kSavedMessage) + "\n");

        EXPECT_EQ(Names(commandLine.path()), Names(form.scratch.path()));
        EXPECT_EQ(Names(commandLine.path()), (std::vector<std::string>{"ZELGARTH.CFG", "setup.dat"}));
        for (const char* name : {"ZELGARTH.CFG", "setup.dat"}) {
            EXPECT_EQ(commandLine.Read(name), form.scratch.Read(name)) << name;
            EXPECT_EQ(commandLine.Read(name), row.saved) << name;
            EXPECT_EQ(fs::status(commandLine.path() / name).permissions(),
                      fs::status(form.scratch.path() / name).permissions())
                << name;
        }
    }
}

// Answers need the same setup.dat the form starts from; without one nothing is written.
TEST(InstallerAnswers, WithoutASetupFileNothingIsWritten) {
    test::ScratchDir dir;
    const auto [status, out] = AnswerOnTheCommandLine(dir.path(), Answers{"Jane", std::nullopt, "45"});
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(out.starts_with("zelinstl: File not found: setup.dat\n")) << out;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zel
