// INFO.BBS: nine lines.
#include "door/dropfile_readers.h"

namespace zel {

CallerInfo ReadInfoBbs(DropFileLines& lines) {
    CallerInfo caller;
    caller.userName = lines.Next();
    caller.baudText = lines.SpeedOf(lines.Next());
    caller.comPort = lines.PortOf(lines.Next());
    lines.Skip(1);
    // The flag comes two lines after the port, so PortOf has already checked that line: a
    // malformed port fails even for a local caller.
    if (lines.Next() == "TRUE") caller.comPort = kLocalPort;  // the local flag
    lines.Skip(1);
    caller.timeLeft = lines.Next();
    caller.graphics = ColourFlag(lines.Next() == "TRUE");
    // The ninth line's value is unused, but Skip throws if it is missing.
    lines.Skip(1);
    return caller;
}

}  // namespace zel
