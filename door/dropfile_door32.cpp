// DOOR32.SYS: eleven lines, the connection's kind and handle first. Hosts write it by hand-made
// rules, so it is read leniently: blanks around numbers, any case, a missing node line, and the
// time left in seconds where it cannot be minutes or where the host is one that writes seconds.
#include <cctype>
#include <string>

#include "door/dropfile_readers.h"

namespace zel {

namespace {

// More minutes than a day holds cannot be a visit's time left: such hosts write seconds.
constexpr int kMostMinutesInADay = 1440;
constexpr int kMostHandle = 1 << 30;

// A host that names itself so on line 4 ("WWIV 5.9.0") writes line 9 in seconds, whatever the
// value: a caller with 8 minutes left gets 480.
bool WritesSeconds(std::string_view bbsName) {
    const std::string_view name = Trimmed(bbsName);
    const std::string_view first = name.substr(0, name.find(' '));
    std::string upper;
    for (const char ch : first) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    return upper == "WWIV";
}

}  // namespace

DropFileContents ReadDoor32(DropFileLines& lines) {
    DropFileContents contents;
    CallerInfo& caller = contents.caller;
    DropFileLine& line = contents.line;

    const int comm = lines.WholeNumberOf(lines.Next(), 0, 2, "connection type (0, 1 or 2)");
    line.comm = static_cast<DropFileLine::Comm>(comm);
    // -1 (or 0) is written for a caller on standard input and output.
    line.handle = lines.WholeNumberOf(lines.Next(), -1, kMostHandle, "handle");
    const int speed = lines.WholeNumberOf(lines.Next(), 0, 2147483647, "speed");
    caller.baudText = std::to_string(speed) + " Baud";
    const bool seconds = WritesSeconds(lines.Next());  // the BBS's name and version
    lines.Skip(1);  // the user's record number
    const std::string realName = lines.Next();
    const std::string alias = lines.Next();
    caller.userName = Trimmed(realName).empty() ? alias : realName;
    lines.Skip(1);  // security level

    std::string minutesLine = lines.Next();
    const int given = lines.WholeNumberOf(minutesLine, -2147483647, 2147483647, "time left");
    caller.timeLeft = seconds || given > kMostMinutesInADay ? std::to_string(given / 60)
                                                            : std::string(Trimmed(minutesLine));
    // 0 is plain text; 1 ANSI, 2 AVATAR, 3 RIP and 4 the most graphics a BBS offers are colour.
    caller.graphics = ColourFlag(Trimmed(lines.Next()) != "0");
    if (lines.More()) line.node = NodeNumber(lines.Next());  // the node, when written
    caller.comPort = line.comm == DropFileLine::Comm::Local ? kLocalPort : "1";
    return contents;
}

}  // namespace zel
