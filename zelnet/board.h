// One board as zelnet sees it: its door directory (the data file, zelnet.cfg, zelnet's record
// and log), held by one zelnet run at a time, and the steps export and import share: loading
// and saving the record, appending a headline as the door does, and finishing a batch of
// appends that a killed run left (each line appended exactly once).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/files.h"
#include "zelnet/config.h"
#include "zelnet/state.h"

namespace zel::net {

inline constexpr const char* kLogFile = "zelnet.log";
inline constexpr const char* kRunLockFile = "zelnet.lck";

// Exit statuses: 0 done, 1 a failure, 2 a wrong command line, 75 (as sysexits' EX_TEMPFAIL)
// not now: another zelnet or the tosser is at work; run again later.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitTryLater = 75;

// A failure that ends the run with `status`.
struct RunError {
    int status;
    std::string message;
};

class Board {
public:
    // Reads zelnet.cfg of `directory`; throws RunError.
    explicit Board(std::string directory);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const Config& config() const { return cfg; }
    const std::string& directory() const { return dir; }
    LinuxFileSystem& files() { return fs; }

    // Takes the run lock of the door directory; throws RunError(75) when another zelnet has it.
    void LockRun();
    // The same, false when another zelnet has it.
    bool TryLockRun();

    // One line in zelnet.log, with the time, and on standard error.
    void Log(std::string_view line);

    // The record; a board without one starts here: its data file's current end is where the
    // first export begins (the headlines already there stay this board's own), and MSGID
    // serials count on from the time of day, so that a record made anew never repeats one.
    State LoadState();
    void SaveState(const State& state);

    // The data file's size (0 when there is none yet) and its bytes from `offset` on.
    std::uint64_t DataSize();
    std::string DataFrom(std::uint64_t offset);

    // Appends one headline as the door's append does; waits while another node holds the
    // file, up to a bound. Throws RunError.
    void AppendHeadline(std::string_view text);

    // Finishes the batch the record names, if any: each of its lines that the data file does
    // not hold after the batch's start is appended, then every line is recorded as this
    // board's own import, and the record is saved without the batch.
    void SettlePending(State& state, std::int64_t now);

    // Refuses (RunError 75) while a tosser runs on this board's configuration; a lock the
    // tosser left when it was killed is removed (and logged) when none runs. True when such a
    // lock was found: the tosser's last run was cut short.
    bool CheckTosser();

private:
    std::string dir;
    Config cfg;
    LinuxFileSystem fs;
    int runLock = -1;
    int logFd = -1;
};

// A text cut to `length` characters with everything but printable ASCII as '?', for log lines
// that quote what came from the network.
std::string Quoted(std::string_view text, std::size_t length = 40);

// One complete line of the data file: where it starts, where the next one starts, and its text
// without CR LF.
struct DataLine {
    std::uint64_t offset;
    std::uint64_t end;
    std::string text;
};
// The complete lines (ended by LF) of `bytes`, which start at `offset` of the file; a piece
// before the first line start (when `offset` is inside a line) is not a line, nor is one that
// the bytes end in the middle of.
std::vector<DataLine> CompleteLines(std::string_view bytes, std::uint64_t offset, bool atLineStart);

}  // namespace zel::net
