// zelnet export: new caller headlines to messages, and the watch over messages handed over.
#include <dirent.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>

#include "door/addheadline.h"
#include "zelnet/exchange.h"
#include "zelnet/messagebase.h"

namespace zel::net {

namespace {

constexpr std::size_t kLongestOriginLine = 79;

// Signs that the tosser's last run was cut short after it marked messages as sent: its lock
// left behind (found by the caller), packets it never finished, or its next run's log saying
// it deleted them as orphans. The log is read from where the last look ended.
bool TosserRunCutShort(Board& board, State& state) {
    bool cut = false;
    const Config& config = board.config();
    if (!config.unfinishedPackets.empty()) {
        if (DIR* listing = ::opendir(config.unfinishedPackets.c_str())) {
            while (const dirent* entry = ::readdir(listing)) {
                const std::string_view name = entry->d_name;
                if (name.size() > 7 && name.substr(name.size() - 7) == ".newpkt") cut = true;
            }
            ::closedir(listing);
        }
    }
    if (!config.crashmailLog.empty()) {
        LinuxFileSystem logs("/");
        try {
            const auto reader = logs.OpenRead(config.crashmailLog, Sharing::DenyNone);
            std::uint64_t offset = state.crashmailLogThrough;
            char probe;
            if (offset > 0 && reader->ReadAt(offset - 1, &probe, 1) == 0) offset = 0;  // rotated
            std::string tail;
            char buffer[65536];
            for (;;) {
                const std::size_t got = reader->ReadAt(offset, buffer, sizeof buffer);
                if (got == 0) break;
                offset += got;
                tail.append(buffer, got);
                if (tail.find("Deleting orphan") != std::string::npos) cut = true;
                tail.erase(0, tail.size() > 16 ? tail.size() - 16 : 0);
            }
            state.crashmailLogThrough = offset;
        } catch (const FileError&) {
            // No log yet.
        }
    }
    return cut;
}

std::string OriginLine(const Config& config) {
    const std::string address = " (" + AddressText(config.address) + ")";
    const std::string lead = " * Origin: ";
    std::string name = config.board;
    if (lead.size() + name.size() + address.size() > kLongestOriginLine) {
        name.resize(kLongestOriginLine - lead.size() - address.size());
    }
    return lead + name + address;
}

}  // namespace

std::string MsgIdOf(const Config& config, std::uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIx32, serial);
    return AddressText(config.address) + " " + text;
}

StoredMessage HeadlineMessage(const Config& config, std::uint32_t serial, const std::string& text,
                              std::int64_t now) {
    StoredMessage m;
    m.from = "Zelgarth";
    m.to = "All";
    m.subject = "Zelgarth headline";
    m.dateTime = MessageDateTime(now);
    m.origNode = config.address.node;
    m.origNet = config.address.net;
    m.attr = kAttrLocal;
    m.body = "\x01MSGID: " + MsgIdOf(config, serial) + "\r\x01" "CHRS: CP437 2\r" + text + "\r---\r" +
             OriginLine(config) + "\r";
    return m;
}

int Export(Board& board) {
    State state = board.LoadState();
    state.tosserCutShort = board.CheckTosser() || state.tosserCutShort;
    const std::int64_t now = std::time(nullptr);
    board.SettlePending(state, now);

    // 1. New lines of the data file that callers added: each gets its serial in the record
    // before any message is written, so that a kill never gives a headline a second MSGID.
    const std::uint64_t size = board.DataSize();
    if (size < state.exportedThrough) {
        board.Log("ZELGART.DAT is shorter than at the last export; exporting from its end on");
        state.exportedThrough = size;
        state.ownLines.clear();
    }
    // Export always leaves its mark at a line's start, or at the end of the file as it first
    // found it.
    const std::string bytes = board.DataFrom(state.exportedThrough);
    const std::vector<DataLine> lines = CompleteLines(bytes, state.exportedThrough, true);
    const std::uint64_t through = lines.empty() ? state.exportedThrough : lines.back().end;
    std::size_t added = 0;
    for (const DataLine& line : lines) {
        const auto own = state.ownLines.find(line.offset);
        if (own != state.ownLines.end() && own->second == Hash64(line.text)) continue;
        const std::string text = WithoutControlCharacters(line.text);
        if (text.empty()) continue;
        if (state.nextSerial == 0) ++state.nextSerial;
        state.outgoing.push_back({state.nextSerial++, 0, text});
        ++added;
    }
    state.exportedThrough = through;
    state.ownLines.erase(state.ownLines.begin(), state.ownLines.lower_bound(through));
    board.SaveState(state);

    // 2. Messages handed over earlier: gone on (Sent) unless the tosser's last run was cut
    // short, in which case they are handed over again; missing or overwritten ones are
    // written anew.
    const MessageBase base(board.config().messages);
    const bool cutShort = TosserRunCutShort(board, state) || state.tosserCutShort;
    state.tosserCutShort = false;
    std::vector<std::uint32_t> numbers;
    try {
        numbers = base.Numbers();
    } catch (const std::exception& error) {
        throw RunError{kExitFailure, error.what()};
    }
    const std::uint32_t highest = numbers.empty() ? 0 : numbers.back();
    // Messages written by a run killed before it could record their numbers.
    std::map<std::string, std::uint32_t> unrecorded;
    bool anyUnwritten = false;
    for (const Outgoing& o : state.outgoing) anyUnwritten = anyUnwritten || o.number == 0;
    if (anyUnwritten) {
        for (std::uint32_t number : numbers) {
            if (number <= state.probeFrom) continue;
            const MessageFile file = base.Read(number);
            if (file.outcome != MessageFile::Outcome::Read) continue;
            const ParsedMessage parsed = ParseMessage(file.bytes);
            if (parsed.fault != ParseFault::None) continue;
            if (auto id = KludgeValue(parsed.message.body, "MSGID")) unrecorded.emplace(*id, number);
        }
    }
    std::vector<Outgoing> still;
    std::size_t left = 0, again = 0;
    for (Outgoing& o : state.outgoing) {
        const std::string msgid = MsgIdOf(board.config(), o.serial);
        if (o.number == 0) {
            if (const auto it = unrecorded.find(msgid); it != unrecorded.end()) o.number = it->second;
        }
        if (o.number != 0) {
            const MessageFile file = base.Read(o.number);
            const ParsedMessage parsed = file.outcome == MessageFile::Outcome::Read ? ParseMessage(file.bytes) : ParsedMessage{};
            const bool ours = file.outcome == MessageFile::Outcome::Read && parsed.fault == ParseFault::None &&
                              KludgeValue(parsed.message.body, "MSGID") == msgid;
            if (!ours) {
                board.Log("message " + std::to_string(o.number) + ".msg of " + msgid +
                          " is gone before it was sent; writing it again");
                o.number = 0;
                ++again;
            } else if (parsed.message.attr & kAttrSent) {
                if (!cutShort) {
                    ++left;
                    ++state.exportedTotal;
                    AddRecent(state, false, now, o.text);
                    continue;
                }
                base.SetAttribute(o.number, static_cast<std::uint16_t>((parsed.message.attr & ~kAttrSent) | kAttrLocal));
                ++again;
            }
        }
        still.push_back(o);
    }
    if (again > 0 && cutShort) {
        board.Log("crashmail's last run was cut short: " + std::to_string(again) +
                  " headlines handed over again (the other boards drop a copy they have)");
    }
    state.outgoing = std::move(still);
    state.probeFrom = highest;
    board.SaveState(state);

    std::size_t written = 0;
    for (Outgoing& o : state.outgoing) {
        if (o.number != 0) continue;
        try {
            o.number = base.WriteNew(EncodeMessage(HeadlineMessage(board.config(), o.serial, o.text, now)));
        } catch (const std::exception& error) {
            board.SaveState(state);
            throw RunError{kExitFailure, error.what()};
        }
        ++written;
    }
    state.lastExport = now;
    state.lastExportCount = added;
    board.SaveState(state);
    board.Log("export: " + std::to_string(added) + " new headlines, " + std::to_string(written) +
              " messages written, " + std::to_string(left) + " seen sent, " +
              std::to_string(state.outgoing.size()) + " waiting for the scan");
    return 0;
}

}  // namespace zel::net
