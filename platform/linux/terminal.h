// The sysop's terminal under ncursesw: opened on the door's own standard input and output or on
// a named device, put in raw mode (no echo, no CR/LF translation, keypad and 8-bit input, reads
// that never wait), suspended for the command interpreter and resumed, and ended so that it is
// left as it was found, also when the program ends by exit() or an escaping exception. The
// painter, the keyboard and the shell work through it; LinuxPlatform owns it.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

struct screen;  // the curses SCREEN

namespace zel {

class CursesTerminal {
public:
    // Curses on the door's own terminal (standard input and output); nullptr when they are not
    // both terminals or curses cannot start there, with the reason in `problem` when given.
    // Curses cannot start where TERM is unset, empty or names a type the system does not know,
    // nor on a type that cannot place the cursor (TERM=dumb).
    static std::unique_ptr<CursesTerminal> OpenOwn(std::string* problem = nullptr);
    // Curses on the terminal device at `path`, opened for reading and writing; nullptr when it
    // cannot be opened, is not a terminal, or curses cannot start there.
    static std::unique_ptr<CursesTerminal> OpenDevice(const std::string& path,
                                                      std::string* problem = nullptr);

    ~CursesTerminal();
    CursesTerminal(const CursesTerminal&) = delete;
    CursesTerminal& operator=(const CursesTerminal&) = delete;

    // False once End has run: painting and reading then do nothing.
    bool Active() const { return active; }
    int InputFd() const { return inFd; }
    int OutputFd() const { return outFd; }
    // True when the locale's character set is UTF-8 (also assumed when no locale is set at all),
    // so that the PC glyphs can be shown; otherwise the painter uses ASCII stand-ins.
    bool Unicode() const { return unicode; }

    // Hands the terminal over in the mode it was found in (cooked, echo, keypad off, plain
    // attributes), leaving the picture and the cursor where the last paint put them.
    void Suspend();
    // Takes the terminal back in raw mode after Suspend; the next paint must redraw everything.
    void Resume();
    // The terminal's size as the sysop has it (LINES and COLUMNS when they are set, else the
    // window's), looked at again after each resize. Curses itself is told at most 25 rows of 80
    // columns of it: the door's screen is never larger, so painting costs the same on any
    // terminal, however large.
    struct Size {
        int rows = 0;
        int cols = 0;
        friend bool operator==(const Size&, const Size&) = default;
    };
    Size TakeSize();

    // Asks the terminal where its cursor is (1-based row and column); none when it does not
    // answer within a short time. Bytes typed meanwhile are handed back to curses.
    std::optional<std::pair<int, int>> QueryCursor();

    // Ends curses and restores the terminal settings found at the start; safe to call twice.
    void End();

private:
    CursesTerminal() = default;
    static std::unique_ptr<CursesTerminal> Start(int inFd, int outFd, FILE* in, FILE* out,
                                                 bool ownsFiles, std::string* problem);
    bool StartCurses(std::string* problem);
    // The terminal's string for a capability, without padding; empty when it has none.
    static std::string Capability(const char* name);
    void WriteCapability(const char* name);

    screen* curses = nullptr;
    FILE* inFile = nullptr;
    FILE* outFile = nullptr;
    bool ownsFiles = false;
    int inFd = -1;
    int outFd = -1;
    termios inFound{};
    termios outFound{};
    bool inSaved = false;
    bool outSaved = false;
    bool active = false;
    bool unicode = false;
    Size size;
};

}  // namespace zel
