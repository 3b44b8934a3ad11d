#include "monitor/attach.h"

#include "platform/linux/nodeconnection.h"

namespace zel::zelmon {

namespace {

using monitor::MessageType;

// How long a wait lasts at most, so that a resize or an end request is seen in time.
constexpr auto kLongestWait = std::chrono::milliseconds(500);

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

}  // namespace

AttachEnd AttachToNode(MonitorTerminal& t, const std::string& path, std::string& why) {
    NodeConnection connection;
    if (!connection.Open(path, monitor::Mode::Attach, why)) return AttachEnd::Refused;
    t.screen.Clear(7);
    t.screen.SetCursor(0, 0);
    t.console->Invalidate();

    bool served = false;
    bool hasKeys = false;
    for (;;) {
        if (t.endRequests.EndRequested()) return AttachEnd::Interrupted;
        while (auto key = t.keyboard->Take()) {
            if (key->ascii == kDetachKey && !key->alt) return AttachEnd::Detached;
            // A watching monitor's keys go nowhere: another monitor has the door's keys.
            if (hasKeys) connection.Send(monitor::EncodeKey(*key));
        }

        const bool open = connection.ReadWaiting();
        while (auto message = connection.Next()) {
            switch (message->type) {
                case MessageType::Frame:
                    if (monitor::DecodeFrame(message->payload, t.screen)) served = true;
                    break;
                case MessageType::Status:
                    if (auto status = monitor::DecodeStatus(message->payload)) {
                        hasKeys = status->hasKeys;
                        served = true;
                    }
                    break;
                case MessageType::RunShell:
                    t.console->Paint(true);
                    RunShellForDoor(t, connection);
                    break;
                default:
                    break;
            }
        }
        // Every frame is painted as it comes: the door sends one per paint of its own.
        t.console->Paint(true);
        if (!open) {
            if (served) return AttachEnd::NodeEnded;
            why = path + ": the door closed the connection (monitors must run as the door's user "
                         "or as root)";
            return AttachEnd::Refused;
        }

        const auto found = WaitForInput({t.terminal->InputFd(), connection.Handle()}, kLongestWait);
        if (found.front().gone) return AttachEnd::Interrupted;
    }
}

}  // namespace zel::zelmon
