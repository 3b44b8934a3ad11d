// The caller's character set in the real door: with --utf8 every read of the caller's side
// decodes on its own, however the door's writes are cut (a reader that decodes each read as it
// comes, as some BBS hosts do, over a socket and a pty); with --utf8-keys the caller's UTF-8
// keys are taken while the screens go out in code page 437.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "line/utf8.h"
#include "tests/support/doorrun.h"

namespace zel::test {
namespace {

const std::string kFirstPrompt = "to return to BBS.";

// Lines of box, shade and accented characters (three and two bytes each in UTF-8) among ASCII,
// each line led by none to four ASCII letters and begun at another glyph, so that a window or a
// block of any size ends inside a character somewhere unless it is cut between characters.
std::string BoxesAndShades(int lines) {
    const std::string glyphs = "\xb0\xb1\xb2\xdb\xc4\xcd\xba\xc9\xbb\x82\xe1\x81\x94";
    std::string screen;
    for (int n = 0; n < lines; ++n) {
        std::string line(static_cast<std::size_t>(n % 5), 'x');
        const std::size_t from = static_cast<std::size_t>(n) % glyphs.size();
        while (line.size() < 70) line += glyphs.substr(from, 7);
        screen += line + "\r\n";
    }
    return screen + "End of the boxes.\r\n";
}

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Whether `bytes` decodes as UTF-8 by itself: every character whole, none begun before it.
bool DecodesAlone(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const std::size_t length = lead < 0x80    ? 1
                                   : lead >= 0xF0 ? 4
                                   : lead >= 0xE0 ? 3
                                   : lead >= 0xC2 ? 2
                                                  : 0;
        if (length == 0 || at + length > bytes.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (!IsContinuation(bytes[at + i])) return false;
        }
        at += length;
    }
    return true;
}

// The reads of the caller's side that do not decode on their own, as "offset+length" words.
// A read that filled what the caller's side holds at once was cut there, not by the door: the
// pump reads 64 KB at a time, and a pseudo-terminal's reading side keeps a buffer of 4095 bytes
// that the kernel fills from the door's writes as far as it has room.
std::string ReadsCutInside(const std::string& got, const std::vector<std::size_t>& ends,
                           std::size_t readerHolds) {
    std::ostringstream cut;
    std::size_t start = 0;
    bool startsInside = false;  // the read before was cut by the reader's side
    for (const std::size_t end : ends) {
        std::string_view read = std::string_view(got).substr(start, end - start);
        const bool filled = read.size() >= readerHolds;
        if (startsInside) {
            while (!read.empty() && IsContinuation(read.front())) read.remove_prefix(1);
        }
        if (filled) {
            while (!read.empty() && (read.back() & 0x80)) read.remove_suffix(1);
        }
        if (!DecodesAlone(read)) cut << ' ' << start << '+' << end - start;
        startsInside = filled;
        start = end;
    }
    return cut.str();
}

struct ReadsCase {
    CallerLine line;
    int screenLines;
    // What the caller's side may hold at once: a read this long may have been cut there.
    std::size_t readerHolds;
};

class Utf8Reads : public ::testing::TestWithParam<ReadsCase> {
protected:
    Utf8Reads() { CopyDemo(dir); }
    ScratchDir dir;
};

TEST_P(Utf8Reads, EveryReadOfTheCallerDecodesOnItsOwn) {
    const ReadsCase param = GetParam();
    const std::string intro = BoxesAndShades(param.screenLines);
    dir.Write("zel1.ANS", intro);
    DoorRunOptions options;
    options.line = param.line;
    options.arguments = {"--utf8"};
    DoorRun door(dir, options);
    ASSERT_TRUE(door.CallerReceives(kFirstPrompt)) << Printable(door.CallerBytes().substr(0, 400));
    const std::string got = door.CallerBytes();
    const std::vector<std::size_t> ends = door.CallerReadEnds();

    EXPECT_EQ(ReadsCutInside(got, ends, param.readerHolds), "")
        << "reads ending inside a character, of " << ends.size();
    // The screen went out whole and as the caller's glyphs.
    EXPECT_NE(got.find(Cp437ToUtf8(intro)), std::string::npos);
    EXPECT_EQ(got.find("\xef\xbf\xbd"), std::string::npos);
    door.CallerTypes("n");
    EXPECT_EQ(door.ExitStatus(), 0);
}

// A socket: far more than the reader takes at once. A pty: all of it within what the kernel
// holds for the host (about 15 KB before it takes part of a write), because a write the
// kernel takes in part may reach a host held up on a loaded machine cut where the kernel's
// buffer ended, whatever the door does.
INSTANTIATE_TEST_SUITE_P(Lines, Utf8Reads,
                         ::testing::Values(ReadsCase{CallerLine::Socket, 400, 65536},
                                           ReadsCase{CallerLine::Pty, 40, 4095}),
                         [](const auto& info) {
                             return std::string(CallerLineName(info.param.line));
                         });

}  // namespace
}  // namespace zel::test
