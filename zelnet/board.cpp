// The door directory's files as zelnet uses them, and the batch of appends.
#include "zelnet/board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "door/headlines.h"
#include "zelnet/tosser.h"

namespace zel::net {

namespace {

// How long an append waits for other nodes that hold the data file.
constexpr auto kAppendPatience = std::chrono::seconds(60);

}  // namespace

std::vector<DataLine> CompleteLines(std::string_view bytes, std::uint64_t offset, bool atLineStart) {
    std::vector<DataLine> lines;
    std::size_t start = 0;
    if (!atLineStart) {
        const auto end = bytes.find('\n');
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
    while (start < bytes.size()) {
        const auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) break;
        std::string_view text = bytes.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({offset + start, offset + end + 1, std::string(text)});
        start = end + 1;
    }
    return lines;
}

std::string Quoted(std::string_view text, std::size_t length) {
    std::string out;
    for (unsigned char ch : text.substr(0, length)) out.push_back(ch >= 32 && ch < 127 ? static_cast<char>(ch) : '?');
    if (text.size() > length) out += "...";
    return "\"" + out + "\"";
}

Board::Board(std::string directory) : dir(std::move(directory)), fs(dir) {
    std::string text;
    try {
        text = fs.ReadAll(kConfigFile, Sharing::DenyNone);
    } catch (const FileError& error) {
        throw RunError{kExitFailure, std::string("cannot read ") + kConfigFile + " in " + dir + ": " + error.what()};
    }
    try {
        cfg = ParseConfig(text);
    } catch (const std::exception& error) {
        throw RunError{kExitFailure, error.what()};
    }
}

Board::~Board() {
    if (runLock >= 0) ::close(runLock);
    if (logFd >= 0) ::close(logFd);
}

void Board::LockRun() {
    if (!TryLockRun()) throw RunError{kExitTryLater, "another zelnet is at work in " + dir + "; try again later"};
}

bool Board::TryLockRun() {
    const std::string path = dir + "/" + kRunLockFile;
    if (runLock < 0) runLock = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (runLock < 0) throw RunError{kExitFailure, "cannot open " + path + ": " + std::strerror(errno)};
    return ::flock(runLock, LOCK_EX | LOCK_NB) == 0;
}

void Board::Log(std::string_view line) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    const std::string record = stamp + std::string(line) + "\n";
    if (logFd < 0) {
        logFd = ::open((dir + "/" + kLogFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    }
    if (logFd >= 0 && ::write(logFd, record.data(), record.size()) < 0) {
        // The line still goes to standard error.
    }
    const std::string shown = "zelnet: " + std::string(line) + "\n";
    if (::write(STDERR_FILENO, shown.data(), shown.size()) < 0) {
        // Nowhere else to say it.
    }
}

State Board::LoadState() {
    std::string text;
    try {
        text = fs.ReadAll(kStateFile, Sharing::DenyWrite);
    } catch (const FileError& error) {
        if (error.code != ErrorCode::fileNotFound) {
            throw RunError{kExitFailure, std::string("cannot read ") + kStateFile + ": " + error.what()};
        }
        State fresh;
        fresh.nextSerial = static_cast<std::uint32_t>(std::time(nullptr));
        fresh.exportedThrough = DataSize();
        fresh.begun = true;
        return fresh;
    }
    try {
        return ParseState(text);
    } catch (const std::exception& error) {
        throw RunError{kExitFailure, std::string(error.what()) + "; move it away to start afresh"};
    }
}

void Board::SaveState(const State& state) {
    try {
        fs.Replace(kStateFile, EncodeState(state));
    } catch (const FileError& error) {
        throw RunError{kExitFailure, std::string("cannot write ") + kStateFile + ": " + error.what()};
    }
}

std::uint64_t Board::DataSize() {
    try {
        const auto reader = fs.OpenRead(kHeadlineFile, Sharing::DenyNone);
        std::uint64_t size = 0;
        // The size as read, not as stat says, so that it is the same view DataFrom gives.
        char buffer[65536];
        for (;;) {
            const std::size_t got = reader->ReadAt(size, buffer, sizeof buffer);
            if (got == 0) break;
            size += got;
        }
        return size;
    } catch (const FileError& error) {
        if (error.code == ErrorCode::fileNotFound) return 0;
        throw RunError{kExitFailure, std::string("cannot read ") + kHeadlineFile + ": " + error.what()};
    }
}

std::string Board::DataFrom(std::uint64_t offset) {
    try {
        const auto reader = fs.OpenRead(kHeadlineFile, Sharing::DenyWrite);
        std::string bytes;
        char buffer[65536];
        for (;;) {
            const std::size_t got = reader->ReadAt(offset + bytes.size(), buffer, sizeof buffer);
            if (got == 0) break;
            bytes.append(buffer, got);
        }
        return bytes;
    } catch (const FileError& error) {
        if (error.code == ErrorCode::fileNotFound) return {};
        throw RunError{kExitFailure, std::string("cannot read ") + kHeadlineFile + ": " + error.what()};
    }
}

void Board::AppendHeadline(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kAppendPatience;
    for (;;) {
        try {
            fs.AppendLine(kHeadlineFile, text);
            return;
        } catch (const FileError& error) {
            const bool held = error.code == ErrorCode::fileAlreadyOpen || error.code == ErrorCode::permissionDenied;
            if (!held || std::chrono::steady_clock::now() > deadline) {
                throw RunError{kExitFailure, std::string("cannot append to ") + kHeadlineFile + ": " + error.what()};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}

void Board::SettlePending(State& state, std::int64_t now) {
    if (!state.pendingFrom) return;
    const std::uint64_t from = *state.pendingFrom;
    for (int round = 0;; ++round) {
        // The batch's lines in the data file after its start, matched in order; the same text
        // twice in the batch needs two lines.
        const std::string bytes = from == 0 ? DataFrom(0) : DataFrom(from - 1);
        const std::string_view view = from == 0 ? std::string_view(bytes) : std::string_view(bytes).substr(std::min<std::size_t>(1, bytes.size()));
        const bool atLineStart = from == 0 || (!bytes.empty() && bytes[0] == '\n');
        std::map<std::string_view, std::vector<std::size_t>> waiting;
        for (std::size_t i = state.pending.size(); i-- > 0;) waiting[state.pending[i].text].push_back(i);
        std::vector<std::optional<std::uint64_t>> found(state.pending.size());
        const std::vector<DataLine> lines = CompleteLines(view, from, atLineStart);
        for (const DataLine& line : lines) {
            const auto it = waiting.find(line.text);
            if (it == waiting.end() || it->second.empty()) continue;
            found[it->second.back()] = line.offset;
            it->second.pop_back();
        }
        std::vector<std::size_t> missing;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!found[i]) missing.push_back(i);
        }
        if (missing.empty()) {
            for (std::size_t i = 0; i < found.size(); ++i) {
                state.ownLines[*found[i]] = Hash64(state.pending[i].text);
                state.seen.insert(state.pending[i].key);
                AddRecent(state, true, now, state.pending[i].text);
            }
            state.importedTotal += state.pending.size();
            state.lastImportCount += state.pending.size();
            state.pending.clear();
            state.pendingFrom.reset();
            SaveState(state);
            return;
        }
        if (round > 0) {
            throw RunError{kExitFailure, std::string("appended lines are not in ") + kHeadlineFile +
                                             " (was it rewritten meanwhile?)"};
        }
        if (missing.size() != state.pending.size()) {
            Log("finishing an import that was cut short: " + std::to_string(missing.size()) + " of " +
                std::to_string(state.pending.size()) + " headlines still to append");
        }
        for (std::size_t i : missing) AppendHeadline(state.pending[i].text);
    }
}

bool Board::CheckTosser() {
    if (cfg.crashmailConfig.empty()) return false;
    switch (TosserLockState(cfg.crashmailConfig)) {
    case TosserLock::Free:
        return false;
    case TosserLock::Running:
        throw RunError{kExitTryLater, "crashmail is at work on " + cfg.crashmailConfig + "; try again later"};
    case TosserLock::Stale:
        if (!ClearStaleTosserLock(cfg.crashmailConfig)) {
            throw RunError{kExitTryLater, "crashmail's lock " + cfg.crashmailConfig + ".busy could not be cleared"};
        }
        Log("removed crashmail's stale lock " + cfg.crashmailConfig + ".busy (no crashmail runs; its last run was cut short)");
        return true;
    }
    return false;
}

}  // namespace zel::net
