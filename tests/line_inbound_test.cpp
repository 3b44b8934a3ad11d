// The caller's input pipeline over a real socket: the stages each setting turns on, a lone ESC
// that becomes a key without costing the next one, a key's sequence cut across reads, a purge
// that keeps the telnet stream in step, and the rate bound that keeps a line without end from
// being taken without end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/linux/line_inbound.h"
#include "platform/linux/line_read.h"

namespace zel {
namespace {

struct Line {
    int door = -1, caller = -1;
    Line() {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        door = sv[0];
        caller = sv[1];
    }
    ~Line() {
        ::close(door);
        if (caller >= 0) ::close(caller);
    }
    void Types(std::string_view bytes) const {
        ASSERT_EQ(::write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void HangsUp() {
        ::close(caller);
        caller = -1;
    }
};

// Everything the pipeline gives the door for what the caller has sent so far.
std::string TakeAll(InboundLine& input, int fd) {
    std::string got;
    links::WaitReadable(fd, 5'000'000'000);
    for (int round = 0; round < 16; ++round) {
        input.Fill(fd);
        if (!input.HasByte()) break;
        while (input.HasByte()) got.push_back(static_cast<char>(input.Take()));
    }
    return got;
}

LineSettings With(bool telnet, bool utf8Keys) {
    LineSettings settings;
    settings.telnet = telnet;
    settings.utf8Keys = utf8Keys;
    return settings;
}

TEST(InboundLine, RunsTheStagesTheSettingsAskFor) {
    const std::string iacDoTtype = "\xff\xfd\x18";
    struct Row {
        const char* name;
        LineSettings settings;
        std::string caller;
        std::string door;
        std::string answers;
    };
    const Row rows[] = {
        {"raw: bytes as sent, keys folded", With(false, false), "a\xff\xfd\x18\r\n\x1b[Ab\xc3\xa9",
         "a\xff\xfd\x18\r\nb\xc3\xa9", ""},
        {"telnet", With(true, false), "a" + iacDoTtype + "\r\n\x1b[Ab\xff\xff", "a\rb\xff",
         "\xff\xfc\x18"},
        {"UTF-8", With(false, true), "caf\xc3\xa9\x1bOP\xe2\x95\x94", "caf\x82\xc9", ""},
        // A command may even sit inside a character: telnet comes out first.
        {"telnet and UTF-8", With(true, true), "caf\xc3\xff\xf1\xa9!", "caf\x82!", ""},
    };
    for (const Row& row : rows) {
        Line line;
        InboundLine input(row.settings);
        input.Opening();
        line.Types(row.caller);
        EXPECT_EQ(TakeAll(input, line.door), row.door) << row.name;
        EXPECT_EQ(input.TakeAnswers(), row.answers) << row.name;
        EXPECT_EQ(input.TakeAnswers(), "") << row.name << ": answers are handed out once";
    }
}

TEST(InboundLine, ALoneEscapeIsAKeyByTheTimeFillReturns) {
    Line line;
    InboundLine input(LineSettings{});
    line.Types("\x1b");
    ASSERT_TRUE(links::WaitReadable(line.door, 5'000'000'000));
    EXPECT_FALSE(input.Fill(line.door));
    ASSERT_TRUE(input.HasByte()) << "the door never sleeps on a held ESC";
    EXPECT_EQ(input.Take(), 0x1b);
    EXPECT_FALSE(input.HoldsEscape());
    line.Types("q");
    EXPECT_EQ(TakeAll(input, line.door), "q") << "the wait did not cost the next key";
}

TEST(InboundLine, ASequenceCutAcrossReadsIsStillOneKey) {
    // The read-ahead's room ends just after the ESC, so the rest of the arrow comes in the next
    // read.
    Line line;
    InboundLine input(LineSettings{});
    const std::string before(InboundLine::kCapacity - 2, 'a');
    line.Types(before + "\x1b[Ab");
    ASSERT_TRUE(links::WaitReadable(line.door, 5'000'000'000));
    input.Fill(line.door);
    EXPECT_EQ(input.Size(), before.size());
    EXPECT_TRUE(input.HoldsEscape());
    while (input.HasByte()) input.Take();
    EXPECT_EQ(TakeAll(input, line.door), "b");
}

TEST(InboundLine, AnEscapeBeforeAHangUpIsStillAKey) {
    Line line;
    InboundLine input(LineSettings{});
    line.Types("x\x1b");
    line.HangsUp();
    ASSERT_TRUE(links::WaitReadable(line.door, 5'000'000'000));
    EXPECT_TRUE(input.Fill(line.door)) << "the line is gone";
    std::string got;
    while (input.HasByte()) got.push_back(static_cast<char>(input.Take()));
    EXPECT_EQ(got, "x\x1b");
}

TEST(InboundLine, APurgeKeepsTheTelnetStreamInStep) {
    Line line;
    InboundLine input(With(true, false));
    input.Opening();
    line.Types("typed ahead\xff\xfd");  // a command cut after its verb
    ASSERT_TRUE(links::WaitReadable(line.door, 5'000'000'000));
    EXPECT_FALSE(input.Purge(line.door));
    EXPECT_FALSE(input.HasByte());
    line.Types("\x18" "k");
    EXPECT_EQ(TakeAll(input, line.door), "k") << "the option byte is not taken for a key";
    EXPECT_EQ(input.TakeAnswers(), "\xff\xfc\x18");
}

TEST(InboundLine, TheRateBoundStopsALineWithoutEnd) {
    const int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(zero, 0);
    InboundLine input(LineSettings{});
    input.BoundRate(1);  // one byte a second: nothing more can be earned while the test runs
    std::size_t taken = 0;
    for (int round = 0; round < 100; ++round) {
        input.Fill(zero);
        if (!input.HasByte()) break;
        while (input.HasByte()) {
            input.Take();
            ++taken;
        }
    }
    EXPECT_GE(taken, InboundLine::kCapacity - 1) << "the first burst is taken at once";
    EXPECT_LE(taken, InboundLine::kCapacity + 2);
    EXPECT_TRUE(input.Resting()) << "the line need not be watched now";
    ::close(zero);

    InboundLine unbounded(LineSettings{});
    EXPECT_FALSE(unbounded.Resting());
}

}  // namespace
}  // namespace zel
