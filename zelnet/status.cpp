// zelnet status: the record's counts and times, the tosser's lock, and the failures that the
// mailer's and the tosser's logs hold (both programs end with status 0 whatever happened).
#include <cstdio>
#include <ctime>
#include <iostream>
#include <vector>

#include "zelnet/exchange.h"
#include "zelnet/tosser.h"

namespace zel::net {

namespace {

// How much of the end of a log is read.
constexpr std::size_t kLogTail = 256 * 1024;

std::string When(std::int64_t seconds) {
    if (seconds == 0) return "never";
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The log's last lines, from its last kLogTail bytes; none when it cannot be read.
std::optional<std::vector<std::string>> TailLines(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const long from = size > static_cast<long>(kLogTail) ? size - static_cast<long>(kLogTail) : 0;
    std::fseek(file, from, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size - from), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (from > 0) start = bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1;
    while (start < bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        for (char& ch : line) {
            if (static_cast<unsigned char>(ch) < 32 && ch != '\t') ch = '?';
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// The mailer's sessions: a session's end is "done (to|from ADDRESS, OK|failed, ...)"; its lines
// start with a mark, and "?" and "!" are errors (a refused call, a wrong password).
bool BinkdFailure(const std::string& line) {
    return (Contains(line, " done (") && !Contains(line, ", OK,")) || line.starts_with("? ") ||
           line.starts_with("! ");
}
bool BinkdSuccess(const std::string& line) { return Contains(line, " done (") && Contains(line, ", OK,"); }

// The tosser's lines start with their class mark; "!" is an error or warning.
bool CrashmailFailure(const std::string& line) {
    const auto mark = line.find_first_not_of(' ');
    return mark != std::string::npos && line[mark] == '!';
}

// The failures after the last success (all of the tail's when there is none), and the last
// success itself. True when there are failures.
bool ReportLog(const char* name, const std::string& path, bool (*failure)(const std::string&),
               bool (*success)(const std::string&)) {
    if (path.empty()) {
        std::cout << name << " log: not configured\n";
        return false;
    }
    const auto lines = TailLines(path);
    if (!lines) {
        std::cout << name << " log: " << path << " cannot be read (no run yet?)\n";
        return false;
    }
    std::size_t since = 0;
    std::string lastGood;
    for (std::size_t i = 0; i < lines->size(); ++i) {
        if (success != nullptr && success((*lines)[i])) {
            since = i + 1;
            lastGood = (*lines)[i];
        }
    }
    std::vector<std::string> failures;
    for (std::size_t i = since; i < lines->size(); ++i) {
        if (failure((*lines)[i])) failures.push_back((*lines)[i]);
    }
    std::cout << name << " log: " << path << "\n";
    if (!lastGood.empty()) std::cout << "  last success: " << lastGood << "\n";
    if (failures.empty()) {
        std::cout << "  no failures" << (success != nullptr ? " since" : "") << "\n";
        return false;
    }
    std::cout << "  " << failures.size() << " failures" << (success != nullptr && !lastGood.empty() ? " since" : "") << ":\n";
    const std::size_t shown = std::min<std::size_t>(failures.size(), 10);
    for (std::size_t i = failures.size() - shown; i < failures.size(); ++i) std::cout << "  " << failures[i] << "\n";
    return true;
}

// The tosser's counts at the end of a run: its last "=" lines are its results.
bool CrashmailSuccess(const std::string& line) {
    return Contains(line, " message exported") || Contains(line, " messages exported") ||
           Contains(line, "Imported messages:");
}

}  // namespace

int Status(Board& board) {
    // Read while another zelnet may work; only with the run lock does status touch anything.
    const bool locked = board.TryLockRun();
    State state = board.LoadState();
    const Config& config = board.config();
    std::cout << "zelnet " << AddressText(config.address) << ", area " << config.area << ", messages in "
              << config.messages << "\n";
    std::cout << "exported: " << state.exportedTotal << " headlines seen sent; last export " << When(state.lastExport)
              << " (" << state.lastExportCount << " new); " << state.outgoing.size()
              << " handed over, waiting for the scan\n";
    std::cout << "imported: " << state.importedTotal << " headlines, " << state.refusedTotal
              << " messages skipped; last import " << When(state.lastImport) << " (" << state.lastImportCount
              << " stored)\n";
    for (const Recent& r : state.recent) {
        std::cout << "  " << (r.imported ? "in  " : "out ") << When(r.when) << " " << r.text << "\n";
    }
    bool failed = false;
    if (!config.crashmailConfig.empty()) {
        switch (TosserLockState(config.crashmailConfig)) {
        case TosserLock::Free:
            std::cout << "crashmail: not running, no lock\n";
            break;
        case TosserLock::Running:
            std::cout << "crashmail: running\n";
            break;
        case TosserLock::Stale:
            if (!locked) {
                std::cout << "crashmail: a stale lock; another zelnet is at work and will see to it\n";
            } else if (ClearStaleTosserLock(config.crashmailConfig)) {
                board.Log("removed crashmail's stale lock " + config.crashmailConfig +
                          ".busy (no crashmail runs; its last run was cut short)");
                std::cout << "crashmail: a stale lock was left by a run that was cut short; removed\n";
                state.tosserCutShort = true;
                board.SaveState(state);
            } else {
                std::cout << "crashmail: a stale lock could not be removed\n";
                failed = true;
            }
            break;
        }
    }
    failed = ReportLog("binkd", config.binkdLog, BinkdFailure, BinkdSuccess) || failed;
    failed = ReportLog("crashmail", config.crashmailLog, CrashmailFailure, CrashmailSuccess) || failed;
    return failed ? kExitFailure : 0;
}

}  // namespace zel::net
