/*
 * Turns repeated runs into printed figures. AlternatingRatios calls the two sides and keeps one
 * ratio per round, and the print functions pass their samples through SpreadOf on the way to
 * stdout. The callbacks return what they measured; nothing here times them.
 */
#include "bench/support/sidebyside.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace zel::bench {

// Works on a copy, so the sort leaves the caller's order alone; no samples give zeros.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // An even count averages the middle two: 1, 2, 4, 10 gives 3.
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return Spread{values.front(), median, values.back()};
}

std::vector<double> AlternatingRatios(int rounds, const std::function<double()>& ours,
                                      const std::function<double()>& reference) {
    // The first run of each side warms caches and the page cache; it is not counted.
    if (ours() < 0 || reference() < 0) throw std::runtime_error("a warm-up run failed");
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        // Which side goes first alternates too.
        double a, b;
        if (round % 2 == 0) {
            a = ours();
            b = reference();
        } else {
            b = reference();
            a = ours();
        }
        // Zero is refused only for b, the divisor. One failed run discards the ratios gathered so
        // far.
        if (a < 0 || b <= 0) throw std::runtime_error("a measured run failed");
        ratios.push_back(a / b);
    }
    return ratios;
}

// The goal is only printed, not compared with the figures.
void PrintRatio(const std::string& name, const std::vector<double>& ratios,
                const std::string& goal) {
    const Spread s = SpreadOf(ratios);
    std::printf("%-62s %6.2f / %6.2f / %6.2f x%s%s\n", name.c_str(), s.min, s.median, s.max,
                goal.empty() ? "" : "   goal: ", goal.c_str());
    // Shows the line before the next long measurement, even when stdout is a pipe.
    std::fflush(stdout);
}

void PrintFigure(const std::string& name, const std::vector<double>& values,
                 const std::string& unit, const std::string& goal) {
    const Spread s = SpreadOf(values);
    std::printf("%-62s %8.3f / %8.3f / %8.3f %s%s%s\n", name.c_str(), s.min, s.median, s.max,
                unit.c_str(), goal.empty() ? "" : "   goal: ", goal.c_str());
    std::fflush(stdout);
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace zel::bench
