// getopt_long in the order-keeping mode ("-" first in the short options: every word is handed
// back as it comes), with its own messages turned off (":" next) so that each program words
// its one line itself.
#include "shared/optionreader.h"

#include <getopt.h>

namespace zel {

namespace {

// getopt_long answers a long option with this plus its index, so that an answer tells the
// long spelling apart from the short letter of the same option.
constexpr int kLongBase = 256;
constexpr int kWordAnswer = 1;

std::string ShortName(char letter) { return std::string("-") + letter; }

std::size_t OptionOfLetter(std::span<const CommandOption> options, int letter) {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].shortName != 0 && options[i].shortName == letter) return i;
    }
    return options.size();
}

// The long options that an unknown or ambiguous "--name[=value]" could abbreviate.
std::vector<std::string_view> LongCandidates(std::span<const CommandOption> options,
                                             std::string_view written) {
    std::vector<std::string_view> found;
    for (const CommandOption& option : options) {
        if (!option.longName.empty() && option.longName.starts_with(written)) {
            found.push_back(option.longName);
        }
    }
    return found;
}

std::string AmbiguityText(std::string_view written, const std::vector<std::string_view>& names) {
    std::string text = "ambiguous option " + std::string(written) + ": ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// The line for an option getopt_long could not place: the argument it stood in is the one
// before `optind` once getopt_long has stepped past it.
std::string UnplacedText(std::span<const CommandOption> options, const std::string& argument,
                         int letter) {
    if (letter != 0) return "unknown option " + ShortName(static_cast<char>(letter));
    const std::string_view written = std::string_view(argument).substr(0, argument.find('='));
    if (written.size() > 2) {
        const auto names = LongCandidates(options, written);
        if (names.size() > 1) return AmbiguityText(written, names);
    }
    return "unknown option " + std::string(written);
}

}  // namespace

std::vector<ReadArgument> ReadCommandLine(const std::vector<std::string>& arguments,
                                          std::span<const CommandOption> options) {
    std::string shortOptions = "-:";
    std::vector<std::string> longNames;
    longNames.reserve(options.size());
    for (const CommandOption& option : options) {
        if (option.shortName != 0) {
            shortOptions.push_back(option.shortName);
            if (!option.valueName.empty()) shortOptions.push_back(':');
        }
        longNames.emplace_back(option.longName.substr(option.longName.starts_with("--") ? 2 : 0));
    }
    std::vector<struct option> longOptions;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (longNames[i].empty()) continue;
        longOptions.push_back({longNames[i].c_str(),
                               options[i].valueName.empty() ? no_argument : required_argument,
                               nullptr, kLongBase + static_cast<int>(i)});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    // getopt_long wants writable words and the program's name before them.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back("zel");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    std::vector<ReadArgument> read;
    optind = 0;  // 0, not 1: glibc then starts afresh, forgetting the last command line
    opterr = 0;
    for (;;) {
        const int answer =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (answer == -1) break;
        if (answer == kWordAnswer) {
            read.push_back({ReadArgument::Kind::Word, 0, optarg});
        } else if (answer >= kLongBase) {
            read.push_back({ReadArgument::Kind::Option,
                            static_cast<std::size_t>(answer - kLongBase), optarg ? optarg : ""});
        } else if (answer == ':') {
            // A value missing at the end: optopt says which option, long or short.
            const bool isLong = optopt >= kLongBase;
            const std::size_t index = isLong ? static_cast<std::size_t>(optopt - kLongBase)
                                             : OptionOfLetter(options, optopt);
            const CommandOption& option = options[index];
            read.push_back({ReadArgument::Kind::Wrong, index,
                            (isLong ? std::string(option.longName) : ShortName(option.shortName)) +
                                " needs " + std::string(option.valueName)});
        } else if (answer == '?') {
            if (optopt >= kLongBase) {
                const std::size_t index = static_cast<std::size_t>(optopt - kLongBase);
                read.push_back({ReadArgument::Kind::Wrong, index,
                                std::string(options[index].longName) + " takes no value"});
            } else {
                read.push_back({ReadArgument::Kind::Wrong, 0,
                                UnplacedText(options, words[static_cast<std::size_t>(optind - 1)],
                                             optopt)});
            }
        } else {
            const std::size_t index = OptionOfLetter(options, answer);
            read.push_back({ReadArgument::Kind::Option, index, optarg ? optarg : ""});
        }
    }
    // After "--" the rest are words, whatever they look like.
    for (int i = optind; i < argc; ++i) {
        read.push_back({ReadArgument::Kind::Word, 0, words[static_cast<std::size_t>(i)]});
    }
    return read;
}

}  // namespace zel
