// The output side of the caller's line as pure parts: the bounded transmit queue keeps the
// door's bytes in order and takes no more than it holds; the window of what the kernel may hold
// follows the pace at which the line empties it; the writer runs what waits for the first
// bytes once they are written, and knows what a pseudo-terminal still holds for the BBS.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/linux/outputqueue.h"
#include "tests/support/process.h"

namespace zel::links {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(OutputQueue, KeepsTheBytesInOrderAndTakesOnlyWhatFits) {
    OutputQueue queue;
    const std::string first(OutputQueue::kCapacity - 10, 'a');
    EXPECT_EQ(queue.Append(first), first.size());
    EXPECT_EQ(queue.Append("0123456789ABCDEF"), 10u) << "the rest does not fit";
    EXPECT_EQ(queue.Append("more"), 0u);
    queue.Drop(first.size() - 2);
    EXPECT_EQ(queue.Front(), "aa0123456789");
    // Room at the front is used again, and the order stays.
    EXPECT_EQ(queue.Append("XYZ"), 3u);
    EXPECT_EQ(queue.Front(), "aa0123456789XYZ");
    queue.Drop(100);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Append("z"), 1u);
    EXPECT_EQ(queue.Front(), "z");
}

// Each step: the window is asked for room with `unsent` in the kernel at `atMs`, and then
// `written` bytes are written; `room` is what it answered.
struct Step {
    std::int64_t atMs;
    std::size_t unsent;
    std::size_t room;
    std::size_t written;
};

struct WindowCase {
    const char* name;
    std::vector<Step> steps;
    std::size_t size;  // the window afterwards
};

TEST(LineWindow, FollowsThePaceOfTheLine) {
    const std::vector<WindowCase> cases = {
        {"starts at about a second of a 2400 bps line", {{0, 0, 256, 0}}, 256},
        {"full: no room", {{0, 0, 256, 256}, {1, 300, 0, 0}}, 256},
        {"a fast line empties it at once: the largest window",
         {{0, 0, 256, 256}, {0, 0, LineWindow::kLargest, 0}},
         LineWindow::kLargest},
        {"2400 bytes a second: half a second of it",
         {{0, 0, 256, 256}, {107, 0, 1196, 0}},
         1196},
        {"240 bytes a second: never below the smallest",
         {{0, 0, 256, 256}, {1070, 0, 256, 0}},
         256},
        {"256 KB a second: half a second of it",
         {{0, 0, 256, 256}, {1, 0, 128000, 128000}},
         128000},
        {"a line that stays behind halves it",
         {{0, 0, 256, 256}, {1, 0, 128000, 128000}, {2100, 80000, 0, 0}},
         64000},
        {"a line that keeps up keeps it",
         {{0, 0, 256, 256}, {1, 0, 128000, 128000}, {2100, 40000, 88000, 0}},
         128000},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineWindow window;
        for (const Step& step : c.steps) {
            EXPECT_EQ(window.Room(step.unsent, step.atMs * kMs), step.room) << "at " << step.atMs;
            if (step.written > 0) window.Wrote(step.written, step.atMs * kMs);
        }
        EXPECT_EQ(window.Size(), c.size);
    }
}

// How long the line takes for so many bytes, at the pace it last emptied the window at: what a
// door whose window is full waits before it looks again.
TEST(LineWindow, KnowsTheTimeTheLineTakesFromItsPace) {
    LineWindow window;
    EXPECT_EQ(window.NanosecondsFor(1000), 0u);  // no pace yet
    window.Room(0, 0);
    window.Wrote(256, 0);
    EXPECT_EQ(window.NanosecondsFor(1000), 0u);  // still not emptied
    window.Room(0, 10 * kMs);  // 256 bytes in 10 ms: 25,600 a second
    EXPECT_EQ(window.NanosecondsFor(128), 5'000'000u);
    EXPECT_EQ(window.NanosecondsFor(25600), 1'000'000'000u);
}

// A full window on a local socket is waited out on the socket's writability, which comes once
// the window has room again, so the door sleeps until then rather than for a guess. The first,
// smallest window is far under the kernel's own least buffer, which may say writable while the
// window is full, and keeps the guess.
TEST(PacedWriter, AFullWindowOnALocalSocketIsWaitedOutOnItsWritability) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    PacedWriter writer;
    writer.Open(ends[0], PacedWriter::Kind::Socket);
    const std::string block(4096, 'x');
    char sink[4096];
    const auto writable = [&] {
        pollfd poller{ends[0], POLLOUT, 0};
        return poll(&poller, 1, 0) == 1;
    };

    EXPECT_EQ(writer.Write(block), static_cast<std::ptrdiff_t>(LineWindow::kSmallest));
    EXPECT_EQ(writer.Write(block), 0);
    EXPECT_FALSE(writer.WaitsForWritable());
    ASSERT_GT(read(ends[1], sink, sizeof sink), 0);

    // Taken at once: the window opens to its largest, and is filled before the kernel's buffer.
    std::size_t written = 0;
    while (const std::ptrdiff_t put = writer.Write(block)) {
        ASSERT_GT(put, 0);
        written += static_cast<std::size_t>(put);
    }
    EXPECT_GT(written, LineWindow::kLargest / 2);
    EXPECT_FALSE(writer.KernelFull());
    EXPECT_TRUE(writer.WaitsForWritable());
    EXPECT_FALSE(writable());
    while (!writable()) ASSERT_GT(read(ends[1], sink, sizeof sink), 0);
    EXPECT_GT(writer.Write(block), 0);
    close(ends[0]);
    close(ends[1]);
}

// A full window cuts UTF-8 only between characters, however the characters fall against it; the
// door's own bytes are cut where the window ends.
TEST(PacedWriter, AWindowCutsUtf8OnlyBetweenCharacters) {
    const std::string box = "\xe2\x95\x90";  // one character, three bytes
    const struct {
        const char* name;
        std::string bytes;
        Cuts cuts;
        std::size_t written;  // by the first, smallest window of 256
    } rows[] = {
        {"boxes from the start", std::string(), Cuts::BetweenUtf8Characters, 255},
        {"one letter before them", "a", Cuts::BetweenUtf8Characters, 256},
        {"two letters before them", "ab", Cuts::BetweenUtf8Characters, 254},
        {"a two-byte letter before them", "\xc3\xa9", Cuts::BetweenUtf8Characters, 254},
        {"bytes that may be cut anywhere", std::string(), Cuts::Anywhere, 256},
    };
    for (const auto& row : rows) {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        PacedWriter writer;
        writer.Open(ends[0], PacedWriter::Kind::Socket);
        std::string bytes = row.bytes;
        while (bytes.size() < 1000) bytes += box;
        EXPECT_EQ(writer.Write(bytes, row.cuts), static_cast<std::ptrdiff_t>(row.written))
            << row.name;
        // The window stays full until the line takes what it holds.
        const std::string_view rest = std::string_view(bytes).substr(row.written);
        EXPECT_EQ(writer.Write(rest, row.cuts), 0) << row.name;
        close(ends[0]);
        close(ends[1]);
    }
}

// A pseudo-terminal reads 0 for its output queue whatever it holds. What was written to it
// counts as unsent until the BBS has read it down to its last few bytes, however many writes
// and partial reads came between; a pipe is measured as before.
TEST(PacedWriter, APseudoTerminalHoldsWhatItWasGivenUntilTheBbsHasReadIt) {
    test::PtyPair pty = test::OpenPty();
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave.get(), &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(pty.slave.get(), TCSANOW, &raw), 0);
    fcntl(pty.slave.get(), F_SETFL, fcntl(pty.slave.get(), F_GETFL) | O_NONBLOCK);

    PacedWriter writer;
    writer.Open(pty.slave.get(), PacedWriter::Kind::Terminal);
    EXPECT_EQ(writer.Unsent(), 0u);
    ASSERT_EQ(writer.Write(std::string(150, 'a')), 150);
    ASSERT_EQ(writer.Write(std::string(100, 'b')), 100);
    EXPECT_EQ(writer.Unsent(), 250u);
    char got[512];
    ASSERT_EQ(read(pty.master.get(), got, 100), 100);  // 150 left: more than its last few
    EXPECT_EQ(writer.Unsent(), 250u);
    ASSERT_EQ(read(pty.master.get(), got, sizeof got), 150);
    EXPECT_EQ(writer.Unsent(), 0u);
    // Written again after the catch-up: held again, and the writes' own wakes are no catch-up.
    ASSERT_EQ(writer.Write("more"), 4);
    EXPECT_EQ(writer.Unsent(), 4u);
    EXPECT_EQ(writer.Unsent(), 4u);

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    test::Fd readEnd(ends[0]), writeEnd(ends[1]);
    fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
    PacedWriter pipeWriter;
    pipeWriter.Open(writeEnd.get(), PacedWriter::Kind::Pipe);
    ASSERT_EQ(pipeWriter.Write("abc"), 3);
    EXPECT_EQ(pipeWriter.Unsent(), 3u);
    ASSERT_EQ(read(readEnd.get(), got, sizeof got), 3);
    EXPECT_EQ(pipeWriter.Unsent(), 0u);
}

}  // namespace
}  // namespace zel::links
