// The local screen interpreter against libvterm (a full screen behind it), both fed the same
// megabyte of each of several kinds of generated stream, each made to look like art of its own
// tool and era rather than like what suits the interpreter:
//   - colour-heavy: a colour sequence before nearly every character or two, as block art
//     drawn cell by cell in the editors of the early nineties leaves it;
//   - cursor-heavy: a position every few cells and cursor moves for the gaps, as editors that
//     skip blank cells and small animations send;
//   - plain text: long lines of prose with a colour now and then, as bulletins and news;
//   - AVATAR-heavy: attribute, position and repeat codes with short runs between them;
//   - mixed art: runs of blocks and shades with colours, positions and clears.
// Each side runs several times, alternating; the figure is libvterm's time over ours (how many
// times faster the interpreter is), min / median / max. libvterm knows no AVATAR: it passes
// over those control codes, so that stream flatters it rather than us.
// Usage: localscreen_bench [--rounds N]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/sidebyside.h"
#include "doorlayer/localscreen.h"
#include "platform/textscreen.h"

#ifdef ZEL_HAVE_VTERM
#include <vterm.h>
#endif

namespace zel::bench {
namespace {

constexpr std::size_t kStreamBytes = 1 << 20;

// A fixed linear congruential generator: the same streams in every run and on every machine.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : state(seed) {}
    std::uint32_t Below(std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
    bool OneIn(std::uint32_t n) { return Below(n) == 0; }

private:
    std::uint32_t state;
};

std::string Esc(const std::string& rest) { return "\x1b[" + rest; }

// A block, shade or box character of the PC set, or now and then a blank.
char ArtCharacter(Dice& dice) {
    if (dice.OneIn(5)) return ' ';
    static const unsigned char kArt[] = {176, 177, 178, 219, 220, 223, 221, 222, 254, 196,
                                         205, 179, 186, 191, 192, 217, 218, 201, 187, 200};
    return static_cast<char>(kArt[dice.Below(sizeof kArt)]);
}

std::string Colour(Dice& dice) {
    // Full attribute changes as the editors wrote them: reset, bold, foreground, background.
    switch (dice.Below(4)) {
    case 0: return Esc(std::to_string(30 + dice.Below(8)) + "m");
    case 1: return Esc("1;" + std::to_string(30 + dice.Below(8)) + "m");
    case 2: return Esc("0;" + std::to_string(30 + dice.Below(8)) + ";" +
                       std::to_string(40 + dice.Below(8)) + "m");
    default: return Esc("0;1;" + std::to_string(30 + dice.Below(8)) + ";" +
                        std::to_string(40 + dice.Below(8)) + "m");
    }
}

std::string ColourHeavy() {
    Dice dice(1);
    std::string s;
    while (s.size() < kStreamBytes) {
        for (int col = 0; col < 80;) {
            s += Colour(dice);
            const int run = 1 + static_cast<int>(dice.Below(2));
            for (int i = 0; i < run && col < 80; ++i, ++col) s += ArtCharacter(dice);
        }
        // Editors of the time let a full row wrap rather than send a line end.
        if (dice.OneIn(2)) s += "\r\n";
    }
    return s;
}

std::string CursorHeavy() {
    Dice dice(2);
    std::string s;
    while (s.size() < kStreamBytes) {
        const int row = 1 + static_cast<int>(dice.Below(24));
        int col = 1 + static_cast<int>(dice.Below(60));
        s += Esc(std::to_string(row) + ";" + std::to_string(col) + "H");
        for (int piece = 0; piece < 4 && col < 78; ++piece) {
            if (dice.OneIn(3)) s += Colour(dice);
            const int run = 2 + static_cast<int>(dice.Below(5));
            for (int i = 0; i < run && col < 80; ++i, ++col) s += ArtCharacter(dice);
            const int gap = 1 + static_cast<int>(dice.Below(3));
            s += Esc(std::to_string(gap) + "C");
            col += gap;
        }
        if (dice.OneIn(8)) s += Esc("s") + Esc("1;1H") + Esc("u");
    }
    return s;
}

std::string PlainText() {
    Dice dice(3);
    static const char* const kWords[] = {
        "the", "caller", "board", "sysop", "node", "message", "of", "file", "and", "door",
        "headline", "network", "tonight", "modem", "upload", "new", "in", "to", "is", "a",
    };
    std::string s;
    while (s.size() < kStreamBytes) {
        if (dice.OneIn(6)) s += Esc(dice.OneIn(2) ? "0;37m" : "1;36m");
        std::string line;
        while (line.size() < 60 + dice.Below(15)) {
            line += kWords[dice.Below(std::size(kWords))];
            line += dice.OneIn(9) ? ". " : " ";
        }
        s += line.substr(0, 78) + "\r\n";
    }
    return s;
}

std::string AvatarHeavy() {
    Dice dice(4);
    std::string s;
    while (s.size() < kStreamBytes) {
        switch (dice.Below(5)) {
        case 0:  // attribute
            s += "\x16\x01";
            s += static_cast<char>(dice.Below(128));
            break;
        case 1:  // position
            s += "\x16\x08";
            s += static_cast<char>(1 + dice.Below(24));
            s += static_cast<char>(1 + dice.Below(80));
            break;
        case 2:  // a character repeated
            s += "\x19";
            s += ArtCharacter(dice);
            s += static_cast<char>(2 + dice.Below(30));
            break;
        case 3:  // a move
            s += "\x16";
            s += static_cast<char>(3 + dice.Below(4));
            break;
        default:
            for (int i = 1 + static_cast<int>(dice.Below(6)); i > 0; --i) s += ArtCharacter(dice);
        }
        if (dice.OneIn(20)) s += "\r\n";
    }
    return s;
}

std::string MixedArt() {
    Dice dice(5);
    std::string s;
    while (s.size() < kStreamBytes) {
        if (dice.OneIn(4)) s += Esc("2J");
        for (int line = 1; line <= 24 && s.size() < kStreamBytes; ++line) {
            if (dice.OneIn(6)) s += Esc(std::to_string(line) + ";" + std::to_string(1 + dice.Below(8)) + "H");
            for (int column = 0; column < 79;) {
                if (dice.OneIn(3)) s += Colour(dice);
                if (dice.OneIn(12)) {
                    const int skip = 1 + static_cast<int>(dice.Below(4));
                    s += Esc(std::to_string(skip) + "C");
                    column += skip;
                    continue;
                }
                const char ch = ArtCharacter(dice);
                const int run = std::min(79 - column, 1 + static_cast<int>(dice.Below(12)));
                s.append(static_cast<std::size_t>(run), ch);
                column += run;
            }
            s += "\r\n";
        }
    }
    return s;
}

// Seconds to interpret the stream `times` times over.
double Ours(const std::string& stream, int times) {
    TextScreen screen;
    LocalScreen local(screen);
    const double start = Now();
    for (int i = 0; i < times; ++i) local.ShowLocal(stream);
    const double seconds = Now() - start;
    if (screen.Generation() == 0) std::abort();  // the work must have been done
    return seconds;
}

#ifdef ZEL_HAVE_VTERM
double Vterm(const std::string& stream, int times) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const double start = Now();
    for (int i = 0; i < times; ++i) vterm_input_write(vt, stream.data(), stream.size());
    const double seconds = Now() - start;
    vterm_free(vt);
    return seconds;
}
#endif

}  // namespace
}  // namespace zel::bench

int main(int argc, char** argv) {
    using namespace zel::bench;
    int rounds = 11;
    if (argc > 2 && std::string(argv[1]) == "--rounds") rounds = std::atoi(argv[2]);
    const struct {
        const char* name;
        std::string (*make)();
    } kinds[] = {
        {"colour-heavy block art", ColourHeavy}, {"cursor-heavy art", CursorHeavy},
        {"long plain text", PlainText},          {"AVATAR-heavy", AvatarHeavy},
        {"mixed block art", MixedArt},
    };
    constexpr int kTimes = 4;  // each run interprets the megabyte this often
    std::printf("each figure: min / median / max over %d rounds, the two sides alternating\n",
                rounds);
    for (const auto& kind : kinds) {
        const std::string stream = kind.make();
        std::vector<double> ourSeconds;
        const auto measureOurs = [&] {
            const double s = Ours(stream, kTimes);
            ourSeconds.push_back(s);
            return s;
        };
#ifdef ZEL_HAVE_VTERM
        // The ratio is taken as ours over theirs and inverted: how many times faster we are.
        std::vector<double> ratios =
            AlternatingRatios(rounds, measureOurs, [&] { return Vterm(stream, kTimes); });
        for (double& ratio : ratios) ratio = 1 / ratio;
        PrintRatio(std::string(kind.name) + ": libvterm time / local screen time", ratios,
                   "at least 5x");
#else
        for (int round = 0; round <= rounds; ++round) measureOurs();
#endif
        std::vector<double> rates;
        for (double s : ourSeconds) rates.push_back(kTimes * static_cast<double>(stream.size()) / s / 1e6);
        PrintFigure(std::string("  local screen on ") + kind.name, rates, "MB/s");
    }
    return 0;
}
