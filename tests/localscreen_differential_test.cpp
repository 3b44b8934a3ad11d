// The local screen interpreter against the plain one (tests/support/plainscreen.h) on random
// streams built from the pieces art is made of: text, line ends, colour and cursor sequences
// with odd parameters, AVATAR codes with any bytes, stray control codes. Each stream is drawn
// whole and cut into texts at random points, in windows of every height, and the cells, cursor
// and attribute must match the plain interpreter's after every text. The real art of the
// benchmark (drawings and a recorded animation) goes the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "doorlayer/localscreen.h"
#include "platform/textscreen.h"
#include "tests/support/plainscreen.h"

namespace zel {
namespace {

class StreamMaker {
public:
    explicit StreamMaker(std::uint32_t seed) : random(seed) {}

    std::string Make(std::size_t pieces) {
        std::string s;
        for (std::size_t i = 0; i < pieces; ++i) AddPiece(s);
        return s;
    }

    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    }

private:
    char Byte() { return static_cast<char>(Below(256)); }

    // A parameter list: mostly numbers and ";", now and then a sign, a blank, "&H" or junk.
    std::string Parameters() {
        std::string p;
        const std::size_t pieces = Below(6);
        for (std::size_t i = 0; i < pieces; ++i) {
            if (i > 0) p += ';';
            switch (Below(12)) {
            case 0: p += "-"; break;
            case 1: p += " "; break;
            case 2: p += "&H"; break;
            case 3: p += Byte(); break;
            case 4: continue;                                    // an empty piece
            case 5: p += std::string(1 + Below(3), '0'); break;  // leading zeros
            default: break;
            }
            const std::size_t kind = Below(8);
            const std::size_t value = kind == 0   ? Below(5000000000)
                                      : kind == 1 ? Below(100)
                                                  : Below(50);
            p += std::to_string(value);
        }
        if (Below(10) == 0) p += ';';
        if (Below(60) == 0) p += std::string(Below(300), static_cast<char>("0;9"[Below(3)]));
        return p;
    }

    void AddPiece(std::string& s) {
        static const char kFinals[] = "mHfABCDsuJK";
        switch (Below(16)) {
        case 0:
        case 1:
        case 2: {  // text, often art, sometimes long enough to wrap
            const std::size_t n = Below(4) == 0 ? Below(200) : Below(8);
            for (std::size_t i = 0; i < n; ++i) {
                s += Below(3) == 0 ? static_cast<char>('a' + Below(26))
                                   : static_cast<char>(176 + Below(48));
            }
            break;
        }
        case 3: s += Below(2) == 0 ? "\r\n" : Below(2) == 0 ? "\n" : "\r"; break;
        case 4:
        case 5: s += "\x1b[" + Parameters() + "m"; break;
        case 6: s += "\x1b[" + Parameters() + kFinals[Below(sizeof kFinals - 1)]; break;
        case 7:
            s += "\x1b[" + std::string(Below(3), '0') + std::to_string(Below(30)) + ";" +
                 std::string(Below(3), '0') + std::to_string(Below(90)) + "H";
            break;
        case 8: {  // an escape with anything after it
            s += '\x1b';
            const std::size_t n = Below(5);
            for (std::size_t i = 0; i < n; ++i) s += Byte();
            break;
        }
        case 9:
        case 10: {  // an AVATAR command and its bytes
            s += '\x16';
            s += static_cast<char>(Below(16));
            const std::size_t n = Below(6);
            for (std::size_t i = 0; i < n; ++i)
                s += Below(3) == 0 ? Byte() : static_cast<char>(Below(30));
            break;
        }
        case 11: {  // a repeat
            s += '\x19';
            s += Below(8) == 0 ? static_cast<char>(Below(32)) : static_cast<char>(176 + Below(48));
            s += Byte();
            break;
        }
        case 12: s += static_cast<char>(Below(32)); break;
        case 13: s += Byte(); break;
        case 14: s += Below(2) == 0 ? "\x1b[s" : "\x1b[u"; break;
        default: s += std::string(Below(100), static_cast<char>(176 + Below(48))) + "\r\n"; break;
        }
    }

    std::mt19937 random;
};

// What LocalScreen shows against the plain interpreter's, named by the stream's number.
void ExpectSame(const TextScreen& screen, const LocalScreen& local, const PlainScreen& plain,
                const std::string& name) {
    ASSERT_EQ(local.row, plain.row) << name;
    ASSERT_EQ(local.col, plain.col) << name;
    ASSERT_EQ(local.attribute, plain.attribute) << name;
    ASSERT_EQ(screen.CursorRow(), plain.cursorRow) << name;
    ASSERT_EQ(screen.CursorCol(), plain.cursorCol) << name;
    const auto& cells = screen.Cells();
    bool same = true;
    for (int r = 0; r < TextScreen::kRows; ++r) {
        for (int c = 0; c < TextScreen::kCols; ++c) {
            const Cell expected = plain.At(r, c);
            same = same && screen.At(r, c) == expected &&
                   cells[static_cast<std::size_t>(r * TextScreen::kCols + c)] == expected;
        }
    }
    if (same) return;
    for (int r = 0; r < TextScreen::kRows; ++r) {
        for (int c = 0; c < TextScreen::kCols; ++c) {
            ASSERT_EQ(screen.At(r, c), plain.At(r, c))
                << name << ": row " << r + 1 << ", col " << c + 1;
            ASSERT_EQ(cells[static_cast<std::size_t>(r * TextScreen::kCols + c)], plain.At(r, c))
                << name << ": the array in screen order, row " << r + 1 << ", col " << c + 1;
        }
    }
}

TEST(LocalScreenAgainstPlain, RandomStreamsWholeAndCutDrawAsThePlainInterpreter) {
    StreamMaker maker(20261221);
    for (int stream = 0; stream < 3000; ++stream) {
        const std::string text = maker.Make(1 + maker.Below(400));
        const int windowLastRow = maker.Below(4) == 0 ? 1 + static_cast<int>(maker.Below(25)) : 24;
        const std::string name = "stream " + std::to_string(stream);

        PlainScreen plain;
        plain.windowLastRow = windowLastRow;
        TextScreen wholeScreen;
        LocalScreen whole(wholeScreen);
        whole.windowLastRow = windowLastRow;
        whole.ShowLocal(text);

        TextScreen cutScreen;
        LocalScreen cut(cutScreen);
        cut.windowLastRow = windowLastRow;
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t n =
                std::min(text.size() - pos, 1 + maker.Below(maker.Below(2) == 0 ? 4 : 200));
            const std::string_view piece = std::string_view(text).substr(pos, n);
            cut.ShowLocal(piece);
            plain.Show(piece);
            ASSERT_NO_FATAL_FAILURE(
                ExpectSame(cutScreen, cut, plain, name + " cut at " + std::to_string(pos + n)));
            pos += n;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(wholeScreen, whole, plain, name + " whole"));
    }
}

TEST(LocalScreenAgainstPlain, RealArtWholeAndCutDrawsAsThePlainInterpreter) {
    const std::filesystem::path art = ZEL_SOURCE_DIR "/bench/art";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(art)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".ans" || extension == ".vt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty()) << "no art in " << art;
    std::mt19937 random(20270104);
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string name = file.filename().string();

        PlainScreen plain;
        TextScreen wholeScreen;
        LocalScreen whole(wholeScreen);
        whole.ShowLocal(text);
        TextScreen cutScreen;
        LocalScreen cut(cutScreen);
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t n = std::min(text.size() - pos, 1 + random() % 64);
            const std::string_view piece = std::string_view(text).substr(pos, n);
            cut.ShowLocal(piece);
            plain.Show(piece);
            pos += n;
            ASSERT_NO_FATAL_FAILURE(
                ExpectSame(cutScreen, cut, plain, name + " cut at " + std::to_string(pos)));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSame(wholeScreen, whole, plain, name + " whole"));
    }
}

}  // namespace
}  // namespace zel
