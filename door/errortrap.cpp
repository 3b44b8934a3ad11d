// The error trap's retry prompt and its reports: a file held by another node waits for C, every
// other failure is shown to the sysop and ends the visit; both are logged. Calls the door
// layer's output, status row, supervision, display and the event log; used by every file
// operation of the main flow.
#include "door/errortrap.h"

#include "doorlayer/input.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/textdisplay.h"
#include "doorlayer/wait.h"

namespace zel {

std::string ErrorEvent(const FileError& error) {
    return "error " + std::to_string(error.code) + " (" + error.what() + ")";
}

void ShowRetryPrompt(Door& door, const FileError& error) {
    door.platform.log.Write(ErrorEvent(error) + ", the caller is asked to try again");
    PrintLine(door, "Error " + std::to_string(error.code) + ". NetWork seems to be backing up. Lets try again..");
    NewLines(door, 1);
    HotKeyPrompt(door, "Press {C} to {C}continue........", "Cc");
}

void EndOnError(Door& door, const FileError& error) {
    // Reached again while the first exit unwinds: that end stands.
    if (door.supervision.Exiting()) ExitToBbs(door);
    door.platform.log.Write(ErrorEvent(error) + ", the visit ends");
    // The caller learns nothing more; a watching sysop reads the reason on the status row for
    // the pause of a missing file before the goodbye replaces it, and once the terminal is back on
    // the console (main prints door.supervision.ErrorReason()).
    door.supervision.EndForError(error.what());
    ShowStatusMessage(door, door.supervision.ErrorReason().substr(0, 79));
    // The pause is only for the sysop to read the row: with no sysop's screen and no monitor
    // watching, the caller goes back at once, as after a carrier loss.
    if (door.platform.console.Watched()) WaitTicks(door, door.config[Setting::missingFilePauseTicks]);
    ExitToBbs(door);
}

}  // namespace zel
