// SFDOORS.DAT: eleven lines read, and the node on line 24 when the file goes on that far.
#include "door/dropfile_readers.h"

namespace zel {

namespace {
constexpr int kLinesBeforeTheNode = 12;  // lines 12 to 23, from the uploads to the file area
}  // namespace

DropFileContents ReadSfDat(DropFileLines& lines) {
    DropFileContents contents;
    CallerInfo& caller = contents.caller;
    lines.Skip(1);                                // user number
    caller.userName = lines.Next();
    lines.Skip(2);                                // password, first name
    caller.baudText = lines.SpeedOf(lines.Next()) + " Baud";
    caller.comPort = lines.PortOf(lines.Next());
    caller.timeLeft = lines.Next();
    lines.Skip(2);
    caller.graphics = ColourFlag(lines.Next() == "TRUE");
    lines.Skip(1);
    // Older files end before the node line: their node stays unknown.
    for (int i = 0; i < kLinesBeforeTheNode && lines.More(); ++i) lines.Next();
    if (lines.More()) contents.line.node = NodeNumber(lines.Next());  // node of the caller
    return contents;
}

}  // namespace zel
