// SFDOORS.DAT: eleven lines read.
#include "door/dropfile_readers.h"

namespace zel {

CallerInfo ReadSfDat(DropFileLines& lines) {
    CallerInfo caller;
    lines.Skip(1);                                // user number
    caller.userName = lines.Next();
    lines.Skip(2);                                // password, first name
    caller.baudText = lines.SpeedOf(lines.Next()) + " Baud";
    caller.comPort = lines.PortOf(lines.Next());
    caller.timeLeft = lines.Next();
    lines.Skip(2);
    caller.graphics = ColourFlag(lines.Next() == "TRUE");
    lines.Skip(1);
    return caller;
}

}  // namespace zel
