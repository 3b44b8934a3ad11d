#include "platform/linux/linuxclock.h"

#include <algorithm>

namespace zel {

namespace {
// 1,573,040 ticks in 86,400 seconds reduce to 98,315 ticks in 5,400 seconds; with these the
// products stay inside 64 bits for every nanosecond of a day.
constexpr std::uint64_t kTickNumerator = 98315;
constexpr std::uint64_t kTickDenominatorNs = 5400ULL * 1000000000ULL;

std::uint64_t Nanoseconds(const timespec& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(t.tv_nsec);
}

std::uint64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Nanoseconds(now);
}

std::uint64_t CoarseMonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return Nanoseconds(now);
}

// A coarse clock slower than this is no help: most readings would fall near a tick's end.
constexpr std::uint64_t kCoarsestUseful = 10000000;  // 10 ms, a fifth of a tick

std::uint64_t CoarseLag() {
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0) return 0;
    const std::uint64_t ns = Nanoseconds(resolution);
    return ns > 0 && ns <= kCoarsestUseful ? 2 * ns : 0;
}

// The first nanosecond of the day whose tick count is `tick` (kTicksPerDay: midnight, the end).
std::uint64_t TickStart(std::uint64_t tick) {
    return (tick * kTickDenominatorNs + kTickNumerator - 1) / kTickNumerator;
}
}  // namespace

std::uint32_t TicksAt(std::uint64_t ns) {
    ns = std::min(ns, kNanosecondsPerDay - 1);
    return static_cast<std::uint32_t>(ns * kTickNumerator / kTickDenominatorNs);
}

std::uint64_t NanosecondsToNextTick(std::uint64_t ns) {
    ns = std::min(ns, kNanosecondsPerDay - 1);
    return std::max<std::uint64_t>(TickStart(TicksAt(ns) + 1ULL) - ns, 1);
}

std::uint64_t NanosecondsUntilTick(std::uint64_t ns, std::uint32_t tick) {
    ns = std::min(ns, kNanosecondsPerDay - 1);
    const std::uint32_t current = TicksAt(ns);
    const std::uint32_t ahead = (tick % kTicksPerDay + kTicksPerDay - current) % kTicksPerDay;
    if (ahead == 0 || ahead > kTicksPerDay / 2) return 0;
    const std::uint64_t target = std::uint64_t{current} + ahead;
    const std::uint64_t boundary = target < kTicksPerDay
                                       ? TickStart(target)
                                       : kNanosecondsPerDay + TickStart(target - kTicksPerDay);
    return boundary - ns;
}

std::uint64_t SteadyNanosecondsSinceMidnight(std::uint64_t startNs, std::uint64_t startMonotonicNs,
                                             std::uint64_t nowMonotonicNs) {
    const std::uint64_t passed = nowMonotonicNs >= startMonotonicNs ? nowMonotonicNs - startMonotonicNs : 0;
    return (std::min(startNs, kNanosecondsPerDay - 1) + passed % kNanosecondsPerDay) % kNanosecondsPerDay;
}

LinuxClock::LinuxClock() {
    // Read side by side, so that the two counts agree to within the time of two clock reads.
    startNs = LocalNanosecondsSinceMidnight();
    startMonotonicNs = MonotonicNow();
    coarseLagNs = CoarseLag();
}

std::uint64_t LinuxClock::LocalNanosecondsSinceMidnight() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second (tm_sec 60) is held at the last nanosecond of the day by TicksAt.
    const std::uint64_t secondOfDay = static_cast<std::uint64_t>(local.tm_hour) * 3600 +
                                      static_cast<std::uint64_t>(local.tm_min) * 60 +
                                      static_cast<std::uint64_t>(local.tm_sec);
    return secondOfDay * 1000000000ULL + static_cast<std::uint64_t>(now.tv_nsec);
}

std::uint64_t LinuxClock::SteadyNanosecondsAt(std::uint64_t nowNs) {
    const std::uint64_t ns = SteadyNanosecondsSinceMidnight(startNs, startMonotonicNs, nowNs);
    lastTick = TicksAt(ns);
    nextTickMonotonicNs = nowNs + zel::NanosecondsToNextTick(ns);
    return ns;
}

std::uint64_t LinuxClock::SteadyNanoseconds() { return SteadyNanosecondsAt(MonotonicNow()); }

std::uint32_t LinuxClock::ReadTicks() {
    if (coarseLagNs != 0 && nextTickMonotonicNs != 0 &&
        CoarseReadingBefore(CoarseMonotonicNow(), coarseLagNs, nextTickMonotonicNs)) {
        return lastTick;
    }
    return ReadTicksPrecisely();
}

std::uint32_t LinuxClock::ReadClockSeconds() {
    // As ReadTicks, with the moment the count reaches the next multiple of 18 (or midnight):
    // the precise clock is read near a clock second's end only, not near every tick's.
    if (coarseLagNs != 0 && nextSecondMonotonicNs != 0 &&
        CoarseReadingBefore(CoarseMonotonicNow(), coarseLagNs, nextSecondMonotonicNs)) {
        return lastSecond;
    }
    const std::uint64_t now = MonotonicNow();
    const std::uint64_t ns = SteadyNanosecondsAt(now);
    lastSecond = lastTick / 18;
    const std::uint32_t next = (lastSecond + 1) * 18;
    nextSecondMonotonicNs = now + zel::NanosecondsUntilTick(ns, next < kTicksPerDay ? next : 0);
    return lastSecond;
}

std::uint32_t LinuxClock::ReadTicksPrecisely() { return TicksAt(SteadyNanoseconds()); }

std::uint32_t LinuxClock::ReadTimeOfDayTicks() { return TicksAt(LocalNanosecondsSinceMidnight()); }

std::uint64_t LinuxClock::NanosecondsToNextTick() {
    return zel::NanosecondsToNextTick(SteadyNanoseconds());
}

std::uint64_t LinuxClock::NanosecondsUntilTick(std::uint32_t tick) {
    return zel::NanosecondsUntilTick(SteadyNanoseconds(), tick);
}

void LinuxClock::WaitNextTick() {
    const std::uint32_t start = ReadTicksPrecisely();
    for (;;) {
        const std::uint64_t ns = SteadyNanoseconds();
        if (TicksAt(ns) != start) return;
        // Waking a little after the boundary costs nothing, so no sleep is shorter than 100 us:
        // rounding at the boundary can never turn the wait into a spin.
        const std::uint64_t wait = std::max<std::uint64_t>(zel::NanosecondsToNextTick(ns), 100000);
        timespec pause{static_cast<time_t>(wait / 1000000000ULL),
                       static_cast<long>(wait % 1000000000ULL)};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
    }
}

CalendarDate LinuxClock::Today() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace zel
