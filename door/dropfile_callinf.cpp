// CALLINFO.BBS: 29 lines read; the speed is a code, and the port comes after the local flag.
#include "door/dropfile_readers.h"
#include "door/textnumbers.h"

namespace zel {

namespace {

std::string BaudTextForSpeedCode(const std::string& code) {
    if (code == "1") return "300 Baud";
    if (code == "2") return "1200 Baud";
    if (code == "3") return "9600 Baud";
    if (code == "4") return "2400 Baud";
    return code;
}

}  // namespace

CallerInfo ReadCallInf(DropFileLines& lines) {
    CallerInfo caller;
    caller.userName = lines.Next();
    const std::string speed = lines.Next();
    caller.baudText =
        lines.SpeedOf(BaudTextForSpeedCode(TrimmedNumberText(lines.Int16Of(speed))));
    lines.Skip(2);                                 // city, security level
    caller.timeLeft = lines.Next();
    caller.graphics = ColourFlag(lines.Next() != "MONO");  // COLOR or MONO
    lines.Skip(21);
    const bool local = lines.Next() == "LOCAL";    // LOCAL or REMOTE
    caller.comPort = lines.PortOf(LastCharacter(lines.Next()));  // "COM1" gives "1"
    if (local) caller.comPort = kLocalPort;
    return caller;
}

}  // namespace zel
