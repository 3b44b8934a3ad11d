// The door's command line: every option with its value forms, the drop file's words among
// them, and each wrong command line answered with one line naming what is wrong.
#include "door/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel {
namespace {

using Method = LineSettings::Method;
using Action = DoorOptions::Action;

// The parsed options as one comparable line.
std::string Summary(const DoorOptions& o) {
    std::string s = "file=[" + o.dropFile + "]";
    if (o.lineNamed) {
        switch (o.line.method) {
            case Method::Stdio: s += " stdio"; break;
            case Method::Socket: s += " socket=" + std::to_string(o.line.socketFd); break;
            case Method::ConnectBack:
                s += " connect=" + o.line.connectHost + "/" + std::to_string(o.line.connectPort);
                break;
        }
    }
    if (o.line.telnet) s += " telnet";
    if (o.line.utf8) s += " utf8";
    if (o.line.utf8Keys) s += " utf8-keys";
    if (o.local) s += " local";
    if (o.node != 0) s += " node=" + std::to_string(o.node);
    if (!o.logPath.empty()) s += " log=" + o.logPath;
    return s;
}

TEST(ParseOptions, ReadsEveryOptionAndTheDropFile) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* expected;
    } rows[] = {
        {"nothing: local mode", {}, "file=[]"},
        {"a drop file alone", {"/bbs/node1/door.sys"}, "file=[/bbs/node1/door.sys]"},
        {"a path in words, joined by blanks as ever", {"my", "door.sys"}, "file=[my door.sys]"},
        {"a socket, value apart", {"--socket", "5", "door32.sys"}, "file=[door32.sys] socket=5"},
        {"a socket, value joined", {"--socket=7"}, "file=[] socket=7"},
        {"options after the drop file",
         {"door.sys", "--node", "3", "--telnet"},
         "file=[door.sys] telnet node=3"},
        {"connect-back",
         {"--connect", "127.0.0.1:2323", "d.sys"},
         "file=[d.sys] connect=127.0.0.1/2323"},
        {"connect-back to a name",
         {"--connect=localhost:65535"},
         "file=[] connect=localhost/65535"},
        {"connect-back to a bracketed address",
         {"--connect", "[::1]:9000"},
         "file=[] connect=::1/9000"},
        {"stdio", {"--stdio", "door.sys"}, "file=[door.sys] stdio"},
        {"the same line twice", {"--stdio", "--stdio"}, "file=[] stdio"},
        {"local", {"--local", "door.sys"}, "file=[door.sys] local"},
        {"raw after telnet: the last one wins", {"--telnet", "--raw"}, "file=[]"},
        {"utf8 and a log",
         {"--utf8", "--log", "/var/log/zel.log"},
         "file=[] utf8 utf8-keys log=/var/log/zel.log"},
        {"UTF-8 keys alone: the screens stay code page 437", {"--utf8-keys"}, "file=[] utf8-keys"},
        {"UTF-8 keys and then --utf8: both ways",
         {"--utf8-keys", "--utf8"},
         "file=[] utf8 utf8-keys"},
        {"-- ends the options", {"--", "--odd name"}, "file=[--odd name]"},
        {"a lone hyphen is a word", {"-"}, "file=[-]"},
        // The short forms door configurations use, and long options shortened.
        {"-N and -D, as sysops write them",
         {"-N", "3", "-D", "/bbs/node3/door.sys"},
         "file=[/bbs/node3/door.sys] node=3"},
        {"short values joined", {"-N3", "-H7"}, "file=[] socket=7 node=3"},
        {"-H and -L", {"-L", "-H", "5", "door32.sys"}, "file=[door32.sys] socket=5 local"},
        {"short letters together", {"-LN", "2"}, "file=[] local node=2"},
        {"-D, then the rest of a path with blanks",
         {"-D", "/bbs/my", "door.sys", "-N", "4"},
         "file=[/bbs/my door.sys] node=4"},
        {"-D keeps its place among the words",
         {"/bbs/my", "-D", "node", "door.sys"},
         "file=[/bbs/my node door.sys]"},
        {"--dropfile", {"--dropfile=/bbs/door.sys"}, "file=[/bbs/door.sys]"},
        {"-D takes a hyphen's path", {"-D", "-odd"}, "file=[-odd]"},
        {"words before and after --", {"my", "--", "-x", "--node"}, "file=[my -x --node]"},
        {"an option's value is not a word", {"--log", "--", "door.sys"}, "file=[door.sys] log=--"},
        {"--no for --node", {"--no", "3"}, "file=[] node=3"},
        {"--tel for --telnet", {"--tel", "--utf8-k"}, "file=[] telnet utf8-keys"},
        {"abbreviations with their values", {"--so=4", "--loc", "--log", "x.log"},
         "file=[] socket=4 local log=x.log"},
        {"--con for --connect", {"--con", "h:1"}, "file=[] connect=h/1"},
        {"--utf8 is itself, not short for --utf8-keys", {"--utf8"}, "file=[] utf8 utf8-keys"},
    };
    for (const auto& row : rows) {
        const DoorOptions options = ParseOptions(row.arguments);
        EXPECT_EQ(options.action, Action::Run) << row.name << ": " << options.problem;
        EXPECT_EQ(Summary(options), row.expected) << row.name;
    }
}

TEST(ParseOptions, HelpAndVersion) {
    EXPECT_EQ(ParseOptions({"--help"}).action, Action::Help);
    EXPECT_EQ(ParseOptions({"door.sys", "--version"}).action, Action::Version);
    // The first of the two asked for is the one answered.
    EXPECT_EQ(ParseOptions({"--version", "--help"}).action, Action::Version);
    // A wrong option beside them still is wrong.
    EXPECT_EQ(ParseOptions({"--help", "--bogus"}).action, Action::Wrong);
    // Their short forms and abbreviations.
    EXPECT_EQ(ParseOptions({"-h"}).action, Action::Help);
    EXPECT_EQ(ParseOptions({"-V", "door.sys"}).action, Action::Version);
    EXPECT_EQ(ParseOptions({"--he"}).action, Action::Help);
    EXPECT_EQ(ParseOptions({"--vers"}).action, Action::Version);
    EXPECT_EQ(ParseOptions({"-Vh"}).action, Action::Version);

    EXPECT_EQ(VersionText(), std::string("zelgarth ") + ZEL_VERSION + "\n");
    const std::string usage = UsageText();
    EXPECT_EQ(usage.rfind("Usage: zelgarth [options] [DROPFILE]\n", 0), 0u);
    for (const char* option : {"--socket FD", "--connect HOST:PORT", "--stdio", "--local",
                               "--node N", "--telnet", "--raw", "--utf8", "--utf8-keys",
                               "--log PATH", "--help",
                               "--version", "ZELGARTH_LOCAL", "ZELGARTH_COMn", "-H, --socket FD",
                               "-L, --local", "-N, --node N", "-D, --dropfile PATH", "-h, --help",
                               "-V, --version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(usage.back(), '\n');
}

TEST(ParseOptions, AWrongCommandLineNamesWhatIsWrong) {
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } rows[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x", "door.sys"}, "unknown option -x"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"--socket"}, "--socket needs FD"},
        {{"--socket", "three"}, "--socket: \"three\" is not a descriptor number"},
        {{"--socket", "-1"}, "--socket: \"-1\" is not a descriptor number"},
        {{"--socket", "5x"}, "--socket: \"5x\" is not a descriptor number"},
        {{"--socket="}, "--socket: \"\" is not a descriptor number"},
        {{"--connect", "localhost"}, "--connect needs HOST:PORT, not \"localhost\""},
        {{"--connect", ":2000"}, "--connect needs HOST:PORT, not \":2000\""},
        {{"--connect", "host:0"},
         "--connect: the port must be a number from 1 to 65535, not \"0\""},
        {{"--connect", "host:65536"},
         "--connect: the port must be a number from 1 to 65535, not \"65536\""},
        {{"--connect", "::1:2000"},
         "--connect: write an address with colons in brackets, as [::1]:PORT"},
        {{"--node", "0"}, "--node: the node must be a number from 1 to 65535, not \"0\""},
        {{"--node", "65536"}, "--node: the node must be a number from 1 to 65535, not \"65536\""},
        {{"--log", ""}, "--log needs a path"},
        {{"--log"}, "--log needs PATH"},
        {{"--stdio=yes"}, "--stdio takes no value"},
        {{"--utf8-keys=on"}, "--utf8-keys takes no value"},
        {{"--socket", "4", "--stdio"},
         "--socket and --stdio both say where the caller is; give one of them"},
        {{"--connect", "h:1", "--socket=3"},
         "--connect and --socket both say where the caller is; give one of them"},
        {{"--local", "--stdio"},
         "--local and --stdio both claim the door's own terminal; give one of them"},
        // Only the first problem is told.
        {{"--bogus", "--node", "x"}, "unknown option --bogus"},
        {{"--node", "x", "--bogus"}, "--node: the node must be a number from 1 to 65535, not \"x\""},
        // Short forms and abbreviations: the same answers, naming the option as written.
        {{"-N"}, "-N needs N"},
        {{"door.sys", "-D"}, "-D needs PATH"},
        {{"-H", "x"}, "--socket: \"x\" is not a descriptor number"},
        {{"-N0"}, "--node: the node must be a number from 1 to 65535, not \"0\""},
        {{"-Lx"}, "unknown option -x"},
        {{"-H", "3", "--stdio"},
         "--socket and --stdio both say where the caller is; give one of them"},
        {{"-L", "--std"},
         "--local and --stdio both claim the door's own terminal; give one of them"},
        {{"--no"}, "--node needs N"},
        {{"--tel=1"}, "--telnet takes no value"},
        {{"--lo"}, "ambiguous option --lo: --local or --log"},
        {{"--s=3"}, "ambiguous option --s: --socket or --stdio"},
        {{"--utf", "door.sys"}, "ambiguous option --utf: --utf8 or --utf8-keys"},
        {{"--nodes", "3"}, "unknown option --nodes"},
        {{"---node", "3"}, "unknown option ---node"},
    };
    for (const auto& row : rows) {
        const DoorOptions options = ParseOptions(row.arguments);
        EXPECT_EQ(options.action, Action::Wrong) << row.problem;
        EXPECT_EQ(options.problem, row.problem);
    }
}

TEST(ParseOptions, AWrongCommandLineStillTellsWhereItsMessageGoes) {
    // --local and the drop file decide whose terminal the message may go to.
    const DoorOptions options = ParseOptions({"door.sys", "--bogus", "--local"});
    // The wrong option stands between the drop file and --local. Both can be found in the result
    // only if the parser keeps what it read before the problem and goes on reading after it.
    EXPECT_EQ(options.action, Action::Wrong);
    EXPECT_TRUE(options.local);
    EXPECT_EQ(options.dropFile, "door.sys");

    // The problem is passed in without the program's name or a line end. The function adds both,
    // and then a short usage line in place of the full help.
    EXPECT_EQ(WrongCommandLineText("unknown option --bogus"),
              "zelgarth: unknown option --bogus\n"
              "Usage: zelgarth [options] [DROPFILE] (zelgarth --help: the options)\n");
}

// A host's environment may hold POSIXLY_CORRECT, which would make getopt stop at the first
// word: the drop file first and its options after it must still be read.
TEST(ParseOptions, OptionsAfterTheDropFileCountUnderPosixlyCorrect) {
    ::setenv("POSIXLY_CORRECT", "1", 1);
    const DoorOptions options = ParseOptions({"my", "door.sys", "-N", "3", "--telnet"});
    ::unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(options.action, Action::Run) << options.problem;
    EXPECT_EQ(Summary(options), "file=[my door.sys] telnet node=3");
}

// The guide's list of the options is the help's, word for word.
TEST(ParseOptions, TheGuidesOptionsAreTheHelpsText) {
    std::ifstream in(ZEL_SOURCE_DIR "/docs/sysop.md");
    const std::string guide{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t section = guide.find("### The options\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t open = guide.find("```text\n", section);
    ASSERT_NE(open, std::string::npos);
    const std::size_t start = open + 8;
    const std::string block = guide.substr(start, guide.find("```", start) - start);
    EXPECT_NE(UsageText().find(block), std::string::npos) << block;
    for (const char* option : {"-D, --dropfile", "--connect", "--utf8-keys", "--log", "-V"}) {
        EXPECT_NE(block.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace zel
