// The sysop's terminal for real: painter, keyboard and command interpreter on a pseudo-terminal
// opened as a named device, with a terminal emulator reading back what the sysop would see, and
// the assembled platform's fallbacks and restore. A thread drains the terminal's output, so no
// paint can block on a full pty buffer.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include <curses.h>

#include "platform/linux/console.h"
#include "platform/cp437.h"
#include "platform/linux/endrequests.h"
#include "platform/linux/keyboard.h"
#include "runtime/linuxplatform.h"
#include "platform/linux/shell.h"
#include "platform/linux/terminal.h"
#include "platform/linux/timeslice.h"
#include "tests/support/fakes.h"
#include "tests/support/process.h"
#include "tests/support/vtscreen.h"

namespace zel {
namespace {

// Platform options with the sysop's terminal given and everything else as by default.
LinuxPlatformOptions SysopOn(LinuxPlatformOptions::SysopTerminal terminal, std::string device) {
    LinuxPlatformOptions options;
    options.sysopTerminal = terminal;
    options.device = std::move(device);
    return options;
}

using namespace std::chrono_literals;
using test::PtyPair;
using test::VtScreen;

// Collects everything the terminal is sent, on its own thread.
class OutputCollector {
public:
    explicit OutputCollector(int fd) : fd(fd), thread([this] { Run(); }) {}
    ~OutputCollector() {
        stop = true;
        thread.join();
    }

    // Everything since the last call; waits until `done` holds for what has come, or 5 s.
    std::string TakeWhen(const std::function<bool(const std::string&)>& done) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return done(received); });
        std::string got;
        got.swap(received);
        return got;
    }
    // Everything that came within a short quiet spell; the painter writes before it returns,
    // so what a paint sent is complete by then.
    std::string TakeSettled() {
        std::this_thread::sleep_for(100ms);
        return TakeWhen([](const std::string&) { return true; });
    }

private:
    void Run() {
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            std::lock_guard lock(mutex);
            received.append(buffer, static_cast<std::size_t>(n));
            changed.notify_all();
        }
    }

    int fd;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::string received;
    std::thread thread;
};

// A sysop terminal on a pty: curses opened on the slave by name, the test at the master.
struct PtyTerminal {
    explicit PtyTerminal(const char* term, int rows = 25, int cols = 80)
        : pty(test::OpenPty(rows, cols)), output(pty.master.get()), vt(rows, cols, true) {
        setenv("TERM", term, 1);
        terminal = CursesTerminal::OpenDevice(pty.slaveName);
        if (terminal) console = std::make_unique<CursesConsole>(screen, *terminal);
        vt.Feed(output.TakeSettled());
    }

    void PaintAndRead(bool force = true) {
        console->Paint(force);
        vt.Feed(output.TakeSettled());
    }

    PtyPair pty;
    OutputCollector output;
    VtScreen vt;
    TextScreen screen;
    std::unique_ptr<CursesTerminal> terminal;
    std::unique_ptr<CursesConsole> console;
    test::FakeEndRequests endRequests;
};

void Write(TextScreen& screen, int row, int col, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        screen.Put(row, col + static_cast<int>(i), Cell{static_cast<std::uint8_t>(text[i]), attr});
    }
}

// 16-colour and 8-colour terminals (bright as bold on the latter) show the same picture.
class ConsolePaint : public ::testing::TestWithParam<const char*> {};

TEST_P(ConsolePaint, ShowsGlyphsAttributesAndCursor) {
    PtyTerminal t(GetParam());
    ASSERT_TRUE(t.terminal);
    Write(t.screen, 0, 0, "\xDB\xB0\xB1\xB2", 0x1E);    // blocks and shades, yellow on blue
    Write(t.screen, 1, 0, "\xC9\xCD\xBB", 0x07);         // box corner pieces
    Write(t.screen, 2, 0, "\x01\x7F\xFE", 0x4F);         // PC glyphs, white on red
    Write(t.screen, 3, 10, "Hi", 0x8A);                  // blinking light green
    t.screen.Put(24, 79, Cell{'Z', 0x70});               // the very last cell
    t.screen.SetCursor(10, 20);
    t.PaintAndRead();

    struct Expect {
        int row, col;
        char32_t glyph;
        std::uint8_t attr;
    };
    const Expect cells[] = {
        {1, 1, U'█', 0x1E}, {1, 2, U'░', 0x1E}, {1, 3, U'▒', 0x1E}, {1, 4, U'▓', 0x1E},
        {2, 1, U'╔', 0x07}, {2, 2, U'═', 0x07}, {2, 3, U'╗', 0x07},
        {3, 1, U'☺', 0x4F}, {3, 2, U'⌂', 0x4F}, {3, 3, U'■', 0x4F},
        {4, 11, U'H', 0x8A}, {4, 12, U'i', 0x8A}, {25, 80, U'Z', 0x70},
    };
    for (const Expect& e : cells) {
        EXPECT_EQ(t.vt.CharAt(e.row, e.col), static_cast<std::uint32_t>(e.glyph))
            << "row " << e.row << " col " << e.col;
        EXPECT_EQ(t.vt.PcAttributeAt(e.row, e.col), e.attr) << "row " << e.row << " col " << e.col;
    }
    EXPECT_EQ(t.vt.CursorRow(), 11);
    EXPECT_EQ(t.vt.CursorCol(), 21);
}

INSTANTIATE_TEST_SUITE_P(Terminals, ConsolePaint, ::testing::Values("xterm-256color", "xterm"));

// What the sysop sees of a PC attribute: 16 colours, 8 with bright as bold, or (no colours at
// all) bright as bold and any background as reverse video; blink on all three.
struct ColourTerminal {
    const char* mode;
    const char* term;
    std::uint8_t (*shown)(std::uint8_t attr);
};

void PrintTo(const ColourTerminal& terminal, std::ostream* out) { *out << terminal.term; }

std::uint8_t AsColoured(std::uint8_t attr) { return attr; }
std::uint8_t AsMonochrome(std::uint8_t attr) {
    const std::uint8_t base = (attr & 0x70) != 0 ? 0x70 : 0x07;
    return static_cast<std::uint8_t>(base | (attr & 0x88));
}

class ConsoleRepaint : public ::testing::TestWithParam<ColourTerminal> {};

// Every cell of the terminal, glyph and attribute, against the screen.
std::string TerminalDifference(const VtScreen& vt, const TextScreen& screen,
                               std::uint8_t (*shown)(std::uint8_t)) {
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int col = 0; col < TextScreen::kCols; ++col) {
            const Cell cell = screen.At(row, col);
            const auto glyph = static_cast<std::uint32_t>(Cp437ToUnicode(cell.ch));
            if (vt.CharAt(row + 1, col + 1) != glyph || vt.PcAttributeAt(row + 1, col + 1) != shown(cell.attr)) {
                return "row " + std::to_string(row) + " col " + std::to_string(col);
            }
        }
    }
    return "";
}

// Paints and takes in what the terminal receives until it shows the screen, or 10 s have gone
// (a loaded machine may hand the output over late); the difference that is left.
std::string PaintUntilShown(PtyTerminal& t, std::uint8_t (*shown)(std::uint8_t)) {
    t.console->Paint(true);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string difference = TerminalDifference(t.vt, t.screen, shown);
    while (!difference.empty() && std::chrono::steady_clock::now() < deadline) {
        t.vt.Feed(t.output.TakeWhen([](const std::string& got) { return !got.empty(); }));
        difference = TerminalDifference(t.vt, t.screen, shown);
    }
    t.vt.Feed(t.output.TakeSettled());  // the cursor's last move
    return difference;
}

// Repaints draw a row's changed run in one piece: a run inside a row, a row's two end cells
// with unchanged ones between, a whole row, and the terminal's bottom right corner alone must
// all come out cell for cell, in each colour mode.
TEST_P(ConsoleRepaint, ChangedRunsComeOutCellForCell) {
    PtyTerminal t(GetParam().term);
    ASSERT_TRUE(t.terminal);
    // Every attribute, over glyphs of block and box pieces and letters.
    for (int row = 0; row < TextScreen::kRows; ++row) {
        for (int col = 0; col < TextScreen::kCols; ++col) {
            const int n = row * TextScreen::kCols + col;
            const auto ch = static_cast<std::uint8_t>(n % 3 == 0 ? 'A' + n % 26 : 0xB0 + n % 48);
            t.screen.Put(row, col, Cell{ch, static_cast<std::uint8_t>(n % 256)});
        }
    }
    t.screen.SetCursor(3, 4);
    ASSERT_EQ(PaintUntilShown(t, GetParam().shown), "") << "first paint";

    struct Change {
        const char* name;
        void (*apply)(TextScreen&);
    };
    const Change changes[] = {
        {"a run inside a row",
         [](TextScreen& s) { Write(s, 3, 30, "\xC9\xCD\xCD\xBB run", 0x4E); }},
        {"the two end cells of a row",
         [](TextScreen& s) {
             s.Put(10, 0, Cell{'<', 0x9F});
             s.Put(10, 79, Cell{'>', 0x2A});
         }},
        {"a whole row", [](TextScreen& s) { Write(s, 0, 0, std::string(80, '\xDB'), 0x0C); }},
        {"the bottom right corner alone", [](TextScreen& s) { s.Put(24, 79, Cell{0xFE, 0x71}); }},
        {"the corner and the cell before it",
         [](TextScreen& s) { Write(s, 24, 78, "\xB2\xB1", 0x03); }},
        {"cells back as they were painted before",
         [](TextScreen& s) { Write(s, 3, 30, "A\xB1\xB2", 0x1E); }},
    };
    for (const Change& change : changes) {
        change.apply(t.screen);
        t.screen.SetCursor(20, 7);
        EXPECT_EQ(PaintUntilShown(t, GetParam().shown), "") << change.name;
        EXPECT_EQ(t.vt.CursorRow(), 21) << change.name;
        EXPECT_EQ(t.vt.CursorCol(), 8) << change.name;
    }
}

INSTANTIATE_TEST_SUITE_P(ColourModes, ConsoleRepaint,
                         ::testing::Values(ColourTerminal{"Sixteen", "xterm-256color", AsColoured},
                                           ColourTerminal{"Eight", "xterm", AsColoured},
                                           ColourTerminal{"None", "vt100", AsMonochrome}),
                         [](const auto& info) { return std::string(info.param.mode); });

// Sets the locale variables for one test and puts back what was there.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* lcAll, const char* lcCtype, const char* lang) {
        const char* values[] = {lcAll, lcCtype, lang};
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            const char* found = std::getenv(kNames[i]);
            saved[i] = found ? std::optional<std::string>(found) : std::nullopt;
            if (values[i]) {
                setenv(kNames[i], values[i], 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (saved[i]) {
                setenv(kNames[i], saved[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::optional<std::string> saved[3];
};

// A sysop who declares a locale without UTF-8 gets the ASCII stand-ins; with no locale set at
// all the glyphs are shown, as a modern terminal that nobody configured expects.
TEST(ConsolePaint, LocaleChoosesGlyphsOrAsciiStandIns) {
    struct Row {
        const char* name;
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        const char* frame;  // what the sysop sees for the codes 201, 205, 187, 219
    };
    const Row rows[] = {
        {"LANG=C", nullptr, nullptr, "C", "+-+#"},
        {"LC_ALL=POSIX over a UTF-8 LANG", "POSIX", nullptr, "C.UTF-8", "+-+#"},
        {"LC_CTYPE=C", nullptr, "C", nullptr, "+-+#"},
        {"nothing set", nullptr, nullptr, nullptr, "╔═╗█"},
        {"LANG=C.UTF-8", nullptr, nullptr, "C.UTF-8", "╔═╗█"},
    };
    for (const Row& row : rows) {
        LocaleEnvironment locale(row.lcAll, row.lcCtype, row.lang);
        PtyTerminal t("xterm-256color");
        ASSERT_TRUE(t.terminal) << row.name;
        Write(t.screen, 0, 0, "\xC9\xCD\xBB\xDB", 0x1F);
        t.PaintAndRead();
        EXPECT_EQ(t.vt.RowText(1).substr(0, std::string_view(row.frame).size()), row.frame)
            << row.name;
        t.terminal->End();
    }
    std::setlocale(LC_CTYPE, "");
}

TEST(ConsolePaint, SendsOnlyWhatChanged) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    for (int row = 0; row < 24; ++row) Write(t.screen, row, 0, std::string(80, '\xB1'), 0x1F);
    t.PaintAndRead();

    t.screen.Put(5, 5, Cell{'A', 0x1F});
    t.console->Paint(true);
    const std::string sent = t.output.TakeSettled();
    t.vt.Feed(sent);
    EXPECT_EQ(t.vt.CharAt(6, 6), static_cast<std::uint32_t>('A'));
    EXPECT_LT(sent.size(), 100u) << "one cell changed, not the whole frame";

    t.console->Paint(true);
    EXPECT_EQ(t.output.TakeSettled(), "") << "nothing changed";

    // A rewrite with the same content moves the screen's generation but sends nothing.
    Write(t.screen, 0, 0, std::string(80, '\xB1'), 0x1F);
    t.console->Paint(true);
    EXPECT_EQ(t.output.TakeSettled(), "");
}

TEST(ConsolePaint, RedrawsEverythingWhenInvalidated) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    Write(t.screen, 0, 0, "Door", 0x07);
    t.PaintAndRead();
    // Something else drew over the terminal, as the command interpreter does.
    t.vt.Feed("\x1b[H\x1b[2Jjunk");
    t.console->Invalidate();
    t.PaintAndRead();
    EXPECT_EQ(t.vt.RowText(1).substr(0, 4), "Door");
}

TEST(ConsolePaint, ASmallTerminalAsksFor80x25UntilItIsLargeEnough) {
    struct Row {
        const char* name;
        int rows, cols;
        const char* notice;
    };
    const Row rows[] = {
        {"too few rows and columns", 10, 40, "Please resize to 80x25 (now 40x10)"},
        {"one row short", 24, 80, "Please resize to 80x25 (now 80x24)"},
        {"one column short", 25, 79, "Please resize to 80x25 (now 79x25)"},
    };
    for (const Row& row : rows) {
        PtyTerminal t("xterm-256color", row.rows, row.cols);
        ASSERT_TRUE(t.terminal) << row.name;
        for (int r = 0; r < 25; ++r) Write(t.screen, r, 0, std::string(80, 'a' + r % 26), 7);
        t.PaintAndRead();
        EXPECT_EQ(t.vt.RowText(1).substr(0, std::string(row.notice).size()), row.notice) << row.name;
        EXPECT_EQ(t.vt.RowText(2).find_first_not_of(' '), std::string::npos)
            << row.name << ": the screen is not shown cut";

        // The sysop makes it large enough: the whole screen appears.
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(t.pty.master.get(), TIOCSWINSZ, &size);
        std::raise(SIGWINCH);
        VtScreen large(25, 80, true);
        t.console->Paint(true);
        large.Feed(t.output.TakeSettled());
        EXPECT_EQ(large.RowText(1), std::string(80, 'a')) << row.name;
        EXPECT_EQ(large.RowText(25), std::string(80, 'y')) << row.name;
    }
}

TEST(ConsolePaint, AHugeTerminalCostsNoMoreThanTheScreen) {
    // LINES and COLUMNS as a sysop's broken profile might set them.
    setenv("LINES", "30000", 1);
    setenv("COLUMNS", "300", 1);
    {
        PtyTerminal t("xterm-256color");
        ASSERT_TRUE(t.terminal);
        // Curses keeps windows of the screen's size, whatever the terminal says.
        EXPECT_EQ(LINES, 25);
        EXPECT_EQ(COLS, 80);
        EXPECT_STREQ(std::getenv("LINES"), "30000") << "put back for the sysop's shell";
        EXPECT_STREQ(std::getenv("COLUMNS"), "300");
        for (int r = 0; r < 25; ++r) Write(t.screen, r, 0, std::string(80, 'a' + r % 26), 7);
        t.PaintAndRead();
        EXPECT_EQ(t.vt.RowText(1), std::string(80, 'a'));
        EXPECT_EQ(t.vt.RowText(25), std::string(80, 'y'));
    }
    unsetenv("LINES");
    unsetenv("COLUMNS");
}

// What a terminal of the xterm kind sends for each key, and the BIOS key that must come out.
TEST(ConsoleKeyboard, DecodesWhatTheTerminalSends) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    CursesKeyboard keyboard(*t.terminal);
    ASSERT_EQ(keyboard.PollHandle(), t.terminal->InputFd());
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<BiosKey> keys;
    };
    const Row rows[] = {
        {"letters", "ab", {{'a', 0, false}, {'b', 0, false}}},
        {"enter", "\r", {{13, 0, false}}},
        {"backspace", "\x7f", {{8, 0, false}}},
        {"lone ESC after the delay", "\x1b", {{27, 0, false}}},
        {"alt-h", "\x1bh", {{0, 35, true}}},
        {"alt-minus", "\x1b-", {{0, 130, true}}},
        {"F1", "\x1bOP", {{0, 59, false}}},
        {"F10", "\x1b[21~", {{0, 68, false}}},
        {"up in keypad mode", "\x1bOA", {{0, 72, false}}},
        {"delete", "\x1b[3~", {{0, 83, false}}},
        {"page down", "\x1b[6~", {{0, 81, false}}},
        {"home and end as tmux sends them", "\x1b[1~\x1b[4~", {{0, 71, false}, {0, 79, false}}},
        {"Linux console F1", "\x1b[[A", {{0, 59, false}}},
        {"unknown sequence", "\x1b[99~y", {{'y', 0, false}}},
        {"latin letter", "\xc3\xa9", {{130, 0, false}}},
        {"character without a code page 437 code", "\xe2\x82\xac" "x", {{'x', 0, false}}},
    };
    for (const Row& row : rows) {
        t.pty.master.WriteAll(row.bytes);
        pollfd p{keyboard.PollHandle(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1) << row.name;
        std::vector<BiosKey> got;
        while (auto key = keyboard.Take()) got.push_back(*key);
        EXPECT_EQ(got, row.keys) << row.name;
    }
}

TEST(ConsoleKeyboard, KeepsKeysBeyondItsBufferForLater) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    CursesKeyboard keyboard(*t.terminal);
    const std::string typed(40, 'k');
    t.pty.master.WriteAll(typed);
    pollfd p{keyboard.PollHandle(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(keyboard.Peek(), (BiosKey{'k', 0, false}));
    std::size_t taken = 0;
    while (keyboard.Take()) ++taken;
    EXPECT_EQ(taken, typed.size());
}

// Runs the interpreter on the pty; the test plays the sysop (types exit) and the terminal
// (answers the cursor query with `answer`, or not at all when it is empty).
struct ShellRun {
    std::string beforeExit;
    std::string afterExit;
};

ShellRun RunShell(PtyTerminal& t, CommandInterpreter& shell, const std::string& answer) {
    ShellRun run;
    std::thread sysop([&] {
        run.beforeExit = t.output.TakeWhen(
            [](const std::string& got) { return got.find("zel> ") != std::string::npos; });
        t.pty.master.WriteAll("exit\r");
        run.afterExit = t.output.TakeWhen(
            [](const std::string& got) { return got.find("\x1b[6n") != std::string::npos; });
        if (!answer.empty()) t.pty.master.WriteAll(answer);
    });
    try {
        shell.RunInteractive();
    } catch (...) {
        sysop.join();
        throw;
    }
    sysop.join();
    return run;
}

TEST(ConsoleShell, RunsOnTheTerminalAndTakesOverItsCursor) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    setenv("SHELL", "/bin/sh", 1);
    setenv("PS1", "zel> ", 1);
    Write(t.screen, 0, 0, "Type EXIT to return", 0x07);
    t.screen.SetCursor(4, 0);
    TerminalShell shell(t.screen, *t.terminal, *t.console, t.endRequests);

    const ShellRun run = RunShell(t, shell, "\x1b[12;7R");
    t.vt.Feed(run.beforeExit);
    EXPECT_EQ(t.vt.RowText(1).substr(0, 19), "Type EXIT to return");
    // The interpreter's first words (a note on job control, or its prompt) start at the door's
    // cursor, row 5, column 1.
    EXPECT_EQ(t.vt.RowText(4), std::string(80, ' '));
    EXPECT_NE(t.vt.RowText(5)[0], ' ');
    EXPECT_NE((t.vt.RowText(5) + t.vt.RowText(6)).find("zel> "), std::string::npos);
    EXPECT_EQ(t.screen.CursorRow(), 11);
    EXPECT_EQ(t.screen.CursorCol(), 6);

    // Curses is back: the door's screen is painted again and the terminal is raw once more.
    t.vt.Feed(run.afterExit + t.output.TakeSettled());
    EXPECT_EQ(t.vt.RowText(1).substr(0, 19), "Type EXIT to return");
    termios mode{};
    ASSERT_EQ(tcgetattr(t.pty.slave.get(), &mode), 0);
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
}

TEST(ConsoleShell, KeepsTheCursorWhenTheTerminalDoesNotAnswer) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    setenv("SHELL", "/bin/sh", 1);
    setenv("PS1", "zel> ", 1);
    t.screen.SetCursor(4, 0);
    TerminalShell shell(t.screen, *t.terminal, *t.console, t.endRequests);
    RunShell(t, shell, "");
    EXPECT_EQ(t.screen.CursorRow(), 4);
    EXPECT_EQ(t.screen.CursorCol(), 0);
}

TEST(ConsoleShell, AnInterpreterThatCannotStartIsAFileError) {
    PtyTerminal t("xterm-256color");
    ASSERT_TRUE(t.terminal);
    TerminalShell shell(t.screen, *t.terminal, *t.console, t.endRequests);
    struct Row {
        const char* shell;
        int code;
    };
    const Row rows[] = {{"/nonexistent/zelshell", ErrorCode::fileNotFound},
                        {"/etc/hostname", ErrorCode::pathFileAccessError}};
    for (const Row& row : rows) {
        setenv("SHELL", row.shell, 1);
        try {
            shell.RunInteractive();
            ADD_FAILURE() << row.shell << " started";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code, row.code) << row.shell;
        }
        EXPECT_TRUE(t.terminal->Active());
    }
    // The terminal is still the door's: a paint reaches it.
    t.output.TakeSettled();
    Write(t.screen, 0, 0, "still here", 0x07);
    t.PaintAndRead();
    EXPECT_EQ(t.vt.RowText(1).substr(0, 10), "still here");
}

TEST(LinuxPlatformTerminal, DeviceTerminalIsLeftAsFound) {
    PtyPair pty = test::OpenPty();
    OutputCollector output(pty.master.get());
    setenv("TERM", "xterm-256color", 1);
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave.get(), &before), 0);
    {
        LinuxPlatform platform(SysopOn(LinuxPlatformOptions::SysopTerminal::Device, pty.slaveName));
        EXPECT_EQ(platform.sysopTerminal(), LinuxPlatformOptions::SysopTerminal::Device);
        EXPECT_GE(platform.platform().keyboard.PollHandle(), 0);
        termios during{};
        ASSERT_EQ(tcgetattr(pty.slave.get(), &during), 0);
        EXPECT_EQ(during.c_lflag & ECHO, 0u);
        platform.Restore();
        platform.Restore();
        // After the restore the parts are quiet.
        platform.platform().console.Paint(true);
        EXPECT_EQ(platform.platform().keyboard.PollHandle(), -1);
        EXPECT_THROW(platform.platform().shell.RunInteractive(), FileError);
    }
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave.get(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(LinuxPlatformTerminal, FallsBackToHeadless) {
    struct Row {
        const char* name;
        LinuxPlatformOptions options;
    };
    const Row rows[] = {
        {"headless asked for", SysopOn(LinuxPlatformOptions::SysopTerminal::Headless, "")},
        {"missing device", SysopOn(LinuxPlatformOptions::SysopTerminal::Device, "/nonexistent/tty")},
        {"device that is no terminal", SysopOn(LinuxPlatformOptions::SysopTerminal::Device, "/dev/null")},
    };
    for (const Row& row : rows) {
        LinuxPlatform platform(row.options);
        Platform& p = platform.platform();
        EXPECT_EQ(platform.sysopTerminal(), LinuxPlatformOptions::SysopTerminal::Headless) << row.name;
        EXPECT_EQ(p.keyboard.PollHandle(), -1) << row.name;
        EXPECT_EQ(p.keyboard.Take(), std::nullopt) << row.name;
        p.console.Paint(true);
        try {
            p.shell.RunInteractive();
            ADD_FAILURE() << row.name;
        } catch (const FileError& e) {
            EXPECT_EQ(e.code, ErrorCode::deviceUnavailable) << row.name;
        }
        p.timeSlice.Release({-1, p.clock.ReadTicks() + 1});  // returns by the next tick
    }
}

TEST(LinuxPlatformSignals, TermAndHangUpAreEndRequestsAndBrokenPipesAreIgnored) {
    // The flag is the process's, so one test walks through the cases in order.
    signal(SIGHUP, SIG_IGN);
    {
        SignalEndRequests requests;
        std::raise(SIGPIPE);
        std::raise(SIGHUP);
        EXPECT_FALSE(requests.EndRequested()) << "a door started under nohup ignores hang-ups";
    }
    signal(SIGHUP, SIG_DFL);
    SignalEndRequests requests;
    EXPECT_FALSE(requests.EndRequested());
    std::raise(SIGHUP);
    EXPECT_TRUE(requests.EndRequested());
}

TEST(LinuxPlatformTimeSlice, GivesUpASysopTerminalThatHungUp) {
    PtyPair pty = test::OpenPty();
    setenv("TERM", "xterm-256color", 1);
    auto terminal = CursesTerminal::OpenDevice(pty.slaveName);
    ASSERT_TRUE(terminal);
    TextScreen screen;
    CursesConsole console(screen, *terminal);
    CursesKeyboard keyboard(*terminal);
    LinuxClock clock;
    test::FakeEndRequests endRequests;
    PollingTimeSlice timeSlice(console, keyboard, clock, terminal.get(), endRequests);
    pty.slave.Reset();
    pty.master.Reset();
    timeSlice.Release({});
    EXPECT_FALSE(terminal->Active());
    EXPECT_EQ(keyboard.PollHandle(), -1);
    EXPECT_EQ(keyboard.Take(), std::nullopt);
}

// A wait for the caller paints at once; a send waiting for the line paints as output does (at
// most every 30 ms), and at once only when the line stays full longer than that in a wait
// long enough for it to matter.
TEST(LinuxPlatformTimeSlice, ASendWaitPaintsAsOutputDoesUnlessTheLineStaysFull) {
    class RecordingConsole final : public SysopConsole {
    public:
        explicit RecordingConsole(bool watched) : watched(watched) {}
        std::vector<bool> forced;
        void Paint(bool force) override { forced.push_back(force); }
        bool Watched() const override { return watched; }

    private:
        bool watched;
    };
    int open[2];
    int full[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, open), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, full), 0);
    const test::Fd openEnds[] = {test::Fd(open[0]), test::Fd(open[1])};
    const test::Fd fullEnds[] = {test::Fd(full[0]), test::Fd(full[1])};
    const std::string block(4096, 'x');
    while (write(full[0], block.data(), block.size()) > 0) {
    }

    struct Row {
        const char* name;
        WakeConditions wake;
        bool watched;
        std::vector<bool> forced;
    };
    const Row rows[] = {
        {"a wait for the caller", {-1, std::nullopt, -1, 50'000, false}, true, {true}},
        {"a send the line takes at once", {-1, std::nullopt, open[0], 200'000, true}, true, {false}},
        {"a short send wait", {-1, std::nullopt, -1, 1'000, true}, true, {false}},
        {"a send wait of a paced line's longest retry", {-1, std::nullopt, -1, 32'000, true}, true,
         {false}},
        {"a send on a line that stays full", {-1, std::nullopt, full[0], 200'000, true}, true,
         {false, true}},
        {"the same with nobody watching", {-1, std::nullopt, full[0], 200'000, true}, false,
         {false}},
    };
    for (const Row& row : rows) {
        RecordingConsole console(row.watched);
        test::FakeClock fakeClock;
        test::ScriptedKeyboard keyboard(fakeClock);
        LinuxClock clock;
        test::FakeEndRequests endRequests;
        PollingTimeSlice timeSlice(console, keyboard, clock, nullptr, endRequests);
        timeSlice.Release(row.wake);
        EXPECT_EQ(console.forced, row.forced) << row.name;
    }
}

}  // namespace
}  // namespace zel
