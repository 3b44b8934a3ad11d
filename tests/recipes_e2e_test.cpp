// The host recipes of docs/sysop.md run as printed: each recipe's block is read from the guide,
// the host's placeholders filled in as that host fills them, and the real door started the way
// that host starts it (its working directory or none, its descriptors: a pty in cooked mode, an
// inherited socket with every other descriptor closed, a listener the door connects back to),
// with the drop file as the host writes it (line ends, case of name, odd values). A visit reads
// the intro and answers N, or ends the way the host ends it when the caller hangs up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/doorrun.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

const std::string kEsc = "\x1b";
const std::string kTelnetOpening = "\xff\xfb\x01\xff\xfb\x03";  // IAC WILL ECHO, IAC WILL SGA

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Guide() { return ReadFile(std::filesystem::path(ZEL_SOURCE_DIR) / "docs/sysop.md"); }

// The fenced block that follows "<!-- recipe: KEY -->" in the guide.
std::string RecipeBlock(const std::string& key) {
    const std::string guide = Guide();
    const std::string marker = "<!-- recipe: " + key + " -->\n```";
    const std::size_t at = guide.find(marker);
    if (at == std::string::npos) throw std::runtime_error("no recipe " + key + " in docs/sysop.md");
    const std::size_t start = guide.find('\n', at + marker.size()) + 1;
    const std::size_t end = guide.find("\n```", start);
    return guide.substr(start, end - start + 1);
}

std::string Trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    text.erase(0, first);
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
}

// The value of the block's line that starts with `name` (after any indent): the rest of the
// line, trimmed, without the quotes of a TOML string.
std::string Field(const std::string& block, const std::string& name) {
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
        line = Trimmed(line);
        if (line.rfind(name, 0) != 0) continue;
        std::string value = Trimmed(line.substr(name.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    throw std::runtime_error("no " + name + " in the recipe:\n" + block);
}

// The quoted strings of an hjson array such as [ "--node", "{node}" ].
std::vector<std::string> QuotedWords(const std::string& array) {
    std::vector<std::string> words;
    for (std::size_t open = array.find('"'); open != std::string::npos;) {
        const std::size_t close = array.find('"', open + 1);
        words.push_back(array.substr(open + 1, close - open - 1));
        open = array.find('"', close + 1);
    }
    return words;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

using Substitutions = std::vector<std::pair<std::string, std::string>>;

std::string Substituted(std::string text, const Substitutions& substitutions) {
    for (const auto& [from, to] : substitutions) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    }
    return text;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
}

// DOOR.SYS of 52 lines: the port, the speed, the node on line 4, the minutes on line 19, colour.
std::string DoorSys(const std::string& port, const std::string& speed, int node, int minutes,
                    const std::string& end) {
    std::vector<std::string> lines(52);
    lines[0] = port;
    lines[1] = speed;
    lines[2] = "8";
    lines[3] = std::to_string(node);
    lines[4] = "N";
    for (int i = 5; i < 9; ++i) lines[i] = "Y";
    lines[9] = "JOHN CALLER";
    lines[10] = "SOMEWHERE";
    lines[17] = std::to_string(minutes * 60);
    lines[18] = std::to_string(minutes);
    lines[19] = "GR";
    lines[20] = "25";
    return Lines(lines, end);
}

// DOOR32.SYS: comm type, handle, speed, the BBS's name, line 9 as the host writes it, colour,
// the node.
std::string Door32Sys(const std::string& type, const std::string& handle, const std::string& bbs,
                      const std::string& timeLeft, int node, const std::string& end) {
    return Lines({type, handle, "115200", bbs, "1", "JOHN CALLER", "JOHN", "10", timeLeft, "1",
                  std::to_string(node)},
                 end);
}

// How the caller reaches the door.
enum class Io {
    Pty,        // the pty's slave on standard input, output and error, the controlling terminal
    Socket,     // a loopback TCP connection inherited as descriptor `socketFd`, the rest closed
    ConnectTo,  // the door connects to a loopback listener of the host
};

// How the host ends the visit when the caller hangs up.
enum class HostEnd {
    SighupThenClosePty,   // SIGHUP at once, then the pty is killed
    CloseConnection,      // the socket is closed, no signal
    SighupTermKill,       // SIGHUP, 5 s, SIGTERM, 5 s, SIGKILL
    ClosePty,             // the pty master closed
    CloseAndKill,         // the connection closed and SIGKILL
};

// How the host runs the recipe's command.
enum class Run {
    ArgsArray,  // cmd and args: as given, no shell
    Split,      // the command line split into words, no shell
    Shell,      // /bin/sh -c
    Bash,       // /bin/bash -c
    Script,     // the recipe's script, with the node (and the socket) as arguments
};

struct HostRecipe {
    const char* name;
    const char* block;  // the recipe's key in the guide
    Io io;
    Run run;
    HostEnd end;
    int socketFd;               // for Io::Socket
    bool scriptGetsSocket;      // for Run::Script
    const char* dropPath;       // under the host's directory
    std::string dropFile;       // "{handle}" for the socket's number
    Substitutions placeholders; // "{dropPath}", "{handle}", "{port}" and "{host}" filled in
    int node;
    int minutes;                // what the visit gets, after the configured limit of 60
    bool telnet;                // the door speaks telnet on this line
};

void PrintTo(const HostRecipe& recipe, std::ostream* out) { *out << recipe.name; }

std::vector<HostRecipe> Recipes() {
    return {
        {"EnigmaStdio", "enigma-stdio", Io::Pty, Run::ArgsArray, HostEnd::SighupThenClosePty, -1, false,
         "drop/node3/DOOR.SYS", DoorSys("COM1:", "57600", 3, 256, "\r\n"),
         {{"{node}", "3"}, {"{dropFilePath}", "{dropPath}"}}, 3, 60, false},
        {"EnigmaSocket", "enigma-socket", Io::ConnectTo, Run::ArgsArray, HostEnd::CloseConnection, -1,
         false, "drop/node3/DOOR32.SYS", Door32Sys("2", "-1", "ENiGMA", "546", 3, "\r\n"),
         {{"{node}", "3"}, {"{dropFilePath}", "{dropPath}"}, {"{srvPort}", "{port}"}}, 3, 60, false},
        {"SynchronetStandard", "synchronet-standard", Io::Pty, Run::Split, HostEnd::SighupTermKill, -1,
         false, "node3/door.sys", DoorSys("COM0:", "38400", 3, 45, "\n"),
         {{"%#", "3"}, {"%f", "{dropPath}"}}, 3, 45, false},
        {"SynchronetSocket", "synchronet-socket", Io::Socket, Run::Split, HostEnd::SighupTermKill, 5,
         false, "node3/door32.sys", Door32Sys("2", "{handle}", "Synchronet", "30", 3, "\n"),
         {{"%#", "3"}, {"%f", "{dropPath}"}, {"%H", "{handle}"}}, 3, 30, false},
        {"Mystic", "mystic", Io::Pty, Run::Shell, HostEnd::ClosePty, -1, false, "temp5/DOOR.SYS",
         DoorSys("COM0:", "38400", 5, 25, "\r\n"), {{"%N", "5"}, {"%P", "{host}/temp5/"}}, 5, 25,
         false},
        {"WwivDoor32Socket", "wwiv-socket", Io::Socket, Run::Bash, HostEnd::CloseConnection, 7, false,
         "temp/door32.sys", Door32Sys("0", "{handle}", "WWIV 5.9.0", "1200", 2, "\r\n"),
         {{"%N", "2"}, {"%E", "{dropPath}"}, {"%H", "{handle}"}}, 2, 20, true},
        {"WwivStdio", "wwiv-stdio", Io::Pty, Run::Bash, HostEnd::ClosePty, -1, false, "temp/door32.sys",
         Door32Sys("0", "9", "WWIV 5.9.0", "600", 2, "\r\n"), {{"%N", "2"}, {"%E", "{dropPath}"}}, 2,
         10, false},
        {"WwivListenSocket", "wwiv-listen", Io::ConnectTo, Run::Bash, HostEnd::CloseAndKill, -1, false,
         "temp/door32.sys", Door32Sys("0", "9", "WWIV 5.9.0", "840", 2, "\r\n"),
         {{"%N", "2"}, {"%E", "{dropPath}"}, {"%Z", "{port}"}}, 2, 14, true},
        {"MagickaSocket", "door-script", Io::Socket, Run::Script, HostEnd::CloseConnection, 6, true,
         "node4/door32.sys", Door32Sys("2", "{handle}", "Magicka", "40", 4, "\r\n"), {}, 4, 40, true},
        {"TalismanNodeOnly", "door-script", Io::Pty, Run::Script, HostEnd::ClosePty, -1, false,
         "node6/door32.sys", Door32Sys("0", "0", "Talisman", "35", 6, "\r\n"), {}, 6, 35, false},
        {"MaximusDoor32", "maximus", Io::Socket, Run::Shell, HostEnd::CloseConnection, 8, false,
         "run/tmp/node01/door32.sys", Door32Sys("2", "{handle}", "Maximus", "50", 1, "\r\n"), {}, 1,
         50, true},
    };
}

// A loopback TCP listener; its port through `port`.
Fd Listener(int& port) {
    Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener.get(), 1) != 0 ||
        getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("cannot listen on the loopback address");
    }
    port = ntohs(address.sin_port);
    return listener;
}

Fd Accept(const Fd& listener) {
    pollfd p{listener.get(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kPatience.count())) <= 0) return Fd();
    return Fd(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

// The two ends of a loopback TCP connection, as a host's passthru socket is made.
std::pair<Fd, Fd> Connection() {
    int port = 0;
    const Fd listener = Listener(port);
    Fd caller(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect on the loopback address");
    }
    return {std::move(caller), Accept(listener)};
}

// The door's process as the host starts it.
class HostedDoor {
public:
    HostedDoor(const std::vector<std::string>& argv, const std::string& cwd, Io io, int lineFd,
               int socketFd, int stderrFd) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        pid = fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            setsid();
            // Out of the way first, so that no descriptor set up below lands on another.
            lineFd = fcntl(lineFd, F_DUPFD, 100);
            unsetenv("ZELGARTH_LOCAL");
            unsetenv("ZELGARTH_RUN");
            signal(SIGPIPE, SIG_DFL);
            if (io == Io::Pty) {
                ioctl(lineFd, TIOCSCTTY, 0);
                dup2(lineFd, 0);
                dup2(lineFd, 1);
                dup2(stderrFd >= 0 ? stderrFd : lineFd, 2);
            } else {
                dup2(devNull, 0);
                dup2(devNull, 1);
                dup2(stderrFd >= 0 ? stderrFd : devNull, 2);
            }
            // Every other descriptor closed, but for the socket at the number the host chose.
            if (io == Io::Socket) {
                dup2(lineFd, socketFd);
                close_range(3, static_cast<unsigned>(socketFd) - 1, 0);
                close_range(static_cast<unsigned>(socketFd) + 1, ~0u, 0);
            } else {
                close_range(3, ~0u, 0);
            }
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        close(devNull);
    }
    ~HostedDoor() {
        if (!reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    HostedDoor(const HostedDoor&) = delete;
    HostedDoor& operator=(const HostedDoor&) = delete;

    pid_t Pid() const { return pid; }
    void Signal(int sig) const { kill(pid, sig); }
    // True once the process has ended, within the time given.
    bool EndsWithin(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!reaped) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // The exit status; -1000 - N when killed by signal N, -1 when still running.
    int ExitStatus(std::chrono::milliseconds time = kPatience) {
        if (!EndsWithin(time)) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return WIFSIGNALED(status) ? -1000 - WTERMSIG(status) : -1;
    }

private:
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;
};

// What the caller receives: the door's clear, the intro as stored, the first prompt; after N
// the lines and reset of the way back.
std::string Expected(const std::string& intro, bool afterN) {
    auto sgr = [](const char* code) { return kEsc + "[" + code + "m"; };
    std::string bytes = sgr("0") + kEsc + "[2J" + kEsc + "[H" + intro + sgr("1") + sgr("36") +
                        "Press {" + sgr("33") + "Y" + sgr("36") + "} to Read Headlines or {" +
                        sgr("33") + "N" + sgr("36") + "} to return to BBS.";
    if (afterN) bytes += "\r\n\r\n\r\n\r\n" + sgr("0");
    return bytes;
}

// The door's bytes as telnet sends them: its opening first, every 255 doubled.
std::string AsTelnet(const std::string& bytes) {
    std::string out = kTelnetOpening;
    for (const char ch : bytes) {
        out.push_back(ch);
        if (ch == '\xff') out.push_back(ch);
    }
    return out;
}

// The log's line for this process's visit start ("" when there is none).
std::string VisitStartLine(const ScratchDir& door, pid_t pid) {
    std::istringstream log(door.Read("ZELGARTH.LOG"));
    const std::string mark = " pid " + std::to_string(pid) + " visit start: ";
    for (std::string line; std::getline(log, line);) {
        if (line.find(mark) != std::string::npos) return line;
    }
    return "";
}

// The door started by a recipe as its host starts it, and the caller's end of the line.
struct HostedVisit {
    HostedVisit(const HostRecipe& recipe, const ScratchDir& door, const ScratchDir& host);
    const Fd& Line() const { return pty.master.get() >= 0 ? pty.master : caller; }

    PtyPair pty;   // a host's pty: the caller's end is the master
    Fd caller;     // a socket's caller end
    std::string lineDescription = "standard input and output";  // in the log's words
    std::string hostLog;  // where the host keeps the door's standard error
    std::unique_ptr<HostedDoor> process;
};

HostedVisit::HostedVisit(const HostRecipe& recipe, const ScratchDir& door, const ScratchDir& host)
    : hostLog((host.path() / "host.log").string()) {
    signal(SIGPIPE, SIG_IGN);
    const std::string block = RecipeBlock(recipe.block);

    // The caller's line, made before the door starts, as the host has it.
    Fd doorEnd, listener;
    int port = 0;
    switch (recipe.io) {
        case Io::Pty:
            pty = OpenPty(25, 80);
            break;
        case Io::Socket:
            std::tie(caller, doorEnd) = Connection();
            lineDescription = "socket " + std::to_string(recipe.socketFd);
            break;
        case Io::ConnectTo:
            listener = Listener(port);
            lineDescription = "connect 127.0.0.1:" + std::to_string(port);
            break;
    }

    const std::string dropPath = (host.path() / recipe.dropPath).string();
    const Substitutions values = {{"{dropPath}", dropPath},
                                  {"{handle}", std::to_string(recipe.socketFd)},
                                  {"{port}", std::to_string(port)},
                                  {"{host}", host.path().string()}};
    std::filesystem::create_directories(std::filesystem::path(dropPath).parent_path());
    host.Write(recipe.dropPath, Substituted(recipe.dropFile, values));

    // The recipe's text, with the host's placeholders filled in, the guide's paths made this
    // test's, and the host's own directories the scratch host directory.
    Substitutions fill;
    for (const auto& [placeholder, value] : recipe.placeholders) {
        fill.emplace_back(placeholder, Substituted(value, values));
    }
    fill.insert(fill.end(), {{"/usr/games/zelgarth", ZEL_DOOR_BINARY},
                             {"/srv/bbs/doors/zelgarth", door.path().string()},
                             {"/srv/magicka", host.path().string()},
                             {"/opt/maximus", host.path().string()}});
    auto filled = [&](const std::string& text) { return Substituted(text, fill); };
    auto install = [&](const std::string& scriptBlock, const std::string& name) {
        door.Write(name, filled(RecipeBlock(scriptBlock)));
        chmod((door.path() / name).c_str(), 0755);
    };

    std::vector<std::string> argv;
    std::string cwd = host.path().string();  // a host without a directory setting runs in its own
    switch (recipe.run) {
        case Run::ArgsArray:
            argv = {filled(Field(block, "cmd:"))};
            for (const std::string& word : QuotedWords(Field(block, "args:"))) argv.push_back(filled(word));
            cwd = filled(Field(block, "cwd:"));
            break;
        case Run::Split:
            argv = Words(filled(Field(block, "Command Line")));
            cwd = filled(Field(block, "Start-up Directory"));
            break;
        case Run::Shell:
        case Run::Bash: {
            const std::string command = recipe.block == std::string("maximus") ? Field(block, "arguments =")
                                        : recipe.block == std::string("mystic") ? Field(block, "Data")
                                                                                : Field(block, "Filename");
            if (recipe.block == std::string("mystic")) install("start", "start");
            argv = {recipe.run == Run::Bash ? "/bin/bash" : "/bin/sh", "-c", filled(command)};
            break;
        }
        case Run::Script:
            install(recipe.block, "door.sh");
            argv = {(door.path() / "door.sh").string(), std::to_string(recipe.node)};
            if (recipe.scriptGetsSocket) argv.push_back(std::to_string(recipe.socketFd));
            break;
    }

    // Synchronet sends standard error to its own log.
    Fd hostLogFd(open(hostLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const bool stderrToLog = recipe.end == HostEnd::SighupTermKill;
    const int lineFd = recipe.io == Io::Pty ? pty.slave.get() : doorEnd.get();
    process = std::make_unique<HostedDoor>(argv, cwd, recipe.io, lineFd, recipe.socketFd,
                                           stderrToLog ? hostLogFd.get() : -1);
    pty.slave.Reset();
    doorEnd.Reset();
    if (recipe.io == Io::ConnectTo) {
        caller = Accept(listener);
        if (caller.get() < 0) throw std::runtime_error("the door did not connect");
    }

}

class HostRecipeVisit : public ::testing::TestWithParam<HostRecipe> {
protected:
    HostRecipeVisit() { CopyDemo(door); }

    void RunVisit(bool callerHangsUp);

    ScratchDir door;  // the door directory
    ScratchDir host;  // the host's own directory: its drop files, its working directory
};

void HostRecipeVisit::RunVisit(bool callerHangsUp) {
    const HostRecipe& recipe = GetParam();
    HostedVisit visit(recipe, door, host);
    HostedDoor& process = *visit.process;
    const Fd& line = visit.Line();
    const std::string& hostLog = visit.hostLog;
    Fd& caller = visit.caller;
    PtyPair& pty = visit.pty;
    const std::string& lineDescription = visit.lineDescription;

    const std::string intro = door.Read("zel1.ANS");
    std::string got;
    ASSERT_TRUE(line.ReadUntilContains(got, "to return to BBS.", kPatience))
        << Printable(got) << "\nexit status " << process.ExitStatus(0ms) << "\nlog:\n"
        << door.Read("ZELGARTH.LOG") << "\nhost's log:\n" << ReadFile(hostLog);
    auto expect = [&](bool afterN) {
        const std::string bytes = Expected(intro, afterN);
        return recipe.telnet ? AsTelnet(bytes) : bytes;
    };
    EXPECT_EQ(Printable(got), Printable(expect(false)));

    if (!callerHangsUp) {
        line.WriteAll("n");
        EXPECT_EQ(process.ExitStatus(), 0);
        line.ReadUntil(got, [](const std::string&) { return false; }, 2s);
        EXPECT_EQ(Printable(got), Printable(expect(true)));
    } else {
        switch (recipe.end) {
            case HostEnd::SighupThenClosePty:
                process.Signal(SIGHUP);
                EXPECT_EQ(process.ExitStatus(), 0);
                pty.master.Reset();
                break;
            case HostEnd::CloseConnection:
                caller.Reset();
                EXPECT_EQ(process.ExitStatus(), 0);
                break;
            case HostEnd::SighupTermKill:
                process.Signal(SIGHUP);
                if (!process.EndsWithin(5s)) {
                    process.Signal(SIGTERM);
                    if (!process.EndsWithin(5s)) process.Signal(SIGKILL);
                }
                EXPECT_EQ(process.ExitStatus(), 0);
                break;
            case HostEnd::ClosePty:
                pty.master.Reset();
                EXPECT_EQ(process.ExitStatus(), 0);
                break;
            case HostEnd::CloseAndKill:
                caller.Reset();
                process.Signal(SIGKILL);
                EXPECT_NE(process.ExitStatus(), -1);
                break;
        }
    }

    // The node, the line and the minutes as the recipe and the drop file give them.
    const std::string start = VisitStartLine(door, process.Pid());
    EXPECT_NE(start.find(" node " + std::to_string(recipe.node) + " pid "), std::string::npos) << start;
    EXPECT_NE(start.find(", line " + lineDescription + ", " + std::to_string(recipe.minutes) + " minutes"),
              std::string::npos)
        << start;
    EXPECT_EQ(ReadFile(hostLog), "");
}

TEST_P(HostRecipeVisit, TheCallerReadsTheIntroAndAnswersN) { RunVisit(false); }

TEST_P(HostRecipeVisit, TheHostEndsTheVisitWhenTheCallerHangsUp) { RunVisit(true); }

INSTANTIATE_TEST_SUITE_P(Hosts, HostRecipeVisit, ::testing::ValuesIn(Recipes()),
                         [](const auto& info) { return std::string(info.param.name); });

const HostRecipe& Recipe(const std::string& name) {
    static const std::vector<HostRecipe> recipes = Recipes();
    for (const HostRecipe& recipe : recipes) {
        if (name == recipe.name) return recipe;
    }
    throw std::runtime_error("no recipe " + name);
}

// ENiGMA½ turns the door's screens into UTF-8 for a UTF-8 caller but passes the keys on as
// typed: with the recipe's --utf8-keys a headline typed as UTF-8 is stored in code page 437
// and echoed in it, for the host to turn into UTF-8 again.
TEST(HostRecipeQuirks, EnigmaPassesUtf8KeysThatTheRecipeStoresAsCp437) {
    ScratchDir door, host;
    CopyDemo(door);
    HostedVisit visit(Recipe("EnigmaStdio"), door, host);
    const Fd& line = visit.Line();
    auto step = [&](const std::string& keys, const std::string& ending) {
        if (!keys.empty()) line.WriteAll(keys);
        std::string got;
        EXPECT_TRUE(line.ReadUntilContains(got, ending, kPatience)) << Printable(got);
        return got;
    };
    step("", "to return to BBS.");
    step("y", "Add your own Headline.");
    step("a", kEsc + "[78D");
    EXPECT_EQ(Printable(step("Caf\xc3\xa9", "Caf\x82")), Printable("Caf\x82"));
    step(" au lait\r", "Is this correct?");
    step("y", "Add your own Headline.");
    line.WriteAll("n");
    EXPECT_EQ(visit.process->ExitStatus(), 0);
    const std::string stored = door.Read("ZELGART.DAT");
    const std::string last = stored.substr(stored.rfind('\n', stored.size() - 2) + 1);
    EXPECT_EQ(Printable(last), Printable("Caf\x82 au lait\r\n"));
}

// Every recipe of the guide is run above: a new one needs a row.
TEST(HostRecipes, EveryRecipeInTheGuideHasALauncher) {
    const std::string guide = Guide();
    std::vector<std::string> inGuide;
    for (std::size_t at = guide.find("<!-- recipe: "); at != std::string::npos;
         at = guide.find("<!-- recipe: ", at + 1)) {
        const std::size_t start = at + 13;
        inGuide.push_back(guide.substr(start, guide.find(" -->", start) - start));
    }
    for (const std::string& key : inGuide) {
        if (key == "start") continue;  // the start script, run by the Mystic recipe
        bool run = false;
        for (const HostRecipe& recipe : Recipes()) run = run || key == recipe.block;
        EXPECT_TRUE(run) << "recipe " << key << " is in docs/sysop.md but no test runs it";
    }
}

}  // namespace
}  // namespace zel::test
