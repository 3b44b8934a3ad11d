#include "monitoring/server.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zel {

namespace {

using SteadyClock = std::chrono::steady_clock;
using monitor::Message;
using monitor::MessageType;
using monitor::Mode;

constexpr auto kPublishInterval = std::chrono::milliseconds(30);
constexpr auto kServiceInterval = std::chrono::milliseconds(1);
// The door asks at every piece of output and every look at the keyboard, millions of times a
// second while a long screen goes out; even reading the clock each time would cost it dearly,
// so the clock is read at one call in this many.
constexpr unsigned kCallsPerClockLook = 32;
// What one monitor may make the door read in one pass, so that a flood costs little.
constexpr std::size_t kReadPerPass = 16 * 1024;
constexpr int kEventsPerPass = 32;
// While a monitor's shell runs the door takes no keys, and the shell's end comes behind
// whatever that monitor typed before its shell started: those keys are taken even with the
// buffer full, up to this many more, so that the end is always read.
constexpr std::size_t kKeysBeforeAShell = 4096;

}  // namespace

struct MonitorServer::Monitor {
    Monitor(int fd, std::uint64_t number, SteadyClock::time_point acceptedAt)
        : fd(fd), number(number), acceptedAt(acceptedAt) {}
    int fd;
    std::uint64_t number;  // which connection it is, for the keys it sent
    SteadyClock::time_point acceptedAt;
    monitor::MessageReader reader{monitor::kMaxFromMonitor};
    std::optional<Mode> mode;  // none until its hello
    std::uint64_t attachOrder = 0;
    std::string pending;  // bytes the socket did not take yet; a frame at most, and small messages
    std::uint64_t statusSent = 0;
    bool keysSent = false;  // the hasKeys of the last status sent
    bool freeKeysSent = false;  // and its keysWithNoMonitor
    std::uint64_t frameSent = 0;
    // The publish from which on it gets frames: a monitor that attaches between two (in a
    // wait's service, say) gets its first at the next, the door's paint, for which the door has
    // drawn its screen; read before that, the screen could lack what the door still owes it.
    std::uint64_t firstFramePublish = 0;
    bool watched = false;          // in the epoll set
    std::uint32_t watchedFor = 0;  // the events it is watched for there
    // Its keys wait in its socket for room in the key buffer; meanwhile it is out of the epoll
    // set, so that the door does not wake for what it will not read yet.
    bool waitingForRoom = false;
    bool writeBroken = false;  // it takes nothing more; what it sent is still read
    bool dropped = false;
};

std::unique_ptr<MonitorServer> MonitorServer::Open(const TextScreen& screen,
                                                   const std::string& directory, int node,
                                                   EventLog& log, std::string& why) {
    auto server = Prepare(screen, directory, node, log, why);
    if (!server || !server->Listen(why)) return nullptr;
    return server;
}

std::unique_ptr<MonitorServer> MonitorServer::Prepare(const TextScreen& screen,
                                                      const std::string& directory, int node,
                                                      EventLog& log, std::string& why) {
    const int pollFd = epoll_create1(EPOLL_CLOEXEC);
    if (pollFd < 0) {
        why = "cannot make an epoll instance";
        return nullptr;
    }
    std::unique_ptr<MonitorServer> server(new MonitorServer(screen, directory, pollFd, log));
    server->helloTimer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = &server->helloTimer;
    if (server->helloTimer < 0 ||
        epoll_ctl(pollFd, EPOLL_CTL_ADD, server->helloTimer, &event) != 0) {
        why = "cannot make a timer";
        return nullptr;
    }
    server->status.node = node;
    server->status.pid = static_cast<std::int32_t>(getpid());
    return server;
}

bool MonitorServer::Listen(std::string& why) {
    if (listener) return true;
    auto opened = NodeListener::Open(directory, status.node, why);
    if (!opened) return false;
    listener = std::move(opened);
    WatchListener(true);
    if (!listenerWatched) {
        listener.reset();
        why = "cannot watch the node's socket";
        return false;
    }
    if (!listener->NodeNamesRefused().empty()) {
        log.Write("monitor: the node's socket is " + listener->Path() + ", since " +
                  listener->NodeNamesRefused());
    }
    return true;
}

MonitorServer::MonitorServer(const TextScreen& screen, std::string directory, int pollFd,
                             EventLog& log)
    : screen(screen), log(log), directory(std::move(directory)), pollFd(pollFd) {}

const std::string& MonitorServer::SocketPath() const {
    static const std::string none;
    return listener ? listener->Path() : none;
}

MonitorServer::~MonitorServer() {
    for (auto& monitor : monitors) {
        if (!monitor->dropped) close(monitor->fd);
    }
    if (helloTimer >= 0) close(helloTimer);
    close(pollFd);
}

void MonitorServer::Service(bool now) {
    if (!now && ++serviceCalls % kCallsPerClockLook != 0) return;
    const auto time = SteadyClock::now();
    if (!now && time - lastService < kServiceInterval) return;
    lastService = time;
    WaitAndService(std::chrono::milliseconds(0));
}

void MonitorServer::WaitAndService(std::chrono::milliseconds timeout) {
    epoll_event events[kEventsPerPass];
    const int count = epoll_wait(pollFd, events, kEventsPerPass, static_cast<int>(timeout.count()));
    for (int i = 0; i < count; ++i) {
        if (events[i].data.ptr == &helloTimer) {
            std::uint64_t expirations = 0;
            (void)!read(helloTimer, &expirations, sizeof expirations);
            DropThoseSilent();
            continue;
        }
        auto* monitor = static_cast<Monitor*>(events[i].data.ptr);
        if (!monitor) {
            AcceptWaiting();
            continue;
        }
        if (monitor->dropped) continue;
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadFrom(*monitor);
        if (!monitor->dropped && (events[i].events & EPOLLOUT)) Flush(*monitor);
    }
    // A monitor out of the epoll set while its keys wait still gets its frames.
    for (auto& monitor : monitors) {
        if (!monitor->dropped && monitor->waitingForRoom && !monitor->pending.empty()) {
            Flush(*monitor);
        }
    }
    ReadThoseWaiting();
    RemoveDropped();
}

void MonitorServer::AcceptWaiting() {
    for (;;) {
        const auto live = static_cast<std::size_t>(std::count_if(
            monitors.begin(), monitors.end(), [](const auto& m) { return !m->dropped; }));
        // Full, but some have still to say hello: the next wait in the socket's queue until
        // those have spoken or been closed.
        const bool someSilent = std::any_of(monitors.begin(), monitors.end(), [](const auto& m) {
            return !m->dropped && !m->mode;
        });
        if (live >= kMaxMonitors && someSilent) return;
        const auto accepted = listener->Accept();
        if (!accepted) return;
        if (accepted->fd < 0) {
            log.Write("monitor: a connection from user " + std::to_string(accepted->refusedUser) +
                      " refused");
            continue;
        }
        const int fd = accepted->fd;
        if (live >= kMaxMonitors) {
            const std::string busy = monitor::EncodeBusy();
            (void)!send(fd, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            close(fd);
            continue;
        }
        auto monitor = std::make_unique<Monitor>(fd, ++connectionCount, SteadyClock::now());
        Arm(*monitor);
        if (!monitor->watched) {
            close(fd);
            continue;
        }
        monitors.push_back(std::move(monitor));
        ArmHelloTimer();
    }
}

void MonitorServer::WatchListener(bool on) {
    if (!listener || listenerWatched == on) return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;  // the listener
    if (epoll_ctl(pollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listener->Handle(), &event) == 0) {
        listenerWatched = on;
    }
}

void MonitorServer::ReadFrom(Monitor& monitor) {
    HandleRead(monitor);  // what was read before, while there was no room for its keys
    char chunk[4096];
    std::size_t taken = 0;
    while (taken < kReadPerPass && !monitor.dropped && !monitor.waitingForRoom) {
        const ssize_t n = recv(monitor.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            Drop(monitor);
            return;
        }
        taken += static_cast<std::size_t>(n);
        monitor.reader.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        HandleRead(monitor);
    }
    if (!monitor.dropped) Arm(monitor);
}

void MonitorServer::HandleRead(Monitor& monitor) {
    while (!monitor.dropped) {
        monitor.waitingForRoom = MustWaitForRoom(monitor);
        if (monitor.waitingForRoom) return;
        auto message = monitor.reader.Next();
        if (!message) break;
        Handle(monitor, *message);
    }
    if (!monitor.dropped && monitor.reader.Broken()) Drop(monitor);
}

bool MonitorServer::MustWaitForRoom(const Monitor& monitor) {
    const std::size_t room = kKeyBufferSize + (shellRunner == &monitor ? kKeysBeforeAShell : 0);
    return keys.size() >= room && KeyHolder() == &monitor;
}

void MonitorServer::ReadThoseWaiting() {
    for (auto& monitor : monitors) {
        if (!monitor->dropped && monitor->waitingForRoom && !MustWaitForRoom(*monitor)) {
            ReadFrom(*monitor);
        }
    }
}

void MonitorServer::Handle(Monitor& monitor, const Message& message) {
    if (!monitor.mode) {
        const auto mode = message.type == MessageType::Hello ? monitor::DecodeHello(message.payload)
                                                             : std::nullopt;
        if (!mode) return Drop(monitor);
        const Monitor* before = KeyHolder();
        monitor.mode = *mode;
        if (*mode != Mode::List) {
            monitor.attachOrder = ++attachCount;
            monitor.firstFramePublish = publishes + 1;
            if (*mode == Mode::Watch) {
                log.Write("monitor: attached, watching only");
            } else {
                log.Write(KeyHolder() == &monitor ? "monitor: attached, with the sysop's keys"
                                                  : "monitor: attached, watching");
            }
            // Watchers that saw the keys with nobody learn who has them now.
            if (!before && KeyHolder()) {
                for (auto& other : monitors) SendWanted(*other);
            }
        }
        SendWanted(monitor);
        return;
    }
    switch (message.type) {
        case MessageType::Key: {
            const auto key = monitor::DecodeKey(message.payload);
            if (!key) return Drop(monitor);
            // Only the holder types; the others watch. The holder's key has room: its next
            // message is not read while there is none.
            if (KeyHolder() == &monitor) keys.push_back(HeldKey{*key, monitor.number});
            return;
        }
        case MessageType::TakeKeys: {
            // Only a monitor that may type takes the keys; asking in another mode breaks the
            // protocol.
            if (*monitor.mode != Mode::Attach || !message.payload.empty()) return Drop(monitor);
            // A monitor that may type holds the keys unless another one does.
            if (KeyHolder() == &monitor) return;
            keysTakenBy = monitor.number;
            log.Write("monitor: took the sysop's keys from another monitor");
            // The one that held them watches now, and is told so with its next status; the
            // others learn the new holder too.
            for (auto& other : monitors) SendWanted(*other);
            return;
        }
        case MessageType::ShellEnded: {
            const auto result = monitor::DecodeShellEnded(message.payload);
            if (!result) return Drop(monitor);
            if (shellRunner == &monitor) {
                shellOutcome = *result;
                shellRunner = nullptr;
            }
            return;
        }
        default:
            return Drop(monitor);  // a second hello, a door's message, or no message at all
    }
}

void MonitorServer::Send(Monitor& monitor, std::string_view bytes) {
    if (monitor.dropped || monitor.writeBroken || bytes.empty()) return;
    if (!monitor.pending.empty()) {
        monitor.pending.append(bytes);
        return;
    }
    for (;;) {
        const ssize_t n = send(monitor.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) return WriteFailed(monitor);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (bytes.empty()) return;
    }
    monitor.pending.assign(bytes);
    Arm(monitor);
}

void MonitorServer::Flush(Monitor& monitor) {
    while (!monitor.pending.empty() && !monitor.writeBroken) {
        const ssize_t n = send(monitor.fd, monitor.pending.data(), monitor.pending.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) return WriteFailed(monitor);
        monitor.pending.erase(0, static_cast<std::size_t>(n));
    }
    Arm(monitor);
    // Caught up: what changed meanwhile goes now, as one fresh frame.
    SendWanted(monitor);
}

void MonitorServer::SendWanted(Monitor& monitor) {
    if (monitor.dropped || monitor.writeBroken || !monitor.mode || !monitor.pending.empty()) return;
    // The list shows no keys, so its monitors hear nothing of them.
    const Monitor* holder = *monitor.mode == Mode::List ? &monitor : KeyHolder();
    const bool holds = holder == &monitor && *monitor.mode != Mode::List;
    const bool free = holder == nullptr;
    if (monitor.statusSent != statusVersion || monitor.keysSent != holds ||
        monitor.freeKeysSent != free) {
        monitor.statusSent = statusVersion;
        monitor.keysSent = holds;
        monitor.freeKeysSent = free;
        Send(monitor, monitor::EncodeStatus(StatusFor(monitor)));
    }
    if (*monitor.mode == Mode::List || !monitor.pending.empty()) return;
    if (publishes < monitor.firstFramePublish) return;
    const std::string& current = CurrentFrame();
    if (monitor.frameSent != frameVersion) {
        monitor.frameSent = frameVersion;
        Send(monitor, current);
    }
}

void MonitorServer::Arm(Monitor& monitor) {
    if (monitor.dropped) return;
    if (monitor.waitingForRoom) {
        if (monitor.watched) epoll_ctl(pollFd, EPOLL_CTL_DEL, monitor.fd, nullptr);
        monitor.watched = false;
        return;
    }
    const bool writing = !monitor.pending.empty() && !monitor.writeBroken;
    const std::uint32_t wanted = EPOLLIN | (writing ? EPOLLOUT : 0u);
    if (monitor.watched && monitor.watchedFor == wanted) return;
    epoll_event event{};
    event.events = wanted;
    event.data.ptr = &monitor;
    if (epoll_ctl(pollFd, monitor.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, monitor.fd, &event) == 0) {
        monitor.watched = true;
        monitor.watchedFor = wanted;
    }
}

void MonitorServer::WriteFailed(Monitor& monitor) {
    // The monitor has gone; its keys still in the socket are read, and its end with them.
    monitor.pending.clear();
    monitor.writeBroken = true;
    Arm(monitor);
}

void MonitorServer::Drop(Monitor& monitor) {
    if (monitor.dropped) return;
    const bool held = KeyHolder() == &monitor;
    if (monitor.mode && *monitor.mode != Mode::List) log.Write("monitor: detached");
    if (shellRunner == &monitor) shellRunner = nullptr;
    monitor.dropped = true;
    if (monitor.watched) epoll_ctl(pollFd, EPOLL_CTL_DEL, monitor.fd, nullptr);
    close(monitor.fd);
    // The keys pass to the monitor that attached next; it learns so from its status, and the
    // watchers learn who has them.
    if (held) {
        for (auto& other : monitors) SendWanted(*other);
    }
}

void MonitorServer::RemoveDropped() {
    std::erase_if(monitors, [](const auto& monitor) { return monitor->dropped; });
    // The socket's queue is looked at again once there is room, or once nobody is left who
    // has still to say hello (then those waiting learn that the door is full).
    const bool someSilent = std::any_of(monitors.begin(), monitors.end(),
                                        [](const auto& monitor) { return !monitor->mode; });
    WatchListener(monitors.size() < kMaxMonitors || !someSilent);
}

void MonitorServer::DropThoseSilent() {
    const auto now = SteadyClock::now();
    for (auto& monitor : monitors) {
        if (monitor->dropped || monitor->mode || now - monitor->acceptedAt < kHelloPatience) continue;
        log.Write("monitor: a connection that said nothing for 2 seconds closed");
        Drop(*monitor);
    }
    ArmHelloTimer();
}

void MonitorServer::ArmHelloTimer() {
    std::optional<SteadyClock::time_point> oldest;
    for (const auto& monitor : monitors) {
        if (monitor->dropped || monitor->mode) continue;
        if (!oldest || monitor->acceptedAt < *oldest) oldest = monitor->acceptedAt;
    }
    itimerspec when{};  // all zero: disarmed
    if (oldest) {
        const auto left = std::max<SteadyClock::duration>(*oldest + kHelloPatience - SteadyClock::now(),
                                                          std::chrono::milliseconds(1));
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    timerfd_settime(helloTimer, 0, &when, nullptr);
}

bool MonitorServer::Watched() const {
    return std::any_of(monitors.begin(), monitors.end(), [](const auto& monitor) {
        return !monitor->dropped && monitor->mode && *monitor->mode != Mode::List;
    });
}

MonitorServer::Monitor* MonitorServer::KeyHolder() {
    Monitor* holder = nullptr;
    for (auto& monitor : monitors) {
        if (monitor->dropped || monitor->mode != Mode::Attach) continue;
        // The monitor that took the keys holds them while it stays.
        if (monitor->number == keysTakenBy) return monitor.get();
        if (!holder || monitor->attachOrder < holder->attachOrder) holder = monitor.get();
    }
    return holder;
}

monitor::NodeStatus MonitorServer::StatusFor(const Monitor& monitor) {
    monitor::NodeStatus sent = status;
    if (waitingSince) {
        const auto idle = SteadyClock::now() - *waitingSince;
        sent.idleSeconds =
            static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::seconds>(idle).count());
    }
    sent.hasKeys = monitor.keysSent;
    sent.keysWithNoMonitor = monitor.freeKeysSent;
    return sent;
}

void MonitorServer::StatusChanged() { ++statusVersion; }

const std::string& MonitorServer::CurrentFrame() {
    if (frameVersion == 0 || screen.Generation() != frameGeneration ||
        screen.CursorRow() != frameCursorRow || screen.CursorCol() != frameCursorCol) {
        monitor::EncodeFrame(screen, frame);
        frameGeneration = screen.Generation();
        frameCursorRow = screen.CursorRow();
        frameCursorCol = screen.CursorCol();
        ++frameVersion;
    }
    return frame;
}

void MonitorServer::Publish(bool force) {
    ++publishes;  // before the service: a monitor attaching in it waits for the next
    Service();
    if (monitors.empty()) return;
    if (!force && ++publishCalls % kCallsPerClockLook != 0) return;
    const auto time = SteadyClock::now();
    if (!force && time - lastPublish < kPublishInterval) return;
    lastPublish = time;
    for (auto& monitor : monitors) SendWanted(*monitor);
    RemoveDropped();
}

void MonitorServer::NoteCaller(std::string_view name, std::string_view connection) {
    if (status.caller == name && status.connection == connection) return;
    status.caller = name;
    status.connection = connection;
    StatusChanged();
}

void MonitorServer::NoteMinutesLeft(std::int32_t minutes) {
    if (status.minutesLeft == minutes) return;
    status.minutesLeft = minutes;
    StatusChanged();
}

void MonitorServer::NoteActivity(CallerActivity activity) {
    if (status.activity == activity) return;
    status.activity = activity;
    StatusChanged();
}

void MonitorServer::NoteOwnTerminal(bool own) {
    if (status.doorTerminal == own) return;
    status.doorTerminal = own;
    StatusChanged();
}

void MonitorServer::NoteKeyWait(bool waiting) {
    if (waiting) {
        waitingSince = SteadyClock::now();
    } else if (!waitingSince) {
        return;
    } else {
        waitingSince.reset();
    }
    StatusChanged();
}

std::optional<BiosKey> MonitorServer::PeekKey() {
    if (keys.empty() && !monitors.empty()) Service();
    if (keys.empty()) return std::nullopt;
    return keys.front().key;
}

std::optional<BiosKey> MonitorServer::TakeKey() {
    if (!PeekKey()) return std::nullopt;
    const HeldKey taken = keys.front();
    keys.pop_front();
    lastKeyFrom = taken.from;
    // Room again: the keys waiting in the holder's socket come on.
    ReadThoseWaiting();
    RemoveDropped();
    return taken.key;
}

bool MonitorServer::StartShell() {
    Service(true);
    // Only the monitor whose key asked for the shell runs it, and only while it holds the
    // keys: a monitor runs no shell that its own sysop did not ask for.
    Monitor* holder = KeyHolder();
    if (!holder || lastKeyFrom == 0 || holder->number != lastKeyFrom) return false;
    shellOutcome.reset();
    shellRunner = holder;
    log.Write("monitor: the sysop's shell runs on the monitor's terminal");
    // The shell's monitor must show the door's hint before its shell starts, even when it is
    // behind: the frame goes after whatever it has still to take.
    const std::string& current = CurrentFrame();
    if (holder->frameSent != frameVersion) {
        holder->frameSent = frameVersion;
        Send(*holder, current);
    }
    Send(*holder, monitor::EncodeRunShell());
    // Its end may come behind keys typed before it started, which now have room.
    ReadThoseWaiting();
    RemoveDropped();
    return shellRunner != nullptr;
}

}  // namespace zel
