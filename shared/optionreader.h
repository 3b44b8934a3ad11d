// A command line read the way Linux programs read theirs (getopt_long): long options and their
// unambiguous abbreviations (--no for --node), short letters (-N 3, -N3, -Lh), values after an
// equals sign or as the next argument, and "--" to end the options. The words that are not
// options come back in their places among the options, never moved, so that a program that
// joins them (the door's drop file path) sees them in the order given. Shared by the door and
// the installer and zelmon, each with its own table of options.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

struct CommandOption {
    std::string_view longName;   // with its two hyphens: "--node"
    char shortName;              // 0 for an option that has none
    std::string_view valueName;  // as the help names the value ("N"); empty: takes no value
};

// One argument as read, in the order of the command line.
struct ReadArgument {
    enum class Kind { Option, Word, Wrong };
    Kind kind = Kind::Word;
    std::size_t option = 0;  // Option: where it stands in the table of options
    // Option: its value ("" for one that takes none). Word: the word. Wrong: one line saying
    // what is wrong ("unknown option --bogus", "--socket needs FD", "--stdio takes no value",
    // "ambiguous option --lo: --local or --log").
    std::string text;
};

// Reads `arguments` (those after the program's name) against `options`. Every argument ends up
// in one item; a wrong one does not stop the reading. A lone "-" and every argument after "--"
// are words. Not reentrant: getopt_long keeps its state in globals, reset here on each call.
std::vector<ReadArgument> ReadCommandLine(const std::vector<std::string>& arguments,
                                          std::span<const CommandOption> options);

}  // namespace zel
