// CHAIN.TXT: thirty lines read; the time left is given in seconds.
#include "door/dropfile_readers.h"
#include "door/textnumbers.h"

namespace zel {

CallerInfo ReadChainTxt(DropFileLines& lines) {
    CallerInfo caller;
    lines.Skip(2);                                // user number, alias
    caller.userName = lines.Next();               // real name
    lines.Skip(10);
    caller.graphics = lines.Next();               // ANSI: 1 or 0
    lines.Skip(1);
    const std::string seconds = lines.Next();
    // Whole minutes, the quotient truncated toward zero as integer division does.
    caller.timeLeft = SignSpacedNumberText(lines.Int32Of(seconds) / 60);
    lines.Skip(3);
    caller.baudText = lines.SpeedOf(lines.Next());
    caller.comPort = lines.PortOf(lines.Next());
    lines.Skip(9);
    return caller;
}

}  // namespace zel
