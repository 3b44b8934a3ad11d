// The configuration-file format shared by the door and the installer: four values, one per
// CR LF line. The installer reads its "setup.dat" as four whole lines and writes both files
// byte for byte; the door reads "Zelgarth.cfg" with the item reader (quotes, commas, blanks).
#pragma once

#include <string>
#include <string_view>

namespace zel {

class FileSystem;

// The names as the programs spell them; the file system matches them ignoring case, so the
// installer's "setup.dat" and "SETUP.DAT" are one file, as are "ZELGARTH.CFG" and "Zelgarth.cfg".
inline constexpr const char* kSetupReadName = "setup.dat";
inline constexpr const char* kSetupWriteName = "SETUP.DAT";
inline constexpr const char* kConfigWriteName = "ZELGARTH.CFG";

struct SetupValues {
    std::string sysopFirstName;
    std::string sysopLastName;
    std::string reservedLine;
    std::string timeLimit;
    friend bool operator==(const SetupValues&, const SetupValues&) = default;
};

// The installer's read: four whole lines, each up to its line end (CR LF, or a lone LF), every
// other character kept. Throws FileError 62 (input past end of file) when fewer than four.
SetupValues ParseSetupLines(std::string_view bytes, const std::string& fileName);

// The bytes of both files: each value followed by CR LF, nothing else.
std::string FormatSetupFile(const SetupValues& values);

// The door's read: four items by the item reader. Throws FileError 62 when the file ends first.
SetupValues ParseConfigItems(std::string_view bytes, const std::string& fileName);

// The most the installer reads of "setup.dat": four lines of the longest text a line can
// carry (32767 characters) with their CR LF.
inline constexpr std::size_t kSetupReadLimit = 4 * (32767 + 2);

// The installer's load: the first four lines of "setup.dat". Throws FileError naming
// "setup.dat" (53 when it is missing, 62 when it has fewer than four lines within
// kSetupReadLimit bytes).
SetupValues LoadSetupFile(FileSystem& files);

// The installer's save: "ZELGARTH.CFG", then "SETUP.DAT", each replaced whole with the same
// bytes. Throws FileError naming the file that failed; a file already written stays written.
void SaveSetupFiles(FileSystem& files, const SetupValues& values);

// The leading decimal number of a text (fraction allowed, blanks skipped, 0 when none).
double LeadingNumber(std::string_view text);

}  // namespace zel
