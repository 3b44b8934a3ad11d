#include "monitor/attach.h"

#include <optional>

#include "monitor/attachview.h"
#include "monitoring/nodeconnection.h"

namespace zel::zelmon {

namespace {

using monitor::MessageType;

// How long a wait lasts at most, so that a resize or an end request is seen in time.
constexpr auto kLongestWait = std::chrono::milliseconds(500);
constexpr std::uint8_t kScanJ = 36;  // Alt+J, the sysop's shell
// How long the notice that another monitor took the keys stands, unless a key ends it sooner.
constexpr auto kNoticeTime = std::chrono::seconds(5);

// Runs the door's shell on this terminal and tells the door how it ended.
void RunShellForDoor(MonitorTerminal& t, NodeConnection& connection) {
    monitor::ShellResult result;
    try {
        t.shell->RunInteractive();
    } catch (const FileError& error) {
        result.failureCode = error.code;
        result.failure = error.what();
    }
    result.cursorRow = t.screen.CursorRow();
    result.cursorCol = t.screen.CursorCol();
    connection.Send(monitor::EncodeShellEnded(result));
}

std::string NotSentNote(std::size_t keys) {
    return std::to_string(keys) + (keys == 1 ? " key" : " keys") +
           " not sent: the door took none for a while";
}

}  // namespace

AttachEnd AttachToNode(MonitorTerminal& t, const std::string& path, bool watchOnly,
                       std::string& why) {
    why.clear();
    NodeConnection connection;
    if (!connection.Open(path, watchOnly ? monitor::Mode::Watch : monitor::Mode::Attach, why)) {
        return AttachEnd::Refused;
    }
    t.screen.Clear(7);
    t.screen.SetCursor(0, 0);
    t.console->Invalidate();

    TextScreen door;  // the door's screen as its frames bring it; shown with the keys' tag
    std::optional<monitor::NodeStatus> status;
    std::string notice;
    std::chrono::steady_clock::time_point noticeEnds{};
    bool served = false;
    // The sysop pressed Alt+J here and the door has not yet asked for the shell.
    bool shellAsked = false;
    std::size_t keysNotSent = 0;
    const auto note = [&] {
        if (keysNotSent > 0) why = NotSentNote(keysNotSent);
    };
    const auto hasKeys = [&] { return status && status->hasKeys; };
    for (;;) {
        if (t.endRequests.EndRequested()) return AttachEnd::Interrupted;
        while (auto key = t.keyboard->Take()) {
            if (key->ascii == kDetachKey && !key->alt) {
                note();
                return AttachEnd::Detached;
            }
            notice.clear();
            // Ctrl-K is this monitor's own: it takes the keys, and never reaches the door.
            if (key->ascii == kTakeKey && !key->alt) {
                const std::string take = monitor::EncodeTakeKeys();
                if (!watchOnly && status && !hasKeys() && connection.HasRoomFor(take.size())) {
                    connection.Send(take);
                }
                continue;
            }
            // A watching monitor's keys go nowhere: another monitor has the door's keys, or
            // this one only watches.
            if (watchOnly || !hasKeys()) continue;
            const std::string message = monitor::EncodeKey(*key);
            // A door that takes nothing gets no more than the bound; the rest are counted.
            if (!connection.HasRoomFor(message.size())) {
                ++keysNotSent;
                continue;
            }
            if (key->alt && key->scan == kScanJ) shellAsked = true;
            connection.Send(message);
        }

        const bool open = connection.ReadWaiting();
        while (auto message = connection.Next()) {
            switch (message->type) {
                case MessageType::Frame:
                    if (monitor::DecodeFrame(message->payload, door)) served = true;
                    break;
                case MessageType::Status:
                    if (auto next = monitor::DecodeStatus(message->payload)) {
                        // Taken by another monitor: told once, across the status row.
                        if (hasKeys() && !next->hasKeys && !next->keysWithNoMonitor) {
                            notice = "Another monitor took the sysop's keys; Ctrl-K takes them back";
                            noticeEnds = std::chrono::steady_clock::now() + kNoticeTime;
                        }
                        status = *next;
                        served = true;
                    }
                    break;
                case MessageType::RunShell:
                    // Only the shell this terminal's sysop asked for, of the door attached to,
                    // while holding its keys: anything else posing as a door gets no shell.
                    if (!shellAsked || !hasKeys()) {
                        why = path + ": the door asked for a shell that was not asked for here; "
                                     "refused, and detached";
                        return AttachEnd::Distrusted;
                    }
                    shellAsked = false;
                    ComposeAttachedView(door, status, notice, t.screen);
                    t.console->Paint(true);
                    RunShellForDoor(t, connection);
                    break;
                case MessageType::Busy:
                    why = NodeConnection::BusyReason(path);
                    return AttachEnd::Refused;
                default:
                    break;
            }
        }
        if (!notice.empty() && std::chrono::steady_clock::now() >= noticeEnds) notice.clear();
        // Every frame is painted as it comes: the door sends one per paint of its own.
        ComposeAttachedView(door, status, notice, t.screen);
        t.console->Paint(true);
        if (!open) {
            if (served) {
                note();
                return AttachEnd::NodeEnded;
            }
            why = connection.ClosedUnansweredReason(path);
            return AttachEnd::Refused;
        }
        connection.Flush();

        const auto found = SleepUnlessEnded(
            t, {{t.terminal->InputFd(), false}, {connection.Handle(), connection.WantsToWrite()}},
            kLongestWait);
        if (!found) return AttachEnd::Interrupted;
        if (found->front().gone) return AttachEnd::Interrupted;
    }
}

}  // namespace zel::zelmon
