// What the benchmarks give the door to work on: a scratch copy of the demo's door directory with
// a DOOR.SYS for a caller on COM1, and a megabyte of ANSI art as a screen file holds it. Used
// by the benchmarks that start the real door.
#pragma once

#include <filesystem>
#include <string>

namespace zel::bench {

// ANSI art of 1 MB: colour changes, block and shade characters, CR LF line ends.
std::string MegabyteOfArt();

// The demo's files and a DOOR.SYS (COM1, 38400, "BENCH CALLER", 60 minutes, colour) in a fresh
// directory under /tmp, with `headlines` as the data file when it is not empty; removed at the
// end.
class DoorDirectory {
public:
    explicit DoorDirectory(const std::string& headlines = "");
    ~DoorDirectory();
    DoorDirectory(const DoorDirectory&) = delete;
    DoorDirectory& operator=(const DoorDirectory&) = delete;

    void Write(const std::string& file, const std::string& bytes) const;
    std::string Path(const std::string& file) const { return (dir / file).string(); }
    std::string path() const { return dir.string(); }

private:
    std::filesystem::path dir;
};

}  // namespace zel::bench
