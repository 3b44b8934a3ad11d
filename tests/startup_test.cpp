// Where the caller and the sysop are, from the command line, the drop file and the host's
// environment: above all, a drop file naming port 0 never makes the caller's terminal the
// sysop's, and start-up messages go only to a terminal known to be the sysop's.
#include "door/startup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zel {
namespace {

using Terminal = LinuxPlatformOptions::SysopTerminal;
using Method = LineSettings::Method;
using Comm = DropFileLine::Comm;

// What a test claims about the machine, so that no real device or descriptor is needed. An empty
// Host has no sysop device, serial port or socket, while {"", {}, {5}} says only that descriptor 5
// is an open socket.
struct Host {
    Host(std::string device = "", std::set<int> serial = {}, std::set<int> open = {})
        : sysopDevice(std::move(device)),
          serialPorts(std::move(serial)),
          sockets(std::move(open)) {}
    std::string sysopDevice;
    std::set<int> serialPorts;  // ZELGARTH_COMn set for these n
    std::set<int> sockets;      // open socket descriptors
};

// Turns a Host into the facts that PlanVisit and ConsoleFor ask for. The two lambdas hold copies
// of the sets, so the result does not depend on a temporary Host such as the one in FactsOf({"",
// {}, {7}}).
HostFacts FactsOf(const Host& host) {
    HostFacts facts;
    facts.sysopDevice = host.sysopDevice;
    facts.serialDeviceFor = [ports = host.serialPorts](int port) { return ports.count(port) > 0; };
    facts.isOpenSocket = [fds = host.sockets](int fd) { return fds.count(fd) > 0; };
    return facts;
}

// Builds the values a drop file would have supplied. The defaults, Comm::Unknown with handle -1
// and node 0, say nothing about the line; the DOOR32.SYS rows pass their own.
StartUp Loaded(const std::string& port, Comm comm = Comm::Unknown, int handle = -1, int node = 0) {
    StartUp startUp;
    startUp.caller.comPort = port;
    startUp.line = DropFileLine{comm, handle, node};
    return startUp;
}

// Flattens a plan into one string, so that a row can state its whole outcome and a failure shows
// it at a glance, as in "port 1, sysop on /dev/pts/7, line stdio". The connect host and port are
// left out, which is why the next test checks them field by field.
std::string Describe(const VisitPlan& plan) {
    std::string s = "port " + plan.comPort + ", sysop ";
    switch (plan.platform.sysopTerminal) {
        case Terminal::Own: s += "own"; break;
        case Terminal::Device: s += "on " + plan.platform.device; break;
        case Terminal::Headless: s += "none"; break;
    }
    switch (plan.platform.line.method) {
        case Method::Stdio:
            // The method is Stdio in both cases; the suffix is what makes a row fail when serial
            // devices are wrongly allowed or refused.
            s += plan.platform.line.serialDevices ? ", line stdio or serial" : ", line stdio";
            break;
        case Method::Socket:
            s += ", line socket " + std::to_string(plan.platform.line.socketFd);
            break;
        case Method::ConnectBack: s += ", line connect"; break;
    }
    return s;
}

// Rows that differ in one input fix the precedence between the sources. COM1 with a serial device
// for port 1 leaves the sysop the own terminal, and adding --stdio to the same row turns that into
// "sysop none, line stdio". Port 0 from a drop file becomes port 1, and stays 0 only when --local
// comes without a socket.
TEST(PlanVisit, OnlyAKnownSysopTerminalGetsTheSysopsRights) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        StartUp loaded;
        Host host;
        const char* expected;
    } rows[] = {
        {"no drop file: local mode at the own terminal", {}, Loaded("0"), {},
         "port 0, sysop own, line stdio or serial"},
        {"no drop file, ZELGARTH_LOCAL set: still local mode", {}, Loaded("0"), {"/dev/pts/7"},
         "port 0, sysop own, line stdio or serial"},
        {"port 0 from a host: the caller on stdio, headless", {"door.sys"}, Loaded("0"), {},
         "port 1, sysop none, line stdio"},
        {"port 0, ZELGARTH_LOCAL: the caller on stdio, the sysop there", {"door.sys"}, Loaded("0"),
         {"/dev/pts/7"}, "port 1, sysop on /dev/pts/7, line stdio"},
        {"port 0 with --local: local mode", {"--local", "door.sys"}, Loaded("0"), {"/dev/pts/7"},
         "port 0, sysop own, line stdio or serial"},
        {"port 0 and a serial device for COM0 named: still no sysop", {"door.sys"}, Loaded("0"),
         {"", {0}}, "port 1, sysop none, line stdio"},
        {"COM2 on stdio, headless", {"door.sys"}, Loaded("2"), {},
         "port 2, sysop none, line stdio"},
        {"COM1 with --local and no other line: local mode", {"--local", "door.sys"}, Loaded("1"),
         {},
         "port 0, sysop own, line stdio or serial"},
        {"COM1 on the sysop's serial device", {"door.sys"}, Loaded("1"), {"", {1}},
         "port 1, sysop own, line stdio or serial"},
        {"--stdio wins over a serial device", {"--stdio", "door.sys"}, Loaded("1"), {"", {1}},
         "port 1, sysop none, line stdio"},
        {"--stdio wins over port 0 and --local is not there", {"--stdio", "door.sys"}, Loaded("0"),
         {},
         "port 1, sysop none, line stdio"},
        {"--socket, headless", {"--socket", "5", "door.sys"}, Loaded("0"), {"", {}, {5}},
         "port 1, sysop none, line socket 5"},
        {"--socket with --local: the own terminal is the sysop's",
         {"--local", "--socket=5", "d.sys"},
         Loaded("0"), {}, "port 1, sysop own, line socket 5"},
        {"--socket with ZELGARTH_LOCAL", {"--socket=5", "d.sys"}, Loaded("3"), {"/dev/pts/2"},
         "port 3, sysop on /dev/pts/2, line socket 5"},
        {"--socket without a drop file: the own terminal is the sysop's", {"--socket=5"},
         Loaded("0"),
         {}, "port 1, sysop own, line socket 5"},
        {"--connect, headless", {"--connect", "127.0.0.1:9", "d.sys"}, Loaded("0"), {},
         "port 1, sysop none, line connect"},
        {"DOOR32.SYS telnet on an open socket", {"door32.sys"}, Loaded("1", Comm::Telnet, 6),
         {"", {}, {6}}, "port 1, sysop none, line socket 6"},
        {"DOOR32.SYS telnet on a handle that is no socket: stdio", {"door32.sys"},
         Loaded("1", Comm::Telnet, 6), {}, "port 1, sysop none, line stdio"},
        {"DOOR32.SYS telnet on handle 0: stdio", {"door32.sys"}, Loaded("1", Comm::Telnet, 0),
         {"", {}, {0}}, "port 1, sysop none, line stdio"},
        {"DOOR32.SYS local with a socket handle: stdio", {"door32.sys"},
         Loaded("0", Comm::Local, 6),
         {"", {}, {6}}, "port 1, sysop none, line stdio"},
        {"the command line's socket wins over DOOR32.SYS's", {"--socket", "9", "door32.sys"},
         Loaded("1", Comm::Telnet, 6), {"", {}, {6, 9}}, "port 1, sysop none, line socket 9"},
        {"--stdio wins over DOOR32.SYS's socket", {"--stdio", "door32.sys"},
         Loaded("1", Comm::Telnet, 6), {"", {}, {6}}, "port 1, sysop none, line stdio"},
    };
    for (const auto& row : rows) {
        const DoorOptions options = ParseOptions(row.arguments);
        // Arguments that do not parse to Run would make the plan meaningless, so this ends the
        // whole test, while a wrong plan below marks its own row and lets the others go on.
        ASSERT_EQ(options.action, DoorOptions::Action::Run) << row.name;
        EXPECT_EQ(Describe(PlanVisit(options, row.loaded, FactsOf(row.host))), row.expected)
            << row.name;
    }
}

// Covers what Describe leaves out: the address to connect to, the telnet and UTF-8 switches, and
// the node number with its two sources.
TEST(PlanVisit, CarriesTheCommandLinesLineSettingsAndTheNode) {
    const DoorOptions options =
        ParseOptions({"--connect", "[::1]:2000", "--telnet", "--utf8", "door32.sys"});
    // Descriptor 7 is an open socket and the drop file offers it as a telnet line, so ConnectBack
    // below proves that the command line overrides a handle that could have been used.
    const VisitPlan plan =
        PlanVisit(options, Loaded("1", Comm::Telnet, 7, 4), FactsOf({"", {}, {7}}));
    EXPECT_EQ(plan.platform.line.method, Method::ConnectBack);
    // The brackets only keep the colons of an IPv6 address apart from the port: "[::1]:2000"
    // splits into "::1" and 2000.
    EXPECT_EQ(plan.platform.line.connectHost, "::1");
    EXPECT_EQ(plan.platform.line.connectPort, 2000);
    EXPECT_TRUE(plan.platform.line.telnet);
    EXPECT_TRUE(plan.platform.line.utf8);
    EXPECT_EQ(plan.platform.node, 4);  // from DOOR32.SYS

    const DoorOptions withNode = ParseOptions({"--node", "12", "door32.sys"});
    // With both sources present, 12 from --node beats 4 from the drop file.
    EXPECT_EQ(PlanVisit(withNode, Loaded("1", Comm::Telnet, -1, 4), FactsOf({})).platform.node, 12);
}

// ConsoleFor is given the options and the host's facts but not the drop file's contents, so the
// mere naming of a drop file decides. Without --local it rules out the own terminal, leaving
// ZELGARTH_LOCAL's device or, if that is not set, no console at all.
TEST(ConsoleFor, StartUpMessagesGoOnlyToTheSysop) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string sysopDevice;
        StartUpConsole::Where where;
    } rows[] = {
        {"no drop file", {}, "", StartUpConsole::Where::Own},
        {"no drop file, a wrong option", {"--bogus"}, "", StartUpConsole::Where::Own},
        {"a drop file: the own terminal may be the caller's", {"door.sys"}, "",
         StartUpConsole::Where::None},
        {"a drop file with --local", {"--local", "door.sys"}, "", StartUpConsole::Where::Own},
        {"--local wins over ZELGARTH_LOCAL", {"--local", "door.sys"}, "/dev/pts/3",
         StartUpConsole::Where::Own},
        {"ZELGARTH_LOCAL", {"door.sys"}, "/dev/pts/3", StartUpConsole::Where::Device},
        {"ZELGARTH_LOCAL without a drop file", {}, "/dev/pts/3", StartUpConsole::Where::Device},
    };
    for (const auto& row : rows) {
        // The parsed action is not checked here, because the row with a wrong option must get a
        // console too.
        const StartUpConsole console =
            ConsoleFor(ParseOptions(row.arguments), FactsOf({row.sysopDevice}));
        EXPECT_EQ(console.where, row.where) << row.name;
        // The path matters only for Device: the row where --local wins has a sysopDevice as well,
        // yet expects Own.
        if (row.where == StartUpConsole::Where::Device) {
            EXPECT_EQ(console.device, row.sysopDevice) << row.name;
        }
    }
}

}  // namespace
}  // namespace zel
