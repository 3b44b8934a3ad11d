// The real door over a data file holding one line of gigabytes, sparse on disk, under a limit
// of 1 GB of address space: the caller gets the headline screen with that line and its
// underline exact, byte for byte, while the door stays within a few megabytes; and a file cut
// or grown behind the lock's back while the line goes out gives the line as far as it was there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/doorrun.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"

namespace zel::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
const std::string kLineStart = "Extra! A headline as long as the disk allows: ";
const std::string kLineEnd = " - and that was all.";

// What arrives after the prompt's "y", read as a sequence of pieces: literal texts and runs of
// one byte of any length, whose lengths are noted. Gigabytes pass through it in constant space.
class ScreenReader {
public:
    struct Piece {
        std::string literal;  // empty for a run
        char runOf = 0;
    };
    explicit ScreenReader(std::vector<Piece> pieces) : pieces(std::move(pieces)) {}

    // Takes what arrived; false once the bytes differ from the pieces.
    bool Feed(std::string_view bytes) {
        while (!bytes.empty() && !Done() && failure.empty()) {
            const Piece& piece = pieces[at];
            if (!piece.literal.empty()) {
                const std::size_t take = std::min(bytes.size(), piece.literal.size() - inLiteral);
                if (bytes.substr(0, take) != std::string_view(piece.literal).substr(inLiteral, take)) {
                    failure = "piece " + std::to_string(at) + " expected " +
                              Printable(piece.literal.substr(inLiteral, take)) + ", got " +
                              Printable(bytes.substr(0, take)) + " after " +
                              std::to_string(received) + " bytes";
                    return false;
                }
                bytes.remove_prefix(take);
                received += take;
                inLiteral += take;
                if (inLiteral == piece.literal.size()) Next();
            } else {
                const std::size_t run = bytes.find_first_not_of(piece.runOf);
                const std::size_t take = run == std::string_view::npos ? bytes.size() : run;
                runs.back() += take;
                received += take;
                bytes.remove_prefix(take);
                if (run != std::string_view::npos) Next();
            }
        }
        rest += bytes;
        return failure.empty();
    }
    bool Done() const { return at == pieces.size(); }
    // What arrived after the last piece.
    const std::string& Rest() const { return rest; }
    // The lengths of the runs, in order.
    const std::vector<std::uint64_t>& Runs() const { return runs; }
    const std::string& Failure() const { return failure; }

private:
    void Next() {
        ++at;
        inLiteral = 0;
        if (!Done() && pieces[at].literal.empty()) runs.push_back(0);
    }
    std::vector<Piece> pieces;
    std::size_t at = 0;
    std::size_t inLiteral = 0;
    std::vector<std::uint64_t> runs;
    std::uint64_t received = 0;
    std::string failure;
    std::string rest;
};

// A line of `lineBytes` characters: the start, NUL bytes (a hole in the file, which costs no
// disk), the end text, and CR LF unless `lineEnd` is false.
void WriteSparseDataFile(const ScratchDir& dir, std::uint64_t lineBytes, bool lineEnd) {
    const std::string path = (dir.path() / "ZELGART.DAT").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string tail = kLineEnd + (lineEnd ? "\r\n" : "");
    ASSERT_EQ(write(fd, kLineStart.data(), kLineStart.size()), static_cast<ssize_t>(kLineStart.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(lineBytes - kLineEnd.size())), 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(lineBytes - kLineEnd.size())),
              static_cast<ssize_t>(tail.size()));
    close(fd);
}

long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string text; std::getline(status, text);) {
        if (text.rfind(field + ":", 0) == 0) return std::stol(text.substr(field.size() + 1));
    }
    return -1;
}

// The caller's end of a socket the door has for its standard input and output.
class Caller {
public:
    explicit Caller(Fd line) : line(std::move(line)) {}

    // Reads until `done` holds for what has arrived (each read handed to `take` first, and kept
    // only while `keep` says so); false at the deadline or when the line ends.
    bool ReadUntil(const std::function<bool(std::string_view)>& take,
                   const std::function<bool()>& done, std::chrono::seconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        std::vector<char> block(1 << 20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd ready{line.get(), POLLIN, 0};
            if (poll(&ready, 1, 1000) <= 0) continue;
            const ssize_t got = read(line.get(), block.data(), block.size());
            if (got <= 0) return false;
            if (!take(std::string_view(block.data(), static_cast<std::size_t>(got)))) return false;
        }
        return true;
    }
    void Types(std::string_view keys) { line.WriteAll(keys); }

private:
    Fd line;
};

// The door started in `dir` for a caller on a socket (DOOR.SYS naming COM1, the socket its
// standard input and output), limited to 1 GB of address space.
class DoorOnSocket {
public:
    explicit DoorOnSocket(const ScratchDir& dir) {
        dir.Write("DOOR.SYS", DoorSysFile(true));
        SocketPair socket = OpenSocketPair();
        Fd errorFile(open(ErrorsPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ChildLaunch launch;
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer's shadow memory needs terabytes of address space; without it, 1 GB.
        launch.argv = {"/usr/bin/prlimit", "--as=" + std::to_string(kGigabyte)};
#endif
        launch.argv.push_back(ZEL_DOOR_BINARY);
        launch.argv.push_back("door.sys");
        launch.env = {"TERM=xterm", "LANG=C.UTF-8"};
        launch.cwd = dir.path().string();
        launch.stdinFd = launch.stdoutFd = socket.door.get();
        launch.stderrFd = errorFile.get();
        door = std::make_unique<Child>(launch);
        caller = std::make_unique<Caller>(std::move(socket.test));
    }

    // Reads to the first prompt and answers it with Y.
    void ReadTheHeadlines() {
        std::string head;
        ASSERT_TRUE(caller->ReadUntil(
            [&](std::string_view got) {
                head += got;
                return true;
            },
            [&] { return head.find("to return to BBS.") != std::string::npos; }, 30s))
            << Printable(head);
        caller->Types("y");
    }
    long PeakKb() const { return StatusKb(door->pid(), "VmHWM"); }
    // Leaves at the menu; the exit status.
    int Leave() {
        caller->Types("n");
        return door->Wait(30s);
    }
    std::string StandardError() const {
        std::ifstream file(ErrorsPath());
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<Caller> caller;

private:
    std::string ErrorsPath() const { return (logs.path() / "stderr").string(); }
    ScratchDir logs;
    std::unique_ptr<Child> door;
};

// What the door needs at the headline menu of the demo directory.
long DemoPeakKb() {
    static const long peak = [] {
        ScratchDir dir;
        CopyDemo(dir);
        DoorOnSocket door(dir);
        door.ReadTheHeadlines();
        std::string got;
        const bool menu = door.caller->ReadUntil(
            [&](std::string_view bytes) {
                got += bytes;
                return true;
            },
            [&] { return got.find("} Add your own Headline.") != std::string::npos; }, 30s);
        const long kb = door.PeakKb();
        EXPECT_TRUE(menu);
        EXPECT_EQ(door.Leave(), 0);
        return kb;
    }();
    return peak;
}

struct LongLineCase {
    const char* name;
    std::uint64_t lineBytes;
    bool lineEnd;
    enum { Kept, Cut, Grown } change;
};

class LongLine : public ::testing::TestWithParam<LongLineCase> {};

TEST_P(LongLine, ReachesTheCallerWholeInBoundedMemory) {
    const LongLineCase param = GetParam();
    const long demoPeakKb = DemoPeakKb();
    ScratchDir dir;
    CopyDemo(dir);
    WriteSparseDataFile(dir, param.lineBytes, param.lineEnd);
    if (testing::Test::HasFatalFailure()) return;
    DoorOnSocket door(dir);
    door.ReadTheHeadlines();
    if (testing::Test::HasFatalFailure()) return;
    Caller& caller = *door.caller;

    std::string head;
    // Everything from the line on is read piece by piece: the line's text, its CR LF, the
    // underline ("[", one hyphen for each character but the last two, "--]") and the menu.
    const bool endShown = param.change != LongLineCase::Cut;
    ScreenReader screen({{"\x1b[37m " + kLineStart},
                         {"", '\0'},
                         {(endShown ? kLineEnd : "") + "\r\n\x1b[34m["},
                         {"", '-'},
                         {"]\r\n\r\n\x1b[36mPress {"}});
    const std::string lineMark = "\r\n\r\n\x1b[37m " + kLineStart;
    bool onTheLine = false;
    std::uint64_t lineReceived = 0;
    const std::string path = (dir.path() / "ZELGART.DAT").string();
    std::uint64_t cutAt = 0;
    bool changed = false;
    const auto take = [&](std::string_view got) {
        if (!onTheLine) {
            head += got;
            const std::size_t mark = head.find(lineMark);
            if (mark == std::string::npos) return true;
            onTheLine = true;
            got = std::string_view(head).substr(mark + 4);
        }
        lineReceived += got.size();
        // Once 8 MB of the line have arrived, the file changes behind the door's lock: cut
        // well past what the door can have read ahead, or grown past its last line.
        if (!changed && lineReceived > (std::uint64_t{8} << 20) && param.change != LongLineCase::Kept) {
            changed = true;
            const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
            if (param.change == LongLineCase::Cut) {
                cutAt = lineReceived + (std::uint64_t{64} << 20);
                EXPECT_EQ(ftruncate(fd, static_cast<off_t>(cutAt)), 0);
            } else {
                const std::string more = "\r\nGrown while the line went out\r\n";
                EXPECT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
            }
            close(fd);
        }
        return screen.Feed(got);
    };
    ASSERT_TRUE(caller.ReadUntil(take, [&] { return screen.Done(); }, 100s))
        << screen.Failure() << " (" << lineReceived << " bytes of the line arrived)";
    const long peakKb = door.PeakKb();
    RecordProperty("VmHWM_kB", static_cast<int>(peakKb));
    RecordProperty("demo_VmHWM_kB", static_cast<int>(demoPeakKb));
    std::string menu = screen.Rest();
    ASSERT_TRUE(caller.ReadUntil(
        [&](std::string_view got) {
            menu += got;
            return true;
        },
        [&] { return menu.find("} Add your own Headline.") != std::string::npos; }, 30s));

    ASSERT_EQ(screen.Runs().size(), 2u);
    const std::uint64_t nulBytes = screen.Runs()[0];
    const std::uint64_t expectedNuls =
        param.change == LongLineCase::Cut ? cutAt - kLineStart.size()
                                          : param.lineBytes - kLineStart.size() - kLineEnd.size();
    EXPECT_EQ(nulBytes, expectedNuls);
    const std::uint64_t lineLength = kLineStart.size() + nulBytes + (endShown ? kLineEnd.size() : 0);
    // "[", L - 2 hyphens and "--]": L hyphens before the "]".
    EXPECT_EQ(screen.Runs()[1], lineLength);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peakKb, demoPeakKb + 4096) << "peak resident kB at the menu; " << demoPeakKb
                                         << " kB with the demo's data file";
#endif
    EXPECT_EQ(door.Leave(), 0);
    EXPECT_EQ(door.StandardError(), "");
}

// Under the sanitizer every byte costs several times as much: half a gigabyte stands for two.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t kLongestLine = kGigabyte / 2;
#else
constexpr std::uint64_t kLongestLine = 2 * kGigabyte;
#endif

INSTANTIATE_TEST_SUITE_P(
    DataFiles, LongLine,
    ::testing::Values(LongLineCase{"TwoGigabytes", kLongestLine, true, LongLineCase::Kept},
                      LongLineCase{"CutWhileSent", kGigabyte / 4, true, LongLineCase::Cut},
                      LongLineCase{"GrownWhileSent", kGigabyte / 4, false, LongLineCase::Grown}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zel::test
