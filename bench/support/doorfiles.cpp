/*
 * Builds a benchmark's inputs: a generated screen file and a throwaway door directory. The
 * constructor makes the directory, copies the demo in, then adds or replaces files through Write;
 * the destructor deletes the whole tree.
 */
#include "bench/support/doorfiles.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace zel::bench {

namespace fs = std::filesystem;

std::string MegabyteOfArt() {
    std::string art;
    // The fixed seed gives the same bytes on every run.
    unsigned state = 1;
    while (art.size() < (1u << 20)) {
        state = state * 1103515245u + 12345u;
        art += "\x1b[" + std::to_string(30 + (state >> 8) % 8) + "m";
        for (int i = 0; i < 60; ++i) art.push_back(static_cast<char>(176 + (state >> (i % 16)) % 48));
        art += "\r\n";
    }
    // A line takes 67 bytes (5 colour, 60 art, 2 line end), so 15651 lines overshoot and the last
    // keeps just 26 bytes.
    art.resize(1u << 20);
    return art;
}

DoorDirectory::DoorDirectory(const std::string& headlines) {
    char name[] = "/tmp/zelbench.XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = name;
    for (const auto& entry : fs::directory_iterator(fs::path(ZEL_SOURCE_DIR) / "demo")) {
        fs::copy_file(entry.path(), dir / entry.path().filename());
    }
    if (!headlines.empty()) Write("ZELGART.DAT", headlines);
    std::string doorSys;
    // Fields go by line position, so unset ones are still written as empty lines.
    for (int line = 1; line <= 52; ++line) {
        doorSys += line == 1 ? "COM1:" : line == 2 ? "38400" : line == 10 ? "BENCH CALLER"
                 : line == 19 ? "60" : line == 20 ? "GR" : "";
        doorSys += "\r\n";
    }
    Write("DOOR.SYS", doorSys);
}

DoorDirectory::~DoorDirectory() { fs::remove_all(dir); }

void DoorDirectory::Write(const std::string& file, const std::string& bytes) const {
    std::ofstream(dir / file, std::ios::binary) << bytes;
}

}  // namespace zel::bench
