// The caller's input pipeline. Raw bytes are read into a scratch piece no larger than the room
// left, so that the stages (which never lengthen what they are given, save a held ESC let go)
// keep the read-ahead inside its capacity. The ESC wait and the rate bound use the monotonic
// clock.
#include "platform/linux/line_inbound.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace zel {

namespace {

std::int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

constexpr std::int64_t kSecondNs = 1'000'000'000;
// Purge takes at most this many pieces of what is waiting.
constexpr int kPurgeRounds = 64;
constexpr std::uint8_t kEscape = 0x1B;

}  // namespace

InboundLine::InboundLine(const LineSettings& settings, std::int64_t escapeWaitNs)
    : settings(settings), escapeWaitNs(escapeWaitNs), creditSince(NowNs()) {
    ready.reserve(kCapacity + 1);
}

void InboundLine::BoundRate(std::size_t rate) {
    bytesPerSecond = rate;
    credit = kCapacity;
    creditSince = NowNs();
}

std::string InboundLine::Opening() { return settings.telnet ? telnet.Opening() : std::string(); }

void InboundLine::Pass(std::string_view raw) {
    std::string data;
    std::string_view text = raw;
    if (settings.telnet) {
        telnet.Take(text, data, answers);
        text = data;
    }
    std::string decoded;
    if (settings.utf8Keys) {
        utf8.Take(text, decoded);
        text = decoded;
    }
    for (const char ch : text) {
        keys.Take(static_cast<std::uint8_t>(ch), ready);
        if (static_cast<std::uint8_t>(ch) == kEscape && keys.HoldingEscape()) escapeSince = NowNs();
    }
}

std::size_t InboundLine::Allowance() {
    if (bytesPerSecond == 0) return kCapacity;
    const std::int64_t now = NowNs();
    const std::int64_t elapsed = std::min(now - creditSince, kSecondNs);
    const auto earned = static_cast<std::size_t>(elapsed) * bytesPerSecond /
                        static_cast<std::size_t>(kSecondNs);
    if (earned > 0) {
        credit = std::min(kCapacity, credit + earned);
        creditSince = now;
    }
    return credit;
}

bool InboundLine::Resting() const {
    if (bytesPerSecond == 0 || credit > 0) return false;
    const auto elapsed = static_cast<std::size_t>(std::min(NowNs() - creditSince, kSecondNs));
    return elapsed * bytesPerSecond < static_cast<std::size_t>(kSecondNs);
}

links::ReadOutcome InboundLine::ReadAndPass(int fd, std::size_t room) {
    std::array<char, kCapacity> piece;
    const links::ReadOutcome outcome = links::ReadNow(fd, piece.data(), std::min(room, piece.size()));
    if (outcome.got > 0) Pass(std::string_view(piece.data(), outcome.got));
    return outcome;
}

bool InboundLine::Fill(int fd) {
    if (next == ready.size()) {
        ready.clear();
        next = 0;
    }
    for (;;) {
        // One place is kept for a held ESC that the next byte lets go.
        const std::size_t room = kCapacity - std::min(kCapacity, Size() + 1);
        const std::size_t allowed = std::min(room, Allowance());
        const links::ReadOutcome outcome = ReadAndPass(fd, allowed);
        if (bytesPerSecond != 0) credit -= std::min(credit, outcome.got);
        if (outcome.gone) {
            keys.ReleaseEscape(ready);
            return true;
        }
        if (!keys.HoldingEscape() || HasByte()) return false;
        // Only a held ESC is left: it is a key once no more has come for a short while.
        const std::int64_t left = escapeSince + escapeWaitNs - NowNs();
        if (allowed == 0 || (outcome.got == 0 && !links::WaitReadable(fd, left))) {
            keys.ReleaseEscape(ready);
            return false;
        }
    }
}

bool InboundLine::Purge(int fd) {
    Clear();
    for (int round = 0; round < kPurgeRounds; ++round) {
        const links::ReadOutcome outcome = ReadAndPass(fd, kCapacity);
        ready.clear();
        if (outcome.gone) return true;
        if (outcome.got == 0) break;
    }
    keys.DropEscape();
    return false;
}

void InboundLine::Clear() {
    ready.clear();
    next = 0;
    keys.DropEscape();
}

std::string InboundLine::TakeAnswers() {
    std::string taken;
    taken.swap(answers);
    return taken;
}

}  // namespace zel
