// The record's text form: one item a line, a keyword and its values; texts last on their line
// (headlines hold no control characters, so no line end).
#include "zelnet/state.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <stdexcept>

namespace zel::net {

namespace {

constexpr std::string_view kMagic = "zelnet-state 1";

std::string Hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

template <typename Number>
Number Take(std::string_view& rest, int base = 10) {
    const auto blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    Number value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) {
        throw std::runtime_error(std::string(kStateFile) + " is damaged (a number)");
    }
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return value;
}

}  // namespace

std::uint64_t Hash64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char ch : bytes) {
        hash ^= ch;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::uint64_t MessageKey(std::string_view area, std::string_view msgid) {
    std::string joined(area);
    joined.push_back('\0');
    joined.append(msgid);
    return Hash64(joined);
}

void AddRecent(State& state, bool imported, std::int64_t when, std::string_view text) {
    state.recent.push_back({imported, when, std::string(text)});
    while (state.recent.size() > kRecentKept) state.recent.pop_front();
}

std::string EncodeState(const State& s) {
    std::string out;
    out.reserve(64 * (s.seen.size() + s.ownLines.size() + s.outgoing.size() + s.pending.size()) + 512);
    out += std::string(kMagic) + "\n";
    out += "next-serial " + std::to_string(s.nextSerial) + "\n";
    out += "exported-through " + std::to_string(s.exportedThrough) + "\n";
    out += "area-through " + std::to_string(s.areaThrough) + "\n";
    out += "probe-from " + std::to_string(s.probeFrom) + "\n";
    out += "crashmail-log-through " + std::to_string(s.crashmailLogThrough) + "\n";
    if (s.tosserCutShort) out += "tosser-cut-short\n";
    out += "export " + std::to_string(s.lastExport) + " " + std::to_string(s.lastExportCount) + " " +
           std::to_string(s.exportedTotal) + "\n";
    out += "import " + std::to_string(s.lastImport) + " " + std::to_string(s.lastImportCount) + " " +
           std::to_string(s.importedTotal) + " " + std::to_string(s.refusedTotal) + "\n";
    for (const Outgoing& o : s.outgoing) {
        out += "out " + std::to_string(o.serial) + " " + std::to_string(o.number) + " " + o.text + "\n";
    }
    // In order, so that the same record is always the same text.
    std::vector<std::uint64_t> seen(s.seen.begin(), s.seen.end());
    std::sort(seen.begin(), seen.end());
    for (std::uint64_t key : seen) out += "seen " + Hex(key) + "\n";
    for (const auto& [offset, hash] : s.ownLines) out += "line " + std::to_string(offset) + " " + Hex(hash) + "\n";
    if (s.pendingFrom) out += "pending-from " + std::to_string(*s.pendingFrom) + "\n";
    for (const PendingLine& p : s.pending) out += "pending " + Hex(p.key) + " " + p.text + "\n";
    for (const Recent& r : s.recent) {
        out += std::string("recent ") + (r.imported ? "in " : "out ") + std::to_string(r.when) + " " + r.text + "\n";
    }
    out += "end\n";
    return out;
}

State ParseState(std::string_view text) {
    const auto damaged = [](const std::string& why) {
        return std::runtime_error(std::string(kStateFile) + " is damaged (" + why + ")");
    };
    State s;
    bool first = true, ended = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos) throw damaged("an unfinished line");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != kMagic) throw damaged("not a zelnet record");
            first = false;
            continue;
        }
        if (ended) throw damaged("text after its end");
        const auto blank = line.find(' ');
        const std::string_view key = line.substr(0, blank);
        std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (key == "next-serial") {
            s.nextSerial = Take<std::uint32_t>(rest);
        } else if (key == "exported-through") {
            s.exportedThrough = Take<std::uint64_t>(rest);
        } else if (key == "area-through") {
            s.areaThrough = Take<std::uint32_t>(rest);
        } else if (key == "probe-from") {
            s.probeFrom = Take<std::uint32_t>(rest);
        } else if (key == "crashmail-log-through") {
            s.crashmailLogThrough = Take<std::uint64_t>(rest);
        } else if (key == "tosser-cut-short") {
            s.tosserCutShort = true;
        } else if (key == "export") {
            s.lastExport = Take<std::int64_t>(rest);
            s.lastExportCount = Take<std::uint64_t>(rest);
            s.exportedTotal = Take<std::uint64_t>(rest);
        } else if (key == "import") {
            s.lastImport = Take<std::int64_t>(rest);
            s.lastImportCount = Take<std::uint64_t>(rest);
            s.importedTotal = Take<std::uint64_t>(rest);
            s.refusedTotal = Take<std::uint64_t>(rest);
        } else if (key == "out") {
            Outgoing o;
            o.serial = Take<std::uint32_t>(rest);
            o.number = Take<std::uint32_t>(rest);
            o.text = std::string(rest);
            s.outgoing.push_back(std::move(o));
        } else if (key == "seen") {
            s.seen.insert(Take<std::uint64_t>(rest, 16));
        } else if (key == "line") {
            const auto offset = Take<std::uint64_t>(rest);
            s.ownLines[offset] = Take<std::uint64_t>(rest, 16);
        } else if (key == "pending-from") {
            s.pendingFrom = Take<std::uint64_t>(rest);
        } else if (key == "pending") {
            PendingLine p;
            p.key = Take<std::uint64_t>(rest, 16);
            p.text = std::string(rest);
            s.pending.push_back(std::move(p));
        } else if (key == "recent") {
            Recent r;
            const auto kind = rest.substr(0, rest.find(' '));
            if (kind != "in" && kind != "out") throw damaged("a recent line");
            r.imported = kind == "in";
            rest.remove_prefix(std::min(rest.size(), kind.size() + 1));
            r.when = Take<std::int64_t>(rest);
            r.text = std::string(rest);
            s.recent.push_back(std::move(r));
        } else if (key == "end") {
            ended = true;
        } else {
            throw damaged("an unknown line");
        }
    }
    if (first || !ended) throw damaged("cut short");
    return s;
}

}  // namespace zel::net
