// The sysop's shell. Calls the output path, the local output, the link, the status line,
// supervision's time refresh and the platform's command interpreter.
#include "doorlayer/shell.h"

#include <string>

#include "doorlayer/controlcodes.h"
#include "doorlayer/link.h"
#include "doorlayer/localoutput.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/visitnotes.h"

namespace zel {

namespace {

class ShellActiveGuard {
public:
    explicit ShellActiveGuard(Door& door) : door(door) { door.supervision.BeginShell(); }
    ~ShellActiveGuard() { door.supervision.EndShell(); }
    ShellActiveGuard(const ShellActiveGuard&) = delete;
    ShellActiveGuard& operator=(const ShellActiveGuard&) = delete;

private:
    Door& door;
};

// The text with a line break before it, sent or shown as one piece.
std::string AfterLineBreak(const std::string& text) {
    std::string piece(kLineBreak);
    piece += text;
    return piece;
}

}  // namespace

void SysopShell(Door& door) {
    // Set first and cleared last, also when the shell cannot start or the visit ends inside.
    ShellActiveGuard active(door);
    ActivityScope activity(door, CallerActivity::Shell);

    PrintLine(door, AfterLineBreak(door.text[Slot::shelledToDos]));

    TextScreen& screen = door.platform.screen;
    DrawOwedText(door);  // what the caller was sent goes under the clear
    door.local.ClearWholeScreen();
    DrawLocally(door, AfterLineBreak(door.text[Slot::shellFunction]));

    screen.SetCursor(door.config[Setting::shellCursorRow] - 1, 0);
    door.platform.console.Paint(true);  // the sysop sees the hint before the shell takes over
    LinkFlush(door);                     // and the caller learns why the door went quiet
    door.platform.shell.RunInteractive();  // FileError when it cannot start: the error trap's

    door.config[Setting::activityMark] = 1;
    DrawStatusLine(door);
    RefreshTime(door);  // the time spent in the shell counts at once

    // Go on where the command interpreter left the cursor, once what was sent meanwhile (a
    // warning of low time) is drawn.
    DrawOwedText(door);
    door.local.row = static_cast<std::int16_t>(screen.CursorRow() + 1);
    door.local.col = static_cast<std::int16_t>(screen.CursorCol() + 1);
    std::string returned = AfterLineBreak(door.text[Slot::returnedFromDos]);
    returned += kLineBreak;
    PrintLine(door, returned);
    LinkFlush(door);  // the caller learns the sysop is back before a key of theirs is read
}

}  // namespace zel
