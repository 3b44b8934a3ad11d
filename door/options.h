// The door's command line, `zelgarth [options] [DROPFILE]`, read in one place: how the caller's
// line is reached, whose the door's own terminal is, the node, the log's path, and the drop
// file's path as the words that are not options. Pure: no environment, no descriptors. Called
// by the door's entry before anything else.
#pragma once

#include <string>
#include <vector>

#include "line/linesettings.h"

namespace zel {

struct DoorOptions {
    // Run: start the visit. Help and Version: print UsageText or VersionText and end.
    // Wrong: the command line cannot be used; `problem` says why in one line.
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    std::string problem;

    // The words that are not options, joined by blanks as the BBS passed them; not upper-cased.
    std::string dropFile;
    // The caller's line. `lineNamed` is true when --socket, --connect or --stdio chose
    // line.method, which then wins over the drop file; telnet, utf8 and utf8Keys are always the
    // command line's.
    LineSettings line;
    bool lineNamed = false;
    bool local = false;    // --local: the door's own terminal is the sysop's
    int node = 0;          // --node; 0 when not given
    std::string logPath;   // --log; empty when not given
};

// Reads the arguments after the program's name with getopt_long (shared/optionreader.h): the
// long options, shortened while unambiguous, and the letters -h -V -N -D -H -L. Options may
// stand before, between or after the words of the drop file's path, whatever POSIXLY_CORRECT
// says; -D's value is one of those words, in its place; "--" ends the options. The first problem found decides
// `problem`, but the rest is still read, so that --local and the drop file are known even for
// a wrong command line (they decide where its message goes).
DoorOptions ParseOptions(const std::vector<std::string>& arguments);

// What --help prints: the usage line, every option, the environment variables; ends in LF.
std::string UsageText();
// The answer to a wrong command line: "zelgarth: " and the problem, then the usage line.
std::string WrongCommandLineText(const std::string& problem);
// What --version prints: "zelgarth " and the version, then LF.
std::string VersionText();

}  // namespace zel
