// The curses functions the program calls, each defined here under its own name and passed on to
// the library that LoadCurses opened; the library's public variables are copied into ours after
// every call that can change them, so that code reading stdscr, LINES or COLORS reads what the
// library holds. The program is linked without the library: the package names it as a
// dependency itself.
#include "platform/linux/cursesload.h"

#include <dlfcn.h>

#include <cassert>
#include <string>
#include <type_traits>

#include <curses.h>
#include <term.h>

// The library's public variables, as the program reads them.
WINDOW* stdscr = nullptr;
WINDOW* curscr = nullptr;
int COLORS = 0;
int COLOR_PAIRS = 0;
int LINES = 0;
int COLS = 0;

namespace zel {

namespace {

// One name to look up in the library, on a list that LoadCurses walks.
class Binding {
public:
    explicit Binding(const char* name) : name(name), next(first) { first = this; }
    Binding(const Binding&) = delete;
    Binding& operator=(const Binding&) = delete;

    static bool BindAll(void* library, std::string* problem) {
        for (Binding* binding = first; binding; binding = binding->next) {
            binding->address = ::dlsym(library, binding->name);
            if (!binding->address) {
                if (problem) *problem = std::string("the curses library has no ") + binding->name;
                return false;
            }
        }
        return true;
    }

protected:
    void* Address() const {
        assert(address && "a curses function called before LoadCurses");
        return address;
    }

private:
    static inline Binding* first = nullptr;
    const char* name;
    Binding* next;
    void* address = nullptr;
};

template <typename Function>
class BoundFunction : public Binding {
public:
    using Binding::Binding;
    Function* get() const { return reinterpret_cast<Function*>(Address()); }
};

template <typename Value>
class BoundVariable : public Binding {
public:
    BoundVariable(const char* name, Value& ours) : Binding(name), ours(ours) {}
    void Copy() const { ours = *static_cast<const Value*>(Address()); }

private:
    Value& ours;
};

const BoundVariable<WINDOW*> libraryStdscr{"stdscr", stdscr};
const BoundVariable<WINDOW*> libraryCurscr{"curscr", curscr};
const BoundVariable<int> libraryColors{"COLORS", COLORS};
const BoundVariable<int> libraryColorPairs{"COLOR_PAIRS", COLOR_PAIRS};
const BoundVariable<int> libraryLines{"LINES", LINES};
const BoundVariable<int> libraryCols{"COLS", COLS};

bool loaded = false;

void CopyVariables() {
    for (const auto* variable : {&libraryStdscr, &libraryCurscr}) variable->Copy();
    for (const auto* variable : {&libraryColors, &libraryColorPairs, &libraryLines, &libraryCols}) {
        variable->Copy();
    }
}

// Calls the library's function, then takes in what the call may have changed (a new screen, a
// new size, the colours).
template <typename Function, typename... Arguments>
auto Call(const BoundFunction<Function>& function, Arguments... arguments) {
    if constexpr (std::is_void_v<decltype(function.get()(arguments...))>) {
        function.get()(arguments...);
        CopyVariables();
    } else {
        auto result = function.get()(arguments...);
        CopyVariables();
        return result;
    }
}

// Calls a function that only writes into a window (or a cell) and so leaves the variables
// alone: the painter makes these calls row by row, and a copy after each cost more than the
// call itself.
template <typename Function, typename... Arguments>
auto Draw(const BoundFunction<Function>& function, Arguments... arguments) {
    return function.get()(arguments...);
}

// Every curses function the program calls.
const BoundFunction<decltype(::assume_default_colors)> boundAssumeDefaultColors{
    "assume_default_colors"};
const BoundFunction<decltype(::clearok)> boundClearok{"clearok"};
const BoundFunction<decltype(::curs_set)> boundCursSet{"curs_set"};
const BoundFunction<decltype(::def_prog_mode)> boundDefProgMode{"def_prog_mode"};
const BoundFunction<decltype(::delscreen)> boundDelscreen{"delscreen"};
const BoundFunction<decltype(::doupdate)> boundDoupdate{"doupdate"};
const BoundFunction<decltype(::endwin)> boundEndwin{"endwin"};
const BoundFunction<decltype(::has_colors)> boundHasColors{"has_colors"};
const BoundFunction<decltype(::init_pair)> boundInitPair{"init_pair"};
const BoundFunction<decltype(::intrflush)> boundIntrflush{"intrflush"};
const BoundFunction<decltype(::keypad)> boundKeypad{"keypad"};
const BoundFunction<decltype(::leaveok)> boundLeaveok{"leaveok"};
const BoundFunction<decltype(::meta)> boundMeta{"meta"};
const BoundFunction<decltype(::newterm)> boundNewterm{"newterm"};
const BoundFunction<decltype(::nodelay)> boundNodelay{"nodelay"};
const BoundFunction<decltype(::noecho)> boundNoecho{"noecho"};
const BoundFunction<decltype(::nonl)> boundNonl{"nonl"};
const BoundFunction<decltype(::raw)> boundRaw{"raw"};
const BoundFunction<decltype(::reset_prog_mode)> boundResetProgMode{"reset_prog_mode"};
const BoundFunction<decltype(::reset_shell_mode)> boundResetShellMode{"reset_shell_mode"};
const BoundFunction<decltype(::resize_term)> boundResizeTerm{"resize_term"};
const BoundFunction<decltype(::scrollok)> boundScrollok{"scrollok"};
const BoundFunction<decltype(::set_escdelay)> boundSetEscdelay{"set_escdelay"};
const BoundFunction<decltype(::set_term)> boundSetTerm{"set_term"};
const BoundFunction<decltype(::setcchar)> boundSetcchar{"setcchar"};
const BoundFunction<decltype(::start_color)> boundStartColor{"start_color"};
const BoundFunction<decltype(::tigetstr)> boundTigetstr{"tigetstr"};
const BoundFunction<decltype(::typeahead)> boundTypeahead{"typeahead"};
const BoundFunction<decltype(::ungetch)> boundUngetch{"ungetch"};
const BoundFunction<decltype(::wadd_wch)> boundWaddWch{"wadd_wch"};
const BoundFunction<decltype(::wadd_wchnstr)> boundWaddWchnstr{"wadd_wchnstr"};
const BoundFunction<decltype(::waddnstr)> boundWaddnstr{"waddnstr"};
const BoundFunction<decltype(::werase)> boundWerase{"werase"};
const BoundFunction<decltype(::wget_wch)> boundWgetWch{"wget_wch"};
const BoundFunction<decltype(::wmove)> boundWmove{"wmove"};
const BoundFunction<decltype(::wnoutrefresh)> boundWnoutrefresh{"wnoutrefresh"};

}  // namespace

bool LoadCurses(std::string* problem) {
    if (loaded) return true;
    // Loaded for good: curses keeps its screens until the program ends.
    void* library = ::dlopen(ZEL_CURSES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (problem) {
            const char* why = ::dlerror();
            *problem = std::string("the curses library cannot be loaded: ") +
                       (why ? why : ZEL_CURSES_LIBRARY);
        }
        return false;
    }
    if (!Binding::BindAll(library, problem)) return false;
    loaded = true;
    CopyVariables();
    return true;
}

}  // namespace zel

using zel::Call;
using zel::Draw;

extern "C" {

int assume_default_colors(int fg, int bg) { return Call(zel::boundAssumeDefaultColors, fg, bg); }
int clearok(WINDOW* win, bool flag) { return Call(zel::boundClearok, win, flag); }
int curs_set(int visibility) { return Call(zel::boundCursSet, visibility); }
int def_prog_mode() { return Call(zel::boundDefProgMode); }
void delscreen(SCREEN* screen) { Call(zel::boundDelscreen, screen); }
int doupdate() { return Call(zel::boundDoupdate); }
int endwin() { return Call(zel::boundEndwin); }
bool has_colors() { return Call(zel::boundHasColors); }
int init_pair(short pair, short fg, short bg) { return Call(zel::boundInitPair, pair, fg, bg); }
int intrflush(WINDOW* win, bool flag) { return Call(zel::boundIntrflush, win, flag); }
int keypad(WINDOW* win, bool flag) { return Call(zel::boundKeypad, win, flag); }
int leaveok(WINDOW* win, bool flag) { return Call(zel::boundLeaveok, win, flag); }
int meta(WINDOW* win, bool flag) { return Call(zel::boundMeta, win, flag); }
SCREEN* newterm(const char* type, FILE* out, FILE* in) {
    return Call(zel::boundNewterm, type, out, in);
}
int nodelay(WINDOW* win, bool flag) { return Call(zel::boundNodelay, win, flag); }
int noecho() { return Call(zel::boundNoecho); }
int nonl() { return Call(zel::boundNonl); }
int raw() { return Call(zel::boundRaw); }
int reset_prog_mode() { return Call(zel::boundResetProgMode); }
int reset_shell_mode() { return Call(zel::boundResetShellMode); }
int resize_term(int rows, int cols) { return Call(zel::boundResizeTerm, rows, cols); }
int scrollok(WINDOW* win, bool flag) { return Call(zel::boundScrollok, win, flag); }
int set_escdelay(int delay) { return Call(zel::boundSetEscdelay, delay); }
SCREEN* set_term(SCREEN* screen) { return Call(zel::boundSetTerm, screen); }
int setcchar(cchar_t* wcval, const wchar_t* wch, attr_t attrs, short pair, const void* opts) {
    return Draw(zel::boundSetcchar, wcval, wch, attrs, pair, opts);
}
int start_color() { return Call(zel::boundStartColor); }
char* tigetstr(const char* name) { return Call(zel::boundTigetstr, name); }
int typeahead(int fd) { return Call(zel::boundTypeahead, fd); }
int ungetch(int ch) { return Call(zel::boundUngetch, ch); }
int wadd_wch(WINDOW* win, const cchar_t* wch) { return Draw(zel::boundWaddWch, win, wch); }
int wadd_wchnstr(WINDOW* win, const cchar_t* wchstr, int n) {
    return Draw(zel::boundWaddWchnstr, win, wchstr, n);
}
int waddnstr(WINDOW* win, const char* str, int n) { return Draw(zel::boundWaddnstr, win, str, n); }
int werase(WINDOW* win) { return Draw(zel::boundWerase, win); }
int wget_wch(WINDOW* win, wint_t* wch) { return Call(zel::boundWgetWch, win, wch); }
int wmove(WINDOW* win, int y, int x) { return Draw(zel::boundWmove, win, y, x); }
int wnoutrefresh(WINDOW* win) { return Draw(zel::boundWnoutrefresh, win); }

}  // extern "C"
