// The local screen interpreter against libvterm (a full screen behind it), both fed the same
// megabyte of each of several kinds of stream. Five kinds are real, written by nobody here
// (bench/art/README.md says where each comes from):
//   - colour-heavy ANSI art: drawings made in the art editors, a colour change every few cells;
//   - a cursor-heavy animation: ncurses drawing a terminal animation frame by frame with
//     positions, moves and clears;
//   - plain text: the licence texts of the system, with CR LF line ends;
//   - AVATAR art: the ANSI drawings written with AVATAR codes;
//   - mixed: drawings, animation and text in turn.
// Five more are generated, each made to look like art of its own tool and era rather than like
// what suits the interpreter:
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
// Usage: localscreen_bench [--rounds N] [--art DIR] [--raw]
//   --art DIR  the folder of the real art (bench/art of the source tree)
//   --raw      one line per measured round, the kind and the ratio separated by a tab, for
//              bench/localscreen_before_after.sh to gather from two builds
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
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

// The real art, read from files.

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The regular files of a folder (a link is another name for one of them) whose names end in
// `suffix`, in the order of their names.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder,
                                           std::string_view suffix, bool recursive) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    const auto take = [&](const std::filesystem::directory_entry& entry) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_symlink() && entry.is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            files.push_back(entry.path());
        }
    };
    if (recursive) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            take(entry);
        }
    } else {
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) take(entry);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A drawing as a screen file shows it: up to its end-of-file mark, before the SAUCE record of
// title and author.
std::vector<std::string> AnsiDrawings(const std::filesystem::path& art) {
    std::vector<std::string> drawings;
    for (const auto& file : FilesIn(art / "ansi", ".ans", true)) {
        std::string drawing = ReadFile(file);
        drawing.resize(std::min(drawing.size(), drawing.find('\x1a')));
        if (!drawing.empty()) drawings.push_back(drawing);
    }
    return drawings;
}

std::vector<std::string> Animations(const std::filesystem::path& art) {
    std::vector<std::string> animations;
    for (const auto& file : FilesIn(art / "animation", ".vt", false)) {
        std::string animation = ReadFile(file);
        if (!animation.empty()) animations.push_back(animation);
    }
    return animations;
}

// The licence texts that every Debian system holds, each line ended with CR LF.
std::vector<std::string> LicenceTexts() {
    std::vector<std::string> texts;
    for (const auto& file : FilesIn("/usr/share/common-licenses", "", false)) {
        std::string text;
        for (const char ch : ReadFile(file)) {
            if (ch == '\n') text += '\r';
            text += ch;
        }
        if (!text.empty()) texts.push_back(text);
    }
    return texts;
}

// An ANSI drawing written as AVATAR codes: each colour sequence as an attribute code (the
// attribute worked out by the usual meaning of the colour numbers; written only when it
// changes), each move right as a run of blanks in light grey on black, as the cells it passes
// over hold on a cleared screen, and each run of three or more equal characters as a repeat
// code. Line ends and other bytes stay as they are; sequences of other kinds (the drawings
// hold none) are left out.
std::string AsAvatar(std::string_view ansi) {
    static const int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string out;
    int fg = 7, bg = 0;
    int written = -1;  // the attribute of the last attribute code
    const auto attribute = [&](int value) {
        if (value == written) return;
        out += "\x16\x01";
        out += static_cast<char>(value);
        written = value;
    };
    const auto repeat = [&](char ch, std::size_t count) {
        for (; count >= 3; count -= std::min<std::size_t>(count, 255)) {
            out += '\x19';
            out += ch;
            out += static_cast<char>(std::min<std::size_t>(count, 255));
        }
        out.append(count, ch);
    };
    for (std::size_t i = 0; i < ansi.size();) {
        if (ansi[i] == '\x1b' && i + 1 < ansi.size() && ansi[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < ansi.size() && (std::isdigit(static_cast<unsigned char>(ansi[end])) ||
                                         ansi[end] == ';')) {
                ++end;
            }
            if (end == ansi.size()) break;
            std::vector<int> numbers;
            std::stringstream pieces(std::string(ansi.substr(i + 2, end - i - 2)));
            for (std::string piece; std::getline(pieces, piece, ';');) {
                numbers.push_back(piece.empty() ? 0 : std::atoi(piece.c_str()));
            }
            if (numbers.empty()) numbers.push_back(0);
            if (ansi[end] == 'm') {
                for (const int n : numbers) {
                    if (n == 0) fg = 7, bg = 0;
                    if (n == 1) fg |= 8;
                    if (n == 5) bg |= 8;
                    if (n >= 30 && n <= 37) fg = (fg & 8) | kPcColour[n - 30];
                    if (n >= 40 && n <= 47) bg = kPcColour[n - 40];
                }
            } else if (ansi[end] == 'C') {
                attribute(7);
                repeat(' ', static_cast<std::size_t>(std::max(numbers[0], 1)));
            }
            i = end + 1;
            continue;
        }
        const char ch = ansi[i];
        std::size_t run = 1;
        while (i + run < ansi.size() && ansi[i + run] == ch) ++run;
        if (static_cast<unsigned char>(ch) > 13) {
            attribute(bg * 16 + fg);
            repeat(ch, run);
        } else {
            out.append(run, ch);
        }
        i += run;
    }
    return out;
}

// The pieces one after another, over and over, until the stream holds about a megabyte.
std::string Concatenated(const std::vector<std::string>& pieces) {
    std::string stream;
    for (std::size_t i = 0; !pieces.empty() && stream.size() < kStreamBytes; ++i) {
        stream += pieces[i % pieces.size()];
    }
    return stream;
}

// Drawings, animations and texts in turn.
std::vector<std::string> Mixed(const std::vector<std::vector<std::string>>& kinds) {
    std::vector<std::string> pieces;
    std::size_t most = 0;
    for (const auto& kind : kinds) most = std::max(most, kind.size());
    for (std::size_t i = 0; i < most; ++i) {
        for (const auto& kind : kinds) {
            if (!kind.empty()) pieces.push_back(kind[i % kind.size()]);
        }
    }
    return pieces;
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
    std::filesystem::path art = ZEL_SOURCE_DIR "/bench/art";
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (option == "--art" && i + 1 < argc) {
            art = argv[++i];
        } else if (option == "--raw") {
            raw = true;
        } else {
            std::fprintf(stderr, "usage: localscreen_bench [--rounds N] [--art DIR] [--raw]\n");
            return 2;
        }
    }

    const std::vector<std::string> drawings = AnsiDrawings(art);
    const std::vector<std::string> animations = Animations(art);
    const std::vector<std::string> texts = LicenceTexts();
    std::vector<std::string> avatarDrawings;
    for (const std::string& drawing : drawings) avatarDrawings.push_back(AsAvatar(drawing));
    if (drawings.empty() || animations.empty()) {
        std::fprintf(stderr, "localscreen_bench: no art in %s (give --art DIR): the real kinds "
                     "are left out\n", art.c_str());
    }
    if (texts.empty()) {
        std::fprintf(stderr, "localscreen_bench: /usr/share/common-licenses holds no texts "
                     "(Debian's base-files): the plain text kind is left out\n");
    }

    struct Kind {
        std::string name;
        std::string stream;
    };
    std::vector<Kind> kinds;
    const auto addReal = [&](const char* name, const std::vector<std::string>& pieces) {
        if (!pieces.empty()) kinds.push_back({name, Concatenated(pieces)});
    };
    addReal("real: colour-heavy ANSI art", drawings);
    addReal("real: cursor-heavy animation", animations);
    addReal("real: plain text", texts);
    addReal("real: AVATAR art", avatarDrawings);
    if (!drawings.empty() && !animations.empty()) {
        addReal("real: mixed", Mixed({drawings, animations, texts, avatarDrawings}));
    }
    kinds.push_back({"generated: colour-heavy block art", ColourHeavy()});
    kinds.push_back({"generated: cursor-heavy art", CursorHeavy()});
    kinds.push_back({"generated: long plain text", PlainText()});
    kinds.push_back({"generated: AVATAR-heavy", AvatarHeavy()});
    kinds.push_back({"generated: mixed block art", MixedArt()});

    constexpr int kTimes = 4;  // each run interprets the megabyte this often
    if (!raw) {
        std::printf("each figure: min / median / max over %d rounds, the two sides alternating\n",
                    rounds);
    }
    for (const Kind& kind : kinds) {
        std::vector<double> ourSeconds;
        const auto measureOurs = [&] {
            const double s = Ours(kind.stream, kTimes);
            ourSeconds.push_back(s);
            return s;
        };
#ifdef ZEL_HAVE_VTERM
        // The ratio is taken as ours over theirs and inverted: how many times faster we are.
        std::vector<double> ratios =
            AlternatingRatios(rounds, measureOurs, [&] { return Vterm(kind.stream, kTimes); });
        for (double& ratio : ratios) ratio = 1 / ratio;
        if (raw) {
            for (const double ratio : ratios) std::printf("%s\t%.4f\n", kind.name.c_str(), ratio);
            continue;
        }
        PrintRatio(kind.name + ": libvterm time / ours", ratios, "at least 2x");
#else
        for (int round = 0; round <= rounds; ++round) measureOurs();
#endif
        std::vector<double> rates;
        for (double s : ourSeconds) {
            rates.push_back(kTimes * static_cast<double>(kind.stream.size()) / s / 1e6);
        }
        PrintFigure("  local screen, " + std::to_string(kind.stream.size()) + " bytes", rates,
                    "MB/s");
    }
    return 0;
}
