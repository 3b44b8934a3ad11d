// What the door tells a sysop who watches the node from another terminal: who the caller is,
// how connected, and what the caller is doing. The notes go to the platform's sysop console,
// which passes them on to any watching monitor; the game and chat/shell call in here.
#pragma once

#include "doorlayer/door.h"

namespace zel {

// The caller's name and the connection text of the status row; called once the link is open.
void NoteCaller(Door& door);
// The caller has moved on to another screen.
void ShowActivity(Door& door, CallerActivity activity);

// Shows an activity for as long as it lives (chat, the shell), then the one before it again.
class ActivityScope {
public:
    ActivityScope(Door& door, CallerActivity activity);
    ~ActivityScope();
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;

private:
    Door& door;
    CallerActivity before;
};

}  // namespace zel
