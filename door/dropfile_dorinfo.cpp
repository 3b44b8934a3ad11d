// DORINFOn.DEF: twelve lines read (BBSes write a thirteenth, the FOSSIL flag, which is ignored);
// the node is the n of the file's name.
#include "door/dropfile_readers.h"

namespace zel {

CallerInfo ReadDorInfo(DropFileLines& lines) {
    CallerInfo caller;
    lines.Skip(3);                                // BBS name, sysop's first and last name
    // "COM1" gives "1", "COM0" (local) "0".
    caller.comPort = lines.PortOf(LastCharacter(lines.Next()));
    caller.baudText = lines.SpeedOf(lines.Next());  // "2400 BAUD,N,8,1", kept as written
    lines.Skip(1);
    const std::string firstName = lines.Next();
    const std::string lastName = lines.Next();
    caller.userName = firstName + " " + lastName;
    lines.Skip(1);                                // city
    // Graphics 0 none, 1 ANSI, 2 AVATAR: anything above "0" as text means colour.
    const std::string graphics = lines.Next();
    caller.graphics = graphics.compare("0") > 0 ? "1" : graphics;
    lines.Skip(1);                                // security level
    caller.timeLeft = lines.Next();
    return caller;
}

int DorInfoNode(std::string_view upperPath) {
    const std::size_t nameAt = upperPath.find_last_of('/');
    const std::string_view name =
        nameAt == std::string_view::npos ? upperPath : upperPath.substr(nameAt + 1);
    const std::size_t stem = name.find("DORINFO");
    if (stem == std::string_view::npos) return 0;
    std::string_view digits = name.substr(stem + 7);
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    return NodeNumber(digits);
}

}  // namespace zel
