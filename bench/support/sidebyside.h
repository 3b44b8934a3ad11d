// Measuring two sides against each other: each side run several times, the two alternating so
// that a machine that grows busier or quieter meanwhile weighs on both alike, and the ratio of
// each pair reported as its minimum, median and maximum. Used by every benchmark of bench/.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zel::bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values);

// Runs `ours` and `reference` alternately `rounds` times (after one unmeasured run of each)
// and returns the ratios ours / reference of each round. A side returns what it measured
// (seconds, bytes, ...); a negative figure is a failed run, which ends the measurement.
std::vector<double> AlternatingRatios(int rounds, const std::function<double()>& ours,
                                      const std::function<double()>& reference);

// One line: the name, the ratio's min / median / max, and the goal when there is one.
void PrintRatio(const std::string& name, const std::vector<double>& ratios,
                const std::string& goal = "");
// One line of a figure that has no other side: its min / median / max and its unit.
void PrintFigure(const std::string& name, const std::vector<double>& values,
                 const std::string& unit, const std::string& goal = "");

// Seconds on a clock that only moves forward.
double Now();

}  // namespace zel::bench
