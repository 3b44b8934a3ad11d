// The door's sysop side for monitors: serves the node's socket (monitoring/nodesocket.h), pushes the local
// screen and the node's status to every watching monitor at the door's paint moments, takes the
// keys of the one monitor that holds them (the last to take them, else the first to attach in a
// mode that may type, until it leaves; a watch-only monitor never holds them) and asks the
// monitor whose Alt+J it was to run the sysop's shell. The door never waits for a monitor: every
// socket is non-blocking, each monitor has at most one frame in flight, and one that falls
// behind gets a fresh frame when it catches up instead of a backlog. A monitor's key is never
// lost: while the key buffer is full, that monitor's socket is not read. A monitor that
// attaches gets its first frame at the door's next paint, for which the door draws its screen,
// never from a service between paints. A monitor that sends garbage is dropped, and so is a
// connection that has not said hello within two seconds.
// Owned by LinuxPlatform; the console, the keyboard, the shell and the time slice call in.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitoring/protocol.h"
#include "monitoring/nodesocket.h"
#include "platform/linux/timeslice.h"
#include "platform/platform.h"

namespace zel {

class MonitorServer final : public WakeSource {
public:
    // At most this many monitors at once. More wait in the socket's queue while some of these
    // have still to say hello; with all of them speaking, more are told so and closed.
    static constexpr std::size_t kMaxMonitors = monitor::kMostMonitors;
    // The keys the door holds; the holder's further keys wait in its socket until there is room.
    static constexpr std::size_t kKeyBufferSize = 16;
    // How long a connection may take to say hello before it is closed.
    static constexpr std::chrono::milliseconds kHelloPatience{2000};

    // Serves `screen` on the node's socket in `directory`; nullptr (reason in `why`) when the
    // socket cannot be made: the door then runs without monitors.
    // Monitors attaching and leaving, and strangers refused, go to `log`.
    static std::unique_ptr<MonitorServer> Open(const TextScreen& screen,
                                               const std::string& directory, int node,
                                               EventLog& log, std::string& why);
    // The same server without its socket yet, so that the door can put the socket's making off
    // until its first screen is on its way; nullptr (reason in `why`) when even that fails.
    // Until Listen, no monitor can attach, and the server serves as one nobody watches.
    static std::unique_ptr<MonitorServer> Prepare(const TextScreen& screen,
                                                  const std::string& directory, int node,
                                                  EventLog& log, std::string& why);
    // Makes the node's socket and serves it; false (reason in `why`) when it cannot be made,
    // and the server goes on as one nobody watches. Once only.
    bool Listen(std::string& why);
    ~MonitorServer();
    MonitorServer(const MonitorServer&) = delete;
    MonitorServer& operator=(const MonitorServer&) = delete;

    // One descriptor that becomes readable when a monitor connects, sends or can take more.
    int PollHandle() const { return pollFd; }
    // Empty until Listen has made the socket.
    const std::string& SocketPath() const;
    int WakeHandle() const override { return pollFd; }
    void Ready() override { Service(true); }

    // Accepts, reads and writes whatever is ready, without waiting. Cheap when called often:
    // without `now` it looks at the sockets at most once a millisecond.
    void Service(bool now = false);
    // A paint moment: the screen (when it changed) and the status go to the attached monitors;
    // without `force` at most every 30 ms.
    void Publish(bool force);

    // The visit's facts for the list of nodes.
    void NoteCaller(std::string_view name, std::string_view connection);
    void NoteMinutesLeft(std::int32_t minutes);
    void NoteActivity(CallerActivity activity);
    void NoteKeyWait(bool waiting);
    // Whether the door has a sysop's terminal of its own, whose keys count besides the monitor's.
    void NoteOwnTerminal(bool own);

    // Keys of the monitor that holds them.
    std::optional<BiosKey> PeekKey();
    std::optional<BiosKey> TakeKey();
    // No monitor to send keys and none held: PeekKey asks nobody. A monitor that connects
    // while the door is sending is heard from at the door's next look.
    bool NoKeyUntilLook() const { return keys.empty() && monitors.empty(); }

    // The shell on the terminal of the monitor whose key was taken last (its Alt+J): false when
    // that key came from no monitor, or its monitor has gone.
    bool StartShell();
    // While the shell runs: true until the monitor reported its end or went away.
    bool ShellRunning() const { return shellRunner != nullptr; }
    // Sleeps until a monitor's socket needs attention or `timeout` passes, then serves it.
    void WaitAndService(std::chrono::milliseconds timeout);
    // How the last shell ended: none when its monitor went away without saying.
    const std::optional<monitor::ShellResult>& ShellOutcome() const { return shellOutcome; }

    // Monitors connected now, in any mode.
    std::size_t MonitorCount() const { return monitors.size(); }
    // True while a monitor is attached to the screen.
    bool Watched() const;

private:
    struct Monitor;
    MonitorServer(const TextScreen& screen, std::string directory, int pollFd, EventLog& log);

    struct HeldKey {
        BiosKey key;
        std::uint64_t from = 0;  // the monitor's number
    };

    void AcceptWaiting();
    void WatchListener(bool on);
    void ReadFrom(Monitor& monitor);
    void HandleRead(Monitor& monitor);
    bool MustWaitForRoom(const Monitor& monitor);
    void ReadThoseWaiting();
    void Handle(Monitor& monitor, const monitor::Message& message);
    void Flush(Monitor& monitor);
    void Send(Monitor& monitor, std::string_view bytes);
    void SendWanted(Monitor& monitor);
    void Arm(Monitor& monitor);
    void WriteFailed(Monitor& monitor);
    void Drop(Monitor& monitor);
    void RemoveDropped();
    void DropThoseSilent();
    void ArmHelloTimer();
    Monitor* KeyHolder();
    monitor::NodeStatus StatusFor(const Monitor& monitor);
    void StatusChanged();
    const std::string& CurrentFrame();

    const TextScreen& screen;
    EventLog& log;
    std::string directory;  // where Listen makes the socket
    std::unique_ptr<NodeListener> listener;
    bool listenerWatched = false;
    int pollFd = -1;
    int helloTimer = -1;  // fires when the oldest connection's time to say hello is up
    std::vector<std::unique_ptr<Monitor>> monitors;
    std::uint64_t attachCount = 0;
    std::uint64_t connectionCount = 0;

    // The status, and a count that moves whenever it changes.
    monitor::NodeStatus status;
    std::uint64_t statusVersion = 1;
    std::optional<std::chrono::steady_clock::time_point> waitingSince;

    std::string frame;  // the last frame encoded, reused
    std::uint64_t frameGeneration = 0;
    int frameCursorRow = -1, frameCursorCol = -1;
    std::uint64_t frameVersion = 0;  // moves whenever `frame` holds a new picture
    std::chrono::steady_clock::time_point lastPublish{};
    std::chrono::steady_clock::time_point lastService{};
    unsigned serviceCalls = 0;
    unsigned publishCalls = 0;
    std::uint64_t publishes = 0;  // every call of Publish, as the door paints

    std::deque<HeldKey> keys;
    std::uint64_t lastKeyFrom = 0;  // the monitor whose key was taken last; 0 for none
    std::uint64_t keysTakenBy = 0;  // the monitor that last took the keys; 0 for none
    Monitor* shellRunner = nullptr;
    std::optional<monitor::ShellResult> shellOutcome;
};

}  // namespace zel
