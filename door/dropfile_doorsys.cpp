// DOOR.SYS: twenty lines read of the 52 that BBSes write.
#include "door/dropfile_readers.h"

namespace zel {

DropFileContents ReadDoorSys(DropFileLines& lines) {
    DropFileContents contents;
    CallerInfo& caller = contents.caller;
    const std::string port = lines.Next();        // "COM1:", "COM0:" when local
    caller.comPort = lines.PortOf(port.size() >= 4 ? port.substr(3, 1) : std::string());
    caller.baudText = lines.SpeedOf(lines.Next()) + " Baud";
    lines.Skip(1);                                // parity (data bits)
    contents.line.node = NodeNumber(lines.Next());  // node number
    lines.Skip(5);                                // locked speed, screen, printer, bell, alarm
    caller.userName = lines.Next();
    lines.Skip(8);                                // location .. seconds left
    caller.timeLeft = lines.Next();               // minutes left
    caller.graphics = ColourFlag(lines.Next() == "GR");  // GR, NG or 7E
    return contents;
}

}  // namespace zel
