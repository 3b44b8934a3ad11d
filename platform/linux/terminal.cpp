#include "platform/linux/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include <curses.h>
#include <term.h>

#include "platform/cursorreport.h"
#include "platform/linux/faultrestore.h"

namespace zel {

namespace {

// The one terminal that must be given back if the program ends without unwinding the stack
// (exit() or an exception nobody catches). A terminate handler and an atexit function have no
// other way to find it; it is set while a terminal is active and cleared when it ends.
CursesTerminal* terminalToRestore = nullptr;

void RestoreAtExit() {
    if (terminalToRestore) terminalToRestore->End();
}

// The usual handler would describe the exception on standard error, which may reach the caller.
[[noreturn]] void RestoreOnTerminate() {
    RestoreAtExit();
    std::abort();
}

void GuardTerminal(CursesTerminal* terminal) {
    static bool installed = false;
    if (!installed) {
        installed = true;
        std::atexit(RestoreAtExit);
        std::set_terminate(RestoreOnTerminate);
    }
    terminalToRestore = terminal;
}

bool LocaleVariableSet() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// ncursesw needs the locale's character set; only LC_CTYPE is taken, so number formats stay
// those of the C locale. No locale set at all (a door started from a service) on a modern
// terminal almost always means UTF-8 that nobody declared, so the C.UTF-8 locale is tried then;
// a sysop who sets LANG=C or POSIX says the terminal has no UTF-8 and gets the ASCII stand-ins.
bool ChooseUnicodeLocale() {
    const char* chosen = std::setlocale(LC_CTYPE, "");
    const auto isUtf8 = [] {
        const char* codeset = nl_langinfo(CODESET);
        return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    };
    if (isUtf8()) return true;
    const std::string_view name = chosen ? chosen : "C";
    if ((name == "C" || name == "POSIX") && !LocaleVariableSet()) {
        if (std::setlocale(LC_CTYPE, "C.UTF-8") && isUtf8()) return true;
        std::setlocale(LC_CTYPE, chosen ? chosen : "C");
    }
    return false;
}

// Set by a resize of the sysop's terminal (and at the start and after the shell): the size is
// looked at again at the next paint. The door handles SIGWINCH itself, so that curses never
// resizes its own windows to the terminal's full size.
volatile sig_atomic_t sizeMayHaveChanged = 1;

void NoteResize(int) { sizeMayHaveChanged = 1; }

void HandleResizes() {
    struct sigaction old {};
    sigaction(SIGWINCH, nullptr, &old);
    if (old.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // a sleeping poll wakes, and the next paint shows the new size
    sigaction(SIGWINCH, &action, nullptr);
}

constexpr int TextRows = 25;
constexpr int TextCols = 80;

// A positive number in the environment variable, or 0.
int EnvironmentNumber(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return 0;
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    return *end == '\0' && number > 0 && number < 1000000 ? static_cast<int>(number) : 0;
}

// The terminal's size as curses would take it: LINES and COLUMNS when they are set, else the
// window's; 0 for what neither says.
CursesTerminal::Size MeasureSize(int fd) {
    CursesTerminal::Size found{EnvironmentNumber("LINES"), EnvironmentNumber("COLUMNS")};
    winsize window{};
    if (ioctl(fd, TIOCGWINSZ, &window) == 0) {
        if (found.rows == 0) found.rows = window.ws_row;
        if (found.cols == 0) found.cols = window.ws_col;
    }
    return found;
}

// An environment variable set for a while and put back as it was found.
class EnvironmentSetting {
public:
    explicit EnvironmentSetting(const char* name) : name(name) {
        const char* value = std::getenv(name);
        if (value) found = value;
        wasSet = value != nullptr;
    }
    ~EnvironmentSetting() {
        if (!changed) return;
        if (wasSet) {
            setenv(name, found.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;
    void Set(int number) const {
        setenv(name, std::to_string(number).c_str(), 1);
        changed = true;
    }

private:
    const char* name;
    std::string found;
    bool wasSet = false;
    mutable bool changed = false;
};

void Note(std::string* problem, const std::string& why) {
    if (problem) *problem = why;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::OpenOwn(std::string* problem) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        Note(problem, "standard input and output are not a terminal");
        return nullptr;
    }
    return Start(STDIN_FILENO, STDOUT_FILENO, stdin, stdout, false, problem);
}

std::unique_ptr<CursesTerminal> CursesTerminal::OpenDevice(const std::string& path,
                                                           std::string* problem) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Note(problem, path + ": " + std::strerror(errno));
        return nullptr;
    }
    if (!isatty(fd)) {
        close(fd);
        Note(problem, path + " is not a terminal");
        return nullptr;
    }
    FILE* file = fdopen(fd, "r+");
    if (!file) {
        close(fd);
        Note(problem, path + ": " + std::strerror(errno));
        return nullptr;
    }
    auto terminal = Start(fd, fd, file, file, true, problem);
    if (!terminal) fclose(file);
    return terminal;
}

std::unique_ptr<CursesTerminal> CursesTerminal::Start(int inFd, int outFd, FILE* in, FILE* out,
                                                      bool ownsFiles, std::string* problem) {
    std::unique_ptr<CursesTerminal> terminal(new CursesTerminal());
    terminal->inFd = inFd;
    terminal->outFd = outFd;
    terminal->inFile = in;
    terminal->outFile = out;
    terminal->inSaved = tcgetattr(inFd, &terminal->inFound) == 0;
    terminal->outSaved = outFd != inFd && tcgetattr(outFd, &terminal->outFound) == 0;
    terminal->unicode = ChooseUnicodeLocale();
    if (!terminal->StartCurses(problem)) return nullptr;
    terminal->ownsFiles = ownsFiles;
    GuardTerminal(terminal.get());
    // Should the program die of a fault, the sysop gets the terminal back as it was found: the
    // alternate screen left, plain attributes, the cursor shown, the keypad off.
    const std::string closing =
        Capability("rmcup") + Capability("sgr0") + Capability("cnorm") + Capability("rmkx");
    if (terminal->inSaved) GiveBackOnFault(inFd, terminal->inFound, inFd == outFd ? closing : "");
    if (outFd != inFd && terminal->outSaved) GiveBackOnFault(outFd, terminal->outFound, closing);
    return terminal;
}

bool CursesTerminal::StartCurses(std::string* problem) {
    const char* type = std::getenv("TERM");
    if (!type || !*type) {
        Note(problem, "TERM is not set; set it to the terminal's type (xterm, linux, vt100, ...)");
        return false;
    }
    HandleResizes();
    // newterm rather than initscr: initscr ends the program with a message when the terminal
    // is unknown, and nothing may ever be written to standard error. Curses sizes its windows
    // by LINES and COLUMNS (at the start, and again when it is resumed below): for the start
    // they say the size capped to the door's screen, so that a huge terminal costs nothing, and
    // then they are put back as they were (the sysop's shell inherits them).
    const EnvironmentSetting rowsVariable("LINES"), colsVariable("COLUMNS");
    const CursesTerminal::Size found = MeasureSize(outFd);
    if (found.rows > 0) rowsVariable.Set(std::min(found.rows, TextRows));
    if (found.cols > 0) colsVariable.Set(std::min(found.cols, TextCols));
    curses = newterm(nullptr, outFile, inFile);
    sizeMayHaveChanged = 0;
    if (!curses) {
        Note(problem, std::string("the terminal type \"") + type +
                          "\" (TERM) is not known here; set TERM to the terminal's type");
        return false;
    }
    set_term(curses);
    // A type that cannot place the cursor (dumb) would show the status row and nothing else.
    if (Capability("cup").empty()) {
        endwin();
        delscreen(curses);
        curses = nullptr;
        Note(problem, std::string("the terminal type \"") + type +
                          "\" (TERM) cannot place the cursor; the local screen needs one that can");
        return false;
    }
    active = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    // A paint goes out whole: curses would otherwise poll the keyboard every few lines of it
    // to cut it short for a key, a system call per line of a long screen file.
    typeahead(-1);
    // The wait after a lone ESC before it counts as the ESC key rather than the start of a
    // sequence or an Alt combination.
    set_escdelay(25);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    // Until curses has been ended and taken back once, it writes out every cursor movement at
    // once, as it must for a program that uses it only to move the cursor: a paint went to the
    // terminal in a write per row. Ended and resumed before anything is drawn, it keeps a
    // paint in its buffer and sends it in a few writes. The mode just set is the one resumed.
    def_prog_mode();
    endwin();
    doupdate();
    return true;
}

std::string CursesTerminal::Capability(const char* name) {
    // tigetstr wants a writable name in older headers.
    char* value = tigetstr(const_cast<char*>(name));
    if (!value || value == reinterpret_cast<char*>(-1)) return "";
    // Drop $<n> padding, which no terminal of today needs.
    std::string bytes;
    for (const char* p = value; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                p = close;
                continue;
            }
        }
        bytes.push_back(*p);
    }
    return bytes;
}

void CursesTerminal::WriteCapability(const char* name) { WriteAll(outFd, Capability(name)); }

void CursesTerminal::Suspend() {
    if (!active) return;
    def_prog_mode();
    // Not endwin: it leaves the alternate screen and moves the cursor to the last line, and the
    // sysop is to see the shell start under the door's banner, where the door put the cursor.
    WriteCapability("sgr0");
    WriteCapability("cnorm");
    WriteCapability("rmkx");
    reset_shell_mode();
}

CursesTerminal::Size CursesTerminal::TakeSize() {
    if (!active) return {};
    if (!sizeMayHaveChanged && size.rows > 0) return size;
    sizeMayHaveChanged = 0;
    Size found = MeasureSize(outFd);
    // Neither the variables nor the window say: what curses took from the terminal type.
    if (found.rows <= 0) found.rows = size.rows > 0 ? size.rows : LINES;
    if (found.cols <= 0) found.cols = size.cols > 0 ? size.cols : COLS;
    size = found;
    const int rows = std::min(found.rows, TextRows);
    const int cols = std::min(found.cols, TextCols);
    if (rows != LINES || cols != COLS) resize_term(rows, cols);
    return size;
}

void CursesTerminal::Resume() {
    if (!active) return;
    sizeMayHaveChanged = 1;  // the terminal may have been resized while the shell had it
    reset_prog_mode();
    WriteCapability("sgr0");
    WriteCapability("smkx");
    // What the command interpreter left on the terminal is unknown to curses: clear and redraw.
    clearok(curscr, TRUE);
}

std::optional<std::pair<int, int>> CursesTerminal::QueryCursor() {
    if (!active) return std::nullopt;
    WriteAll(outFd, "\x1b[6n");
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::optional<CursorReport> report;
    while (!(report = FindCursorReport(received)) && received.size() < 256) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{inFd, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[64];
        const ssize_t n = read(inFd, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    // Keys typed around the answer go back to curses, in their order (ungetch pushes in front).
    const std::string typed = report ? received.substr(0, report->start) +
                                           received.substr(report->start + report->length)
                                     : received;
    for (auto it = typed.rbegin(); it != typed.rend(); ++it) ungetch(static_cast<unsigned char>(*it));
    if (!report) return std::nullopt;
    return std::make_pair(report->row, report->col);
}

void CursesTerminal::End() {
    if (terminalToRestore == this) terminalToRestore = nullptr;
    if (!active) return;
    active = false;
    ForgetOnFault(inFd);
    ForgetOnFault(outFd);
    endwin();
    delscreen(curses);
    curses = nullptr;
    // endwin restores the mode curses found; the settings saved before curses started are put
    // back as well, in case curses or the command interpreter changed anything it did not note.
    if (inSaved) tcsetattr(inFd, TCSADRAIN, &inFound);
    if (outSaved) tcsetattr(outFd, TCSADRAIN, &outFound);
    if (ownsFiles) {
        fclose(inFile);
        if (outFile != inFile) fclose(outFile);
    }
    inFile = outFile = nullptr;
}

CursesTerminal::~CursesTerminal() { End(); }

}  // namespace zel
