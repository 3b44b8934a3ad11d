// zelnet's own record, "zelnet.sta" beside the data file: what it handed to the tosser and
// has not yet seen leave, the message identities it has taken in (so that a copy delivered
// twice is dropped), which lines of the data file it appended itself (so that they are never
// sent back out), how far it has looked in the data file and in the message base, and the
// counts and times that `zelnet status` shows. Written whole through a temporary file, synced
// and renamed into place, so that a kill leaves the old record or the new one, never a mix.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zel::net {

inline constexpr const char* kStateFile = "zelnet.sta";

// A headline handed over as a message: its MSGID serial (never changes), the message's number
// in the base (0 while none is written) and the headline.
struct Outgoing {
    std::uint32_t serial = 0;
    std::uint32_t number = 0;
    std::string text;
};

// A headline of the batch being appended, and the key of the message it came from.
struct PendingLine {
    std::uint64_t key = 0;
    std::string text;
};

struct Recent {
    bool imported = false;
    std::int64_t when = 0;
    std::string text;
};

struct State {
    std::uint32_t nextSerial = 0;
    std::uint64_t exportedThrough = 0;  // bytes of the data file looked at by export
    std::uint32_t areaThrough = 0;      // highest message number looked at by import
    std::uint32_t probeFrom = 0;        // highest number before the last messages were written
    std::uint64_t crashmailLogThrough = 0;
    bool tosserCutShort = false;  // a stale lock of the tosser was found since the last export
    std::int64_t lastExport = 0, lastImport = 0;
    std::uint64_t lastExportCount = 0, lastImportCount = 0;
    std::uint64_t exportedTotal = 0, importedTotal = 0, refusedTotal = 0;
    std::vector<Outgoing> outgoing;
    std::unordered_set<std::uint64_t> seen;       // MSGID + area keys taken in
    std::map<std::uint64_t, std::uint64_t> ownLines;  // offset in the data file -> hash of line
    std::optional<std::uint64_t> pendingFrom;     // data file size before the batch's appends
    std::vector<PendingLine> pending;
    std::deque<Recent> recent;                    // newest last
    // Not kept: true when there was no record and this one was just begun.
    bool begun = false;
};

inline constexpr std::size_t kRecentKept = 10;

// A 64-bit hash (FNV-1a) for lines and message keys.
std::uint64_t Hash64(std::string_view bytes);
// The key of a message: its area and its MSGID.
std::uint64_t MessageKey(std::string_view area, std::string_view msgid);

std::string EncodeState(const State& state);
// Throws std::runtime_error for a record that is not one (a damaged record is never guessed at).
State ParseState(std::string_view text);

void AddRecent(State& state, bool imported, std::int64_t when, std::string_view text);

}  // namespace zel::net
