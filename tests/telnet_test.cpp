// The telnet stages of the caller's line: what the door says at the start, commands and
// subnegotiations taken out of the caller's bytes (whole and cut anywhere), the answers the
// client gets, Enter as one CR, and 255 doubled on the way out.
#include <gtest/gtest.h>

#include <string>

#include "line/telnet.h"

namespace zel {
namespace {

// Telnet bytes spelled out, so the rows read as the protocol does.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe",
                  SB = "\xfa", SE = "\xf0", ECHO = "\x01", SGA = "\x03", TTYPE = "\x18",
                  NAWS = "\x1f", BINARY = std::string(1, '\0'), NOP = "\xf1", AYT = "\xf6";

struct Result {
    std::string data, answers;
};

Result Receive(const std::string& bytes, std::size_t piece) {
    TelnetReceiver receiver;
    receiver.Opening();
    Result result;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        receiver.Take(std::string_view(bytes).substr(at, piece), result.data, result.answers);
    }
    return result;
}

TEST(TelnetReceiver, OpensWithEchoAndSuppressGoAhead) {
    TelnetReceiver receiver;
    EXPECT_EQ(receiver.Opening(), IAC + WILL + ECHO + IAC + WILL + SGA);
}

TEST(TelnetReceiver, TakesCommandsOutAndAnswersOnlyWhatChangesAState) {
    struct Row {
        const char* name;
        std::string client;
        std::string data;
        std::string answers;
    };
    const Row rows[] = {
        {"plain text", "hello", "hello", ""},
        {"our requests granted", IAC + DO + ECHO + IAC + DO + SGA + "x", "x", ""},
        {"our requests refused", IAC + DONT + ECHO + IAC + DONT + SGA, "", ""},
        {"granted twice is still one agreement", IAC + DO + ECHO + IAC + DO + ECHO, "", ""},
        {"granted, then switched off", IAC + DO + ECHO + IAC + DONT + ECHO, "",
         IAC + WONT + ECHO},
        {"refused, then asked for after all", IAC + DONT + ECHO + IAC + DO + ECHO, "",
         IAC + WILL + ECHO},
        {"other options of ours refused", IAC + DO + TTYPE + IAC + DO + BINARY, "",
         IAC + WONT + TTYPE + IAC + WONT + BINARY},
        {"the client's options refused", IAC + WILL + NAWS + IAC + WILL + ECHO, "",
         IAC + DONT + NAWS + IAC + DONT + ECHO},
        {"the client suppressing go-aheads agreed once", IAC + WILL + SGA + IAC + WILL + SGA, "",
         IAC + DO + SGA},
        // An answer to our refusal is never answered again, so no two ends loop.
        {"the client's acknowledgements are not answered",
         IAC + DO + TTYPE + IAC + DONT + TTYPE + IAC + WILL + NAWS + IAC + WONT + NAWS, "",
         IAC + WONT + TTYPE + IAC + DONT + NAWS},
        {"agreed option withdrawn by the client", IAC + WILL + SGA + IAC + WONT + SGA, "",
         IAC + DO + SGA + IAC + DONT + SGA},
        {"IAC IAC is a data 255", "a" + IAC + IAC + "b", "a\xff" "b", ""},
        {"two-byte commands dropped", "a" + IAC + NOP + "b" + IAC + AYT + "c", "abc", ""},
        {"subnegotiation dropped whole", "a" + IAC + SB + TTYPE + BINARY + "XTERM" + IAC + SE + "b",
         "ab", ""},
        {"IAC IAC and SE inside a subnegotiation", IAC + SB + NAWS + IAC + IAC + SE + "\x50" + IAC + SE + "z",
         "z", ""},
        {"a command inside a headline", "Big" + IAC + DO + TTYPE + " news", "Big news",
         IAC + WONT + TTYPE},
        {"CR NUL is one CR", std::string("a\r\0b", 4), "a\rb", ""},
        {"CR LF is one CR", "a\r\nb", "a\rb", ""},
        {"a lone CR and a lone LF stay", "a\rb\nc", "a\rb\nc", ""},
        {"CR CR NUL is two CRs", std::string("\r\r\0", 3), "\r\r", ""},
        {"NUL and LF not after CR stay", std::string("\0\n", 2), std::string("\0\n", 2), ""},
        {"8-bit data passes", "\x80\xb0\xfe", "\x80\xb0\xfe", ""},
    };
    for (const Row& row : rows) {
        for (std::size_t piece : {row.client.size() + 1, std::size_t{1}, std::size_t{2}}) {
            const Result got = Receive(row.client, piece);
            EXPECT_EQ(got.data, row.data) << row.name << ", pieces of " << piece;
            EXPECT_EQ(got.answers, row.answers) << row.name << ", pieces of " << piece;
        }
    }
}

TEST(TelnetReceiver, RepeatedRequestsGetOneRefusalEach) {
    // A client that keeps asking is refused each time, as the protocol wants; the door itself
    // never asks again.
    const Result got = Receive(IAC + DO + TTYPE + IAC + DO + TTYPE, 64);
    EXPECT_EQ(got.answers, IAC + WONT + TTYPE + IAC + WONT + TTYPE);
}

TEST(DoubleTelnetIac, DoublesEvery255AndNothingElse) {
    struct Row {
        const char* name;
        std::string door, line;
    };
    const Row rows[] = {
        {"nothing", "", ""},
        {"text and controls", "\x1b[2J\r\n\xb0\xfe", "\x1b[2J\r\n\xb0\xfe"},
        {"one 255", "a\xff" "b", "a\xff\xff" "b"},
        {"255s in a row and at the ends", "\xff\xff" "x\xff", "\xff\xff\xff\xff" "x\xff\xff"},
    };
    for (const Row& row : rows) EXPECT_EQ(DoubleTelnetIac(row.door), row.line) << row.name;
}

}  // namespace
}  // namespace zel
