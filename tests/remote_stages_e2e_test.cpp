// The caller's line stages in the real door: telnet on a socket it owns (the opening, a client's
// negotiation, commands inside a headline, 255 doubled), a real telnet client played through a
// whole visit, a UTF-8 caller, and UTF-8 keys under code page 437 screens. Each caller is a
// real process on a real socket.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "line/utf8.h"
#include "tests/support/doorrun.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

const std::string IAC = "\xff", WILL = "\xfb", DO = "\xfd", DONT = "\xfe", SB = "\xfa",
                  SE = "\xf0", NOP = "\xf1", ECHOING = "\x01", SGA = "\x03", NAWS = "\x1f";

std::string LastLine(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines.empty() ? std::string() : lines.back();
}

DoorRunOptions On(CallerLine line, std::vector<std::string> arguments = {}) {
    DoorRunOptions options;
    options.line = line;
    options.arguments = std::move(arguments);
    return options;
}

class RemoteStages : public ::testing::Test {
protected:
    RemoteStages() { CopyDemo(dir); }

    // From the first prompt to the empty headline field; the bytes received so far.
    static std::size_t ToTheField(DoorRun& door) {
        door.CallerTypes("y");
        EXPECT_TRUE(door.CallerReceives("Add your own Headline.")) << Printable(door.CallerBytes());
        door.CallerTypes("a");
        EXPECT_TRUE(door.CallerReceives("\x1b[78D"));
        return door.CallerBytes().size();
    }

    // Ends the headline typed since `mark` with `enter`, confirms it and leaves; the line that
    // was stored.
    std::string StoreAndLeave(DoorRun& door, std::size_t mark, const std::string& enter) {
        door.CallerTypes(enter);
        EXPECT_TRUE(door.CallerReceives("Is this correct?", mark));
        const std::size_t asked = door.CallerBytes().size();
        door.CallerTypes("y");
        EXPECT_TRUE(door.CallerReceives("Add your own Headline.", asked));
        door.CallerTypes("n");
        EXPECT_EQ(door.ExitStatus(), 0);
        EXPECT_EQ(door.StandardError(), "");
        return LastLine(dir.Read("ZELGART.DAT"));
    }

    ScratchDir dir;
};

TEST_F(RemoteStages, TelnetOnTheDoorsOwnSocket) {
    DoorRun door(dir, On(CallerLine::InheritedSocket, {"--telnet"}));
    const std::string opening = IAC + WILL + ECHOING + IAC + WILL + SGA;
    ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
    EXPECT_EQ(Printable(door.CallerBytes().substr(0, opening.size())), Printable(opening))
        << "the door asks for character mode with its echo before anything else";

    // A client's usual answer: both agreed, and its window size offered and sent.
    door.CallerTypes(IAC + DO + ECHOING + IAC + DO + SGA + IAC + WILL + NAWS + IAC + SB + NAWS +
                     std::string("\0\x50\0\x19", 4) + IAC + SE);
    const std::size_t mark = ToTheField(door);
    const std::string beforeField = door.CallerBytes();
    EXPECT_EQ(std::count(beforeField.begin(), beforeField.end(), '\xff'), 2 + 1)
        << "one answer (DONT NAWS) and nothing for the agreements: " << Printable(beforeField);
    EXPECT_NE(beforeField.find(IAC + DONT + NAWS), std::string::npos);

    // Commands inside the headline are taken out; IAC IAC is a 255, which the echo doubles;
    // Enter from a client not in binary mode is CR NUL.
    door.CallerTypes("Big" + IAC + NOP + " ne" + IAC + SB + "\x18" + "junk" + IAC + SE + "ws" +
                     IAC + IAC + "!");
    ASSERT_TRUE(door.CallerReceives("!", mark));
    EXPECT_EQ(Printable(door.CallerBytes().substr(mark)), Printable("Big news\xff\xff!"));
    EXPECT_EQ(Printable(StoreAndLeave(door, mark, std::string("\r\0", 2))),
              Printable("Big news\xff!"));
}

TEST_F(RemoteStages, ARealTelnetClientGetsACleanVisit) {
    if (::access("/usr/bin/telnet", X_OK) != 0) GTEST_SKIP() << "no telnet client installed";
    DoorRun door(dir, On(CallerLine::TelnetClient));
    ASSERT_TRUE(door.CallerReceives("to return to BBS.")) << Printable(door.CallerBytes());
    // In character mode a key goes out at once, without Enter.
    const std::size_t mark = ToTheField(door);
    const std::string headline = "Telnet caller";
    for (char key : headline) {
        const std::size_t before = door.CallerBytes().size();
        door.CallerTypes(std::string(1, key));
        ASSERT_TRUE(door.CallerReceives(std::string(1, key), before)) << key;
    }
    EXPECT_EQ(StoreAndLeave(door, mark, "\r"), headline)
        << "the CR NUL or CR LF of Enter left nothing behind";
    // One echo per key, from the door: the client echoed nothing itself.
    const std::string field = door.CallerBytes().substr(mark);
    EXPECT_EQ(Printable(field.substr(0, field.find("\r\n"))), Printable(headline));
    EXPECT_TRUE(door.CallerReceives("Connection closed by foreign host."));
}

TEST_F(RemoteStages, AUtf8CallerGetsGlyphsAndTypesThem) {
    std::string raw;
    {
        // The same door's first screen in CP437, to compare with.
        DoorRun plain(dir, On(CallerLine::InheritedSocket));
        ASSERT_TRUE(plain.CallerReceives("to return to BBS."));
        raw = plain.CallerBytes();
    }
    DoorRun door(dir, On(CallerLine::InheritedSocket, {"--utf8"}));
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ASSERT_NE(std::count_if(raw.begin(), raw.end(), [](char ch) { return ch & 0x80; }), 0);
    EXPECT_EQ(Printable(door.CallerBytes()), Printable(Cp437ToUtf8(raw)));

    const std::size_t mark = ToTheField(door);
    // é and ╬ have codes; € has none and is dropped; the echo is UTF-8 again.
    door.CallerTypes("Caf\xc3\xa9 \xe2\x82\xac\xe2\x95\xac!");
    ASSERT_TRUE(door.CallerReceives("!", mark));
    EXPECT_EQ(Printable(door.CallerBytes().substr(mark)), Printable("Café ╬!"));
    EXPECT_EQ(Printable(StoreAndLeave(door, mark, "\r")), Printable("Caf\x82 \xce!"));
}

// A host that turns the door's screens into UTF-8 itself but passes the caller's keys on as
// they are typed: the keys are taken as UTF-8, and the screens and the echo go out in code
// page 437 for the host to convert.
TEST_F(RemoteStages, Utf8KeysWithCodePage437Screens) {
    std::string raw;
    {
        DoorRun plain(dir, On(CallerLine::InheritedSocket));
        ASSERT_TRUE(plain.CallerReceives("to return to BBS."));
        raw = plain.CallerBytes();
    }
    DoorRun door(dir, On(CallerLine::InheritedSocket, {"--utf8-keys"}));
    ASSERT_TRUE(door.CallerReceives("to return to BBS."));
    ASSERT_NE(std::count_if(raw.begin(), raw.end(), [](char ch) { return ch & 0x80; }), 0);
    EXPECT_EQ(Printable(door.CallerBytes()), Printable(raw)) << "the first screen unconverted";

    const std::size_t mark = ToTheField(door);
    door.CallerTypes("Caf\xc3\xa9 \xe2\x95\xac!");
    ASSERT_TRUE(door.CallerReceives("!", mark));
    EXPECT_EQ(Printable(door.CallerBytes().substr(mark)), Printable("Caf\x82 \xce!"));
    EXPECT_EQ(Printable(StoreAndLeave(door, mark, "\r")), Printable("Caf\x82 \xce!"));
}

}  // namespace
}  // namespace zel::test
