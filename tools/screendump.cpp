// screendump FILE: draws the file's bytes with the local screen interpreter, from the door's
// start-up settings, and prints the 80x25 screen as hex cells (character then attribute) and
// the cursor. Reads standard input when FILE is missing or "-". A development tool for screen
// files and for golden dumps; it uses the interpreter and the cell array only.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "doorlayer/localscreen.h"
#include "platform/textscreen.h"

namespace {

// Feeds the stream in pieces: the interpreter keeps its state between calls, so a sequence
// split across two pieces draws as one. False when the stream could not be read.
bool DrawStream(std::FILE* in, zel::LocalScreen& local) {
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        local.ShowLocal(std::string_view(buffer, got));
    }
    return std::ferror(in) == 0;
}

void PrintScreen(const zel::TextScreen& screen, const zel::LocalScreen& local) {
    for (int r = 0; r < zel::TextScreen::kRows; ++r) {
        for (int c = 0; c < zel::TextScreen::kCols; ++c) {
            const zel::Cell cell = screen.At(r, c);
            std::printf(c == 0 ? "%02X%02X" : " %02X%02X", cell.ch, cell.attr);
        }
        std::printf("\n");
    }
    std::printf("cursor %d %d\n", local.row, local.col);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: screendump [FILE]\n");
        return 1;
    }
    const bool fromStdin = argc < 2 || std::strcmp(argv[1], "-") == 0;
    const char* name = fromStdin ? "standard input" : argv[1];
    std::FILE* in = fromStdin ? stdin : std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "screendump: cannot open %s: %s\n", name, std::strerror(errno));
        return 1;
    }

    // The door's start-up settings: window down to row 24, grey on black, cursor home.
    zel::TextScreen screen;
    screen.Clear(7);
    zel::LocalScreen local(screen);
    local.windowLastRow = 24;
    local.attribute = 7;
    local.row = 1;
    local.col = 1;

    const bool readAll = DrawStream(in, local);
    if (!fromStdin) std::fclose(in);
    if (!readAll) {
        std::fprintf(stderr, "screendump: cannot read %s\n", name);
        return 1;
    }
    PrintScreen(screen, local);
    return 0;
}
