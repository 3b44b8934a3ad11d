// zelnet import: the area's messages from other boards to lines of the data file.
#include <ctime>
#include <unordered_set>

#include "door/addheadline.h"
#include "zelnet/exchange.h"
#include "zelnet/messagebase.h"
#include "zelnet/tosser.h"

namespace zel::net {

namespace {

// Headlines appended between two saves of the record. A kill in between costs a look through
// the data file from the batch's start on the next run, and nothing else.
constexpr std::size_t kBatchSize = 10000;

// The headline a message carries: its first line of text, past the kludges, with neither the
// tear line, the Origin line, SEEN-BY lines nor an AREA line taken for one.
std::optional<std::string> HeadlineOf(std::string_view body) {
    for (std::string_view line : BodyLines(body)) {
        if (!line.empty() && line[0] == '\x01') continue;
        if (line.starts_with("SEEN-BY:") || line.starts_with("AREA:")) continue;
        if (line == "---" || line.starts_with("--- ") || line.starts_with(" * Origin:")) continue;
        if (line.find_first_not_of(' ') == std::string_view::npos) continue;
        return std::string(line);
    }
    return std::nullopt;
}

// The address part of a MSGID ("21:1/101 0000abcd" -> 21:1/101).
std::optional<Address> MsgIdAddress(std::string_view msgid) {
    Address address;
    if (!ParseAddress(msgid.substr(0, msgid.find(' ')), address)) return std::nullopt;
    return address;
}

}  // namespace

int Import(Board& board) {
    State state = board.LoadState();
    state.tosserCutShort = board.CheckTosser() || state.tosserCutShort;
    const std::int64_t now = std::time(nullptr);
    state.lastImportCount = 0;
    board.SettlePending(state, now);

    const Config& config = board.config();
    const MessageBase base(config.messages);
    std::vector<std::uint32_t> numbers;
    try {
        numbers = base.Numbers();
    } catch (const std::exception& error) {
        throw RunError{kExitFailure, error.what()};
    }
    if (!numbers.empty() && numbers.back() < state.areaThrough) {
        board.Log("the message base was renumbered; looking through all of it again");
        state.areaThrough = 0;
    }

    // A record begun anew (the first run, or a record lost) knows no message: those whose
    // headline the data file already holds are taken as in, not appended a second time.
    std::unordered_set<std::string> already;
    if (state.begun) {
        const std::string data = board.DataFrom(0);
        std::size_t start = 0;
        while (start < data.size()) {
            auto end = data.find('\n', start);
            if (end == std::string::npos) end = data.size();
            std::string line = data.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            already.insert(std::move(line));
            start = end + 1;
        }
    }
    std::unordered_set<std::uint64_t> inBatch;
    std::size_t refused = 0;
    std::uint32_t firstBroken = 0;  // the first file of this run that was no whole message
    const auto flush = [&](std::uint32_t through) {
        if (state.pending.empty()) {
            state.areaThrough = through;
            return;
        }
        state.pendingFrom = board.DataSize();
        state.areaThrough = through;
        board.SaveState(state);
        for (const PendingLine& line : state.pending) board.AppendHeadline(line.text);
        board.SettlePending(state, now);
        inBatch.clear();
    };

    for (std::uint32_t number : numbers) {
        if (number <= state.areaThrough) continue;
        const std::string name = std::to_string(number) + ".msg";
        const MessageFile file = base.Read(number);
        const auto skip = [&](const std::string& why) {
            board.Log("skipped " + name + ": " + why);
            ++refused;
        };
        if (file.outcome == MessageFile::Outcome::TooLarge) {
            skip("larger than " + std::to_string(kLargestMessageFile) + " bytes");
        } else if (file.outcome == MessageFile::Outcome::NotAFile) {
            skip("not an ordinary file");
        } else if (file.outcome == MessageFile::Outcome::Unreadable) {
            skip("unreadable");
        } else if (file.outcome == MessageFile::Outcome::Read) {
            const ParsedMessage parsed = ParseMessage(file.bytes);
            if (parsed.fault != ParseFault::None && firstBroken == 0) firstBroken = number;
            if (parsed.fault == ParseFault::TooShort) {
                skip("shorter than a message header (" + std::to_string(file.bytes.size()) + " bytes)");
            } else if (parsed.fault == ParseFault::NoTerminator) {
                skip("its text has no end (NUL)");
            } else {
                const std::string& body = parsed.message.body;
                const std::optional<std::string> msgid = KludgeValue(body, "MSGID");
                const std::optional<Address> from = msgid ? MsgIdAddress(*msgid) : std::nullopt;
                if ((from && *from == config.address) || (parsed.message.attr & kAttrLocal)) {
                    // This board's own message, on its way out or back.
                } else if (!msgid || msgid->empty()) {
                    skip("no MSGID (a second copy could not be told apart)");
                } else {
                    const std::uint64_t key = MessageKey(config.area, *msgid);
                    const std::optional<std::string> text = HeadlineOf(body);
                    if (state.seen.contains(key) || inBatch.contains(key)) {
                        skip("a copy of " + Quoted(*msgid) + ", already taken in");
                    } else if (!text) {
                        skip(Quoted(*msgid) + " holds no headline");
                        state.seen.insert(key);
                    } else {
                        std::string tagged = *text;
                        if (config.tag && from) {
                            tagged = std::to_string(from->net) + "/" + std::to_string(from->node) + ": " + tagged;
                        }
                        const ScreenedHeadline screened = ScreenHeadline(tagged);
                        if (screened.verdict == HeadlineVerdict::Forbidden) {
                            skip(Quoted(*msgid) + ": a forbidden word, not stored");
                            state.seen.insert(key);
                        } else if (screened.verdict == HeadlineVerdict::TooShort) {
                            skip(Quoted(*msgid) + ": shorter than 5 characters, not stored");
                            state.seen.insert(key);
                        } else if (already.contains(screened.text)) {
                            state.seen.insert(key);
                        } else {
                            if (screened.text != tagged) {
                                board.Log(name + " " + Quoted(*msgid) + ": stored as the door stores a caller's (" +
                                          std::to_string(tagged.size()) + " characters in, " +
                                          std::to_string(screened.text.size()) + " kept)");
                            }
                            state.pending.push_back({key, screened.text});
                            inBatch.insert(key);
                        }
                    }
                }
            }
        }
        if (state.pending.size() >= kBatchSize) flush(number);
    }
    std::uint32_t through = numbers.empty() ? state.areaThrough : std::max(state.areaThrough, numbers.back());
    // A tosser that started during this run may have been writing the broken files: they are
    // looked at again next time (what was taken in meanwhile is known by its MSGID).
    if (firstBroken != 0 && !config.crashmailConfig.empty() && TosserRunning(config.crashmailConfig)) {
        through = std::min(through, firstBroken - 1);
        state.areaThrough = std::min(state.areaThrough, through);
    }
    flush(through);
    state.refusedTotal += refused;
    state.lastImport = now;
    board.SaveState(state);
    board.Log("import: " + std::to_string(state.lastImportCount) + " headlines stored, " +
              std::to_string(refused) + " messages skipped");
    return 0;
}

}  // namespace zel::net
