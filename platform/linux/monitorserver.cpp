#include "platform/linux/monitorserver.h"

#include <sys/epoll.h>
#include <sys/socket.h>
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

}  // namespace

struct MonitorServer::Monitor {
    explicit Monitor(int fd) : fd(fd) {}
    int fd;
    monitor::MessageReader reader{monitor::kMaxFromMonitor};
    std::optional<Mode> mode;  // none until its hello
    std::uint64_t attachOrder = 0;
    std::string pending;  // bytes the socket did not take yet; a frame at most, and small messages
    std::uint64_t statusSent = 0;
    bool keysSent = false;  // the hasKeys of the last status sent
    std::uint64_t frameSent = 0;
    bool writesWatched = false;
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
    server->status.node = node;
    server->status.pid = static_cast<std::int32_t>(getpid());
    return server;
}

bool MonitorServer::Listen(std::string& why) {
    if (listener) return true;
    auto opened = NodeListener::Open(directory, status.node, why);
    if (!opened) return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;  // the listener
    if (epoll_ctl(pollFd, EPOLL_CTL_ADD, opened->Handle(), &event) != 0) {
        why = "cannot watch the node's socket";
        return false;
    }
    listener = std::move(opened);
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
        auto* monitor = static_cast<Monitor*>(events[i].data.ptr);
        if (!monitor) {
            AcceptWaiting();
            continue;
        }
        if (monitor->dropped) continue;
        if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadFrom(*monitor);
        if (!monitor->dropped && (events[i].events & EPOLLOUT)) Flush(*monitor);
    }
    RemoveDropped();
}

void MonitorServer::AcceptWaiting() {
    const auto refused = [this](long user) {
        log.Write("monitor: a connection from user " + std::to_string(user) + " refused");
    };
    while (auto fd = listener->Accept(refused)) {
        if (monitors.size() >= kMaxMonitors) {
            close(*fd);
            continue;
        }
        auto monitor = std::make_unique<Monitor>(*fd);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.ptr = monitor.get();
        if (epoll_ctl(pollFd, EPOLL_CTL_ADD, *fd, &event) != 0) {
            close(*fd);
            continue;
        }
        monitors.push_back(std::move(monitor));
    }
}

void MonitorServer::ReadFrom(Monitor& monitor) {
    char chunk[4096];
    std::size_t taken = 0;
    while (taken < kReadPerPass && !monitor.dropped) {
        const ssize_t n = recv(monitor.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {
            Drop(monitor);
            return;
        }
        taken += static_cast<std::size_t>(n);
        monitor.reader.Feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        while (!monitor.dropped) {
            auto message = monitor.reader.Next();
            if (!message) break;
            Handle(monitor, *message);
        }
        if (monitor.reader.Broken()) Drop(monitor);
    }
}

void MonitorServer::Handle(Monitor& monitor, const Message& message) {
    if (!monitor.mode) {
        const auto mode = message.type == MessageType::Hello ? monitor::DecodeHello(message.payload)
                                                             : std::nullopt;
        if (!mode) return Drop(monitor);
        monitor.mode = *mode;
        if (*mode == Mode::Attach) {
            monitor.attachOrder = ++attachCount;
            log.Write(KeyHolder() == &monitor ? "monitor: attached, with the sysop's keys"
                                              : "monitor: attached, watching");
        }
        SendWanted(monitor);
        return;
    }
    switch (message.type) {
        case MessageType::Key: {
            const auto key = monitor::DecodeKey(message.payload);
            if (!key) return Drop(monitor);
            // Only the holder types; the others watch.
            if (KeyHolder() == &monitor && keys.size() < kKeyBufferSize) keys.push_back(*key);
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
    if (monitor.dropped || bytes.empty()) return;
    if (!monitor.pending.empty()) {
        monitor.pending.append(bytes);
        return;
    }
    for (;;) {
        const ssize_t n = send(monitor.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0) return Drop(monitor);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (bytes.empty()) return;
    }
    monitor.pending.assign(bytes);
    WatchWrites(monitor, true);
}

void MonitorServer::Flush(Monitor& monitor) {
    while (!monitor.pending.empty()) {
        const ssize_t n = send(monitor.fd, monitor.pending.data(), monitor.pending.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0) return Drop(monitor);
        monitor.pending.erase(0, static_cast<std::size_t>(n));
    }
    WatchWrites(monitor, false);
    // Caught up: what changed meanwhile goes now, as one fresh frame.
    SendWanted(monitor);
}

void MonitorServer::SendWanted(Monitor& monitor) {
    if (monitor.dropped || !monitor.mode || !monitor.pending.empty()) return;
    const bool holds = KeyHolder() == &monitor;
    if (monitor.statusSent != statusVersion || monitor.keysSent != holds) {
        monitor.statusSent = statusVersion;
        monitor.keysSent = holds;
        Send(monitor, monitor::EncodeStatus(StatusFor(monitor)));
    }
    if (*monitor.mode != Mode::Attach || !monitor.pending.empty()) return;
    const std::string& current = CurrentFrame();
    if (monitor.frameSent != frameVersion) {
        monitor.frameSent = frameVersion;
        Send(monitor, current);
    }
}

void MonitorServer::WatchWrites(Monitor& monitor, bool on) {
    if (monitor.writesWatched == on || monitor.dropped) return;
    epoll_event event{};
    event.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    event.data.ptr = &monitor;
    epoll_ctl(pollFd, EPOLL_CTL_MOD, monitor.fd, &event);
    monitor.writesWatched = on;
}

void MonitorServer::Drop(Monitor& monitor) {
    if (monitor.dropped) return;
    const bool held = KeyHolder() == &monitor;
    if (monitor.mode == Mode::Attach) log.Write("monitor: detached");
    if (shellRunner == &monitor) shellRunner = nullptr;
    monitor.dropped = true;
    epoll_ctl(pollFd, EPOLL_CTL_DEL, monitor.fd, nullptr);
    close(monitor.fd);
    // The keys pass to the monitor that attached next; it learns so from its status.
    if (held) {
        if (Monitor* next = KeyHolder()) SendWanted(*next);
    }
}

void MonitorServer::RemoveDropped() {
    std::erase_if(monitors, [](const auto& monitor) { return monitor->dropped; });
}

bool MonitorServer::Watched() const {
    return std::any_of(monitors.begin(), monitors.end(), [](const auto& monitor) {
        return !monitor->dropped && monitor->mode == Mode::Attach;
    });
}

MonitorServer::Monitor* MonitorServer::KeyHolder() {
    Monitor* holder = nullptr;
    for (auto& monitor : monitors) {
        if (monitor->dropped || monitor->mode != Mode::Attach) continue;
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
    return keys.front();
}

std::optional<BiosKey> MonitorServer::TakeKey() {
    const auto key = PeekKey();
    if (key) keys.pop_front();
    return key;
}

bool MonitorServer::StartShell() {
    Service(true);
    Monitor* holder = KeyHolder();
    if (!holder) return false;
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
    RemoveDropped();
    return shellRunner != nullptr;
}

}  // namespace zel
