#include "doorlayer/visitnotes.h"

namespace zel {

void NoteCaller(Door& door) {
    const std::string& connection =
        LocalMode(door) ? door.text[Slot::localMode] : door.text[Slot::baudText];
    door.platform.console.NoteCaller(door.text[Slot::userName], connection);
}

void ShowActivity(Door& door, CallerActivity activity) {
    door.activity = activity;
    door.platform.console.NoteActivity(activity);
}

ActivityScope::ActivityScope(Door& door, CallerActivity activity)
    : door(door), before(door.activity) {
    ShowActivity(door, activity);
}

ActivityScope::~ActivityScope() { ShowActivity(door, before); }

}  // namespace zel
