#include "installer/lineinput.h"

namespace zel {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;  // what most Linux terminals send for the Backspace key
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kLineFeed = 10;

bool IsBlank(char ch) { return ch == ' '; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool CommaOutsideQuotes(std::string_view text) {
    bool quoted = false;
    for (const char ch : text) {
        if (ch == '"') quoted = !quoted;
        if (ch == ',' && !quoted) return true;
    }
    return false;
}

// One typed line with its echo, up to Enter (which moves the cursor to the next row).
std::string ReadTypedLine(PcConsole& console, ConsoleKeys& keys) {
    std::string typed;
    for (;;) {
        const BiosKey key = keys.Wait();
        if (key.ascii == kEnter || key.ascii == kLineFeed) {
            console.LineBreak();
            return typed;
        }
        if (key.ascii == kBackspace || key.ascii == kDelete) {
            if (typed.empty()) continue;
            typed.pop_back();
            console.StepBack();
            console.BlankAtCursor();
            continue;
        }
        // Extended keys (NUL and a scan code) and other control keys do nothing here.
        if (key.ascii < 32 || typed.size() >= kLongestAnswer) continue;
        typed.push_back(static_cast<char>(key.ascii));
        console.Write(std::string_view(&typed.back(), 1));
    }
}

}  // namespace

std::optional<std::string> AnswerFromLine(std::string_view typed) {
    const std::string_view answer = TrimBlanks(typed);
    if (CommaOutsideQuotes(answer)) return std::nullopt;
    if (!answer.empty() && answer.front() == '"') {
        const std::size_t close = answer.find('"', 1);
        if (close == std::string_view::npos) return std::string(answer.substr(1));
        if (close == answer.size() - 1) return std::string(answer.substr(1, close - 1));
    }
    return std::string(answer);
}

std::string LineInput(PcConsole& console, ConsoleKeys& keys) {
    for (;;) {
        console.Write("? ");
        if (auto answer = AnswerFromLine(ReadTypedLine(console, keys))) return *answer;
        console.WriteLine("Redo from start");
    }
}

}  // namespace zel
