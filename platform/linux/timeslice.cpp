#include "platform/linux/timeslice.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "platform/linux/endrequests.h"

namespace zel {

namespace {

// A sleep is never shorter than this, the soonest a wait for a fast caller looks at the line
// again: a wake a little past the moment costs nothing, and a clock that is slewed or read
// with rounding can then never turn the wait into a spin.
constexpr std::uint64_t kShortestSleepNs = 50'000;
// How long a wait while output goes out may leave a change unpainted: as long as the painter
// holds one back during output. A wait no more than twice as long is not cut in two for it:
// the door then soon releases again, and that release's paint is due.
constexpr std::uint64_t kUnpaintedSendWaitNs = 30'000'000;

// How late the kernel may end a timed sleep of the process, so as to wake it with other timers:
// a microsecond. Its own default (50 microseconds) would double the shortest sleep, which a
// wait for a fast caller sleeps before it looks at the line again, and the caller would wait
// that much longer for the prompt after a screen. A sleep of 50 ms or more
// keeps the leeway it had: a thousandth of its length, which the kernel allows whatever is set.
constexpr unsigned long kTimerSlackNs = 1000;

// The signals that must end a sleep: the end requests, and the resize of the sysop's terminal
// that curses answers at the next read. They are held back from the last look at the
// keyboard and at the end requests until ppoll lets them in, so that one arriving in between
// wakes the sleep instead of waiting for the next moment the door asked for.
sigset_t WakingSignals() {
    sigset_t set = SignalEndRequests::Requests();
    sigaddset(&set, SIGWINCH);
    return set;
}

// Holds the waking signals for as long as it lives; `before` is the mask to sleep with.
class HeldSignals {
public:
    HeldSignals() {
        const sigset_t waking = WakingSignals();
        pthread_sigmask(SIG_BLOCK, &waking, &before);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

    sigset_t before;
};

}  // namespace

PollingTimeSlice::PollingTimeSlice(SysopConsole& console, Keyboard& keyboard, LinuxClock& clock,
                                   CursesTerminal* terminal, EndRequests& endRequests)
    : console(console),
      keyboard(keyboard),
      clock(clock),
      terminal(terminal),
      endRequests(endRequests) {
    ::prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);  // a kernel without it keeps its own
}

void PollingTimeSlice::Release(const WakeConditions& wake) {
    const HeldSignals held;
    // A key the keyboard has read already would not wake the poll; reading also lets curses
    // take in a resize before the paint.
    const bool keyWaiting = keyboard.Peek().has_value();
    // The door is about to wait: what it drew must be on the sysop's screen now, not 30 ms on.
    // A wait while the door's output is still going out is part of that output, and is painted
    // as output is, at most every 30 ms: a long screen file to a fast caller waits for a moment
    // after every few KB, and a whole frame painted at each of those waits cost more than the
    // rest of the local screen; painted before the last of a screen had gone out, the frame
    // also kept the caller waiting for it. Should the line take nothing, the paint follows
    // once the wait has lasted as long as the painter holds a change back.
    console.Paint(!wake.sending);
    if (keyWaiting || endRequests.EndRequested()) return;

    std::optional<std::uint64_t> sleep;  // none: until a handle or a signal wakes the door
    const std::uint64_t retry = std::uint64_t{wake.retryMicroseconds} * 1000;
    if (wake.wakeTick || retry > 0) {
        std::uint64_t wait = wake.wakeTick ? clock.NanosecondsUntilTick(*wake.wakeTick) : retry;
        if (wait == 0) return;  // the moment has come already
        if (retry > 0) wait = std::min(wait, retry);
        sleep = std::max(wait, kShortestSleepNs);
    }

    pollfd handles[4];
    nfds_t count = 0;
    const int keyboardHandle = keyboard.PollHandle();
    for (int fd : {keyboardHandle, wake.linkHandle}) {
        if (fd >= 0) handles[count++] = pollfd{fd, POLLIN, 0};
    }
    if (wake.outputHandle >= 0) handles[count++] = pollfd{wake.outputHandle, POLLOUT, 0};
    const nfds_t wakeSlot = count;
    if (wakeSource) handles[count++] = pollfd{wakeSource->WakeHandle(), POLLIN, 0};
    // Hang-ups and errors on a handle end the wait too; the door's next pass sees what they
    // brought, and what a signal brought.
    const auto sleepFor = [&](std::optional<std::uint64_t> nanoseconds) {
        timespec timeout{};
        if (nanoseconds) {
            timeout = timespec{static_cast<time_t>(*nanoseconds / 1000000000ULL),
                               static_cast<long>(*nanoseconds % 1000000000ULL)};
        }
        return ppoll(handles, count, nanoseconds ? &timeout : nullptr, &held.before);
    };
    int ready = 0;
    // Nobody to paint for (a headless door): nothing to cut the wait short for.
    if (wake.sending && console.Watched() && (!sleep || *sleep > 2 * kUnpaintedSendWaitNs)) {
        ready = sleepFor(kUnpaintedSendWaitNs);
        if (ready == 0) {
            console.Paint(true);
            if (sleep) *sleep -= kUnpaintedSendWaitNs;
            ready = sleepFor(sleep);
        }
    } else {
        ready = sleepFor(sleep);
    }
    if (ready <= 0) return;
    if (wakeSource && handles[wakeSlot].revents != 0) wakeSource->Ready();
    const bool keyboardGone = keyboardHandle >= 0 && keyboardHandle != wake.linkHandle &&
                              (handles[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (keyboardGone && terminal) terminal->End();
}

}  // namespace zel
