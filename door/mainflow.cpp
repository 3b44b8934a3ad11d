// The door's spine: the command line, the caller's particulars, the tables for the door layer,
// DoorInit, the configuration file, the intro and the loop over the headline screens until the
// closing step. Calls the drop-file readers, the game's screens and the door layer; called by
// main and by the in-process test harness.
#include "door/mainflow.h"

#include "door/addheadline.h"
#include "door/dropfile.h"
#include "door/errortrap.h"
#include "door/headlines.h"
#include "door/textnumbers.h"
#include "door/visitlog.h"
#include "doorlayer/doorinit.h"
#include "doorlayer/output.h"
#include "doorlayer/statusline.h"
#include "doorlayer/supervision.h"
#include "doorlayer/textdisplay.h"
#include "doorlayer/visitnotes.h"
#include "shared/setupfile.h"

namespace zel {

std::string DropFilePath(const std::vector<std::string>& arguments) {
    std::string tail;
    for (const std::string& argument : arguments) {
        if (!tail.empty()) tail.push_back(' ');
        tail += argument;
    }
    return UpperCase(tail);
}

CallerInfo LocalModeCaller() {
    return CallerInfo{"SysOp", "0 BAUD,N,8,1", "0", "1", "180"};
}

StartUp LoadCaller(FileSystem& files, const std::string& upperPath, const std::string& givenPath) {
    StartUp startUp;
    if (upperPath.empty()) {
        startUp.caller = LocalModeCaller();
        return startUp;
    }
    try {
        LoadResult result = LoadDropFile(files, upperPath, givenPath);
        if (!result.loaded) {
            startUp.outcome = StartUp::Outcome::NotFound;
            startUp.message = "ERROR: " + upperPath + " not found or BBS type not recognized";
            return startUp;
        }
        startUp.kind = result.kind;
        startUp.caller = std::move(result.caller);
        startUp.line = result.line;
    } catch (const FileError& error) {
        startUp.outcome = StartUp::Outcome::Unreadable;
        startUp.message = error.what();
    }
    return startUp;
}

void ApplyTimeLimit(Door& door, const std::string& timeLeftText, const std::string& timeLimit) {
    if (LeadingNumber(timeLeftText) > LeadingNumber(timeLimit)) {
        SetTimeLimit(door, RoundedInt16(timeLimit));
    }
}

namespace {

// The main flow keeps its own copies of the tables; it reads only the time left afterwards.
struct VisitTables {
    DoorColor color;
    DoorText text;
    DoorConfig config;
};

VisitTables BuildTables(CallerInfo& caller) {
    VisitTables tables;
    tables.color = DoorColor::ForGraphics(caller.graphics);
    caller.userName = CapitaliseName(caller.userName);
    tables.text = BuildDoorText(tables.color, caller);
    tables.config = StartUpDoorConfig();
    return tables;
}

// The log's "visit start", written once: after the time-limit rule, or when the visit ends
// before it.
class VisitStartLog {
public:
    // `caller` as the drop file gave it, before the name's capitalisation.
    VisitStartLog(Door& door, CallerInfo caller, const VisitStartNote& note)
        : door(door), caller(std::move(caller)), note(note) {}

    void Write() {
        if (written) return;
        written = true;
        door.platform.log.Write(
            VisitStartEvent(caller, note.kind, note.line, AllowanceMinutes(door.clock.timeAllowance())));
    }

    // `operation` under the error trap, the start logged before a failure ends the visit.
    template <typename Operation>
    auto Trapped(Operation&& operation) {
        return zel::Trapped(door, [&] {
            try {
                return operation();
            } catch (const FileError& error) {
                if (EndsTheVisit(error)) Write();
                throw;
            }
        });
    }

private:
    Door& door;
    const CallerInfo caller;
    const VisitStartNote& note;
    bool written = false;
};

SetupValues ReadConfiguration(Door& door, VisitStartLog& start) {
    return start.Trapped([&] {
        try {
            return ParseConfigItems(door.platform.files.ReadAll(kConfigFile, Sharing::DenyWrite),
                                    kConfigFile);
        } catch (const FileError& error) {
            if (error.code != ErrorCode::fileNotFound) throw;
            // Most often a door started in another directory than its own: say which it wants.
            throw FileError(error.code, error.name,
                            std::string(error.what()) +
                                "; the door starts in its own directory, where zelinstl wrote " +
                                kConfigFile);
        }
    });
}

[[noreturn]] void Closing(Door& door) {
    door.supervision.EndFor(VisitEnd::CallersChoice);
    NewLines(door, 4);
    ExitToBbs(door);
}

[[noreturn]] void RunScreens(Door& door, const VisitTables& tables, VisitStartLog& start) {
    const DoorColor& c = tables.color;
    const SetupValues setup = ReadConfiguration(door, start);
    start.Trapped([&] { ApplyTimeLimit(door, tables.text[Slot::timeLeft], setup.timeLimit); });
    start.Write();

    ShowActivity(door, CallerActivity::Intro);
    // The key that cut the intro short is not used: the first prompt asks on its own.
    Trapped(door, [&] { return ShowScreenFile(door, kIntroBaseName, "YyNn"); });
    Print(door, c.bold);
    const std::string answer =
        HotKeyPrompt(door,
                     c.cyan + "Press {" + c.yellow + "Y" + c.cyan + "} to Read Headlines or {" +
                         c.yellow + "N" + c.cyan + "} to return to BBS.",
                     "YyNn");
    if (answer == "N") Closing(door);

    HeadlineBoard board;
    NextScreen next = NextScreen::Headlines;
    for (;;) {
        switch (next) {
            case NextScreen::Headlines:
                ShowActivity(door, CallerActivity::Headlines);
                next = ShowHeadlines(door, c, board);
                break;
            case NextScreen::AddHeadline:
                ShowActivity(door, CallerActivity::AddingHeadline);
                next = AddHeadline(door, c);
                break;
            case NextScreen::Closing: Closing(door);
        }
    }
}

}  // namespace

void RunVisit(Door& door, CallerInfo caller, const VisitStartNote& note) {
    VisitStartLog start(door, caller, note);
    const VisitTables tables = BuildTables(caller);
    try {
        DoorInit(door, tables.text, tables.config, 0, 0, 0);
        try {
            RunScreens(door, tables, start);
        } catch (const FileError& error) {
            // A failure outside any trapped operation (the sysop's shell that cannot start at a
            // prompt, say) goes to the trap as well: it has no operation to repeat, so it ends.
            start.Write();
            EndOnError(door, error);
        }
    } catch (const VisitEnded&) {
        // Ended before its minutes were settled (no time left, a limit of 0, a lost line).
        start.Write();
        throw;
    }
}

}  // namespace zel
