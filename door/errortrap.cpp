// The error trap's retry prompt and its reports: a file held by another node waits for C, every
// other failure is shown to the sysop and ends the visit. Calls the door layer's output, status
// row, supervision and display; used by every file operation of the main flow.
#include "door/errortrap.h"

#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/textdisplay.h"

namespace zel {

void ShowRetryPrompt(Door& door, int code) {
    PrintLine(door, "Error " + std::to_string(code) + ". NetWork seems to be backing up. Lets try again..");
    NewLines(door, 1);
    HotKeyPrompt(door, "Press {C} to {C}continue........", "Cc");
}

void EndOnError(Door& door, const FileError& error) {
    // The caller learns nothing more; the sysop gets the reason on the status row and, once
    // the terminal is back, on the console (main prints door.exitReason).
    door.exitReason = error.what();
    ShowStatusMessage(door, door.exitReason.substr(0, 79));
    ExitToBbs(door);
}

}  // namespace zel
