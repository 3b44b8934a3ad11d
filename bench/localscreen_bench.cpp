// The local screen interpreter's throughput on a megabyte of typical ANSI art (colour changes,
// CP437 blocks, shades and box characters, cursor positioning, CR LF, some clear screens), and
// in the same run that of libvterm with a full screen behind it on the same bytes, when it is
// installed. Prints both figures and their ratio after the benchmark table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "doorlayer/localscreen.h"
#include "platform/textscreen.h"

#ifdef ZEL_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr std::size_t kArtBytes = 1 << 20;

// A fixed linear congruential generator: the same art in every run and on every machine.
class Dice {
public:
    std::uint32_t Below(std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }

private:
    std::uint32_t state = 20261220;
};

// Screens of 24 lines of 79 columns: runs of one character (blocks, shades, box lines or
// blanks), a colour change before many runs, now and then a position or a move right.
std::string AnsiArt(std::size_t size) {
    static const char* const kColours[] = {
        "\x1b[0m",        "\x1b[1;33;44m", "\x1b[0;31m", "\x1b[1;37;40m", "\x1b[32m",
        "\x1b[0;1;36;41m", "\x1b[35m",     "\x1b[1;34m", "\x1b[0;30;47m", "\x1b[5;33m",
    };
    Dice dice;
    std::string art;
    art.reserve(size + 4096);
    while (art.size() < size) {
        if (dice.Below(4) == 0) art += "\x1b[2J";
        for (int line = 1; line <= 24 && art.size() < size; ++line) {
            if (dice.Below(6) == 0) {
                art += "\x1b[" + std::to_string(line) + ";" + std::to_string(1 + dice.Below(8)) +
                       "H";
            }
            int column = 0;
            while (column < 79) {
                if (dice.Below(3) == 0) art += kColours[dice.Below(std::size(kColours))];
                if (dice.Below(12) == 0) {
                    const int skip = 1 + static_cast<int>(dice.Below(4));
                    art += "\x1b[" + std::to_string(skip) + "C";
                    column += skip;
                    continue;
                }
                const char ch = dice.Below(4) == 0
                                    ? ' '
                                    : static_cast<char>(176 + dice.Below(223 - 176 + 1));
                const int run = std::min(79 - column, 1 + static_cast<int>(dice.Below(12)));
                art.append(static_cast<std::size_t>(run), ch);
                column += run;
            }
            art += "\r\n";
        }
    }
    art.resize(size);
    return art;
}

// Both figures are medians of several runs, which a busy machine disturbs less than one run.
void Repeated(benchmark::internal::Benchmark* bench) {
    bench->Repetitions(7)->ReportAggregatesOnly(true);
}

const std::string& Art() {
    static const std::string art = AnsiArt(kArtBytes);
    return art;
}

void LocalScreenShowLocal(benchmark::State& state) {
    const std::string& art = Art();
    zel::TextScreen screen;
    zel::LocalScreen local(screen);
    for (auto _ : state) {
        local.ShowLocal(art);
        benchmark::DoNotOptimize(screen.Cells().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
}
BENCHMARK(LocalScreenShowLocal)->Unit(benchmark::kMillisecond)->Apply(Repeated);

#ifdef ZEL_HAVE_VTERM
void VtermInputWrite(benchmark::State& state) {
    const std::string& art = Art();
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    VTermScreen* vtScreen = vterm_obtain_screen(vt);
    vterm_screen_reset(vtScreen, 1);
    for (auto _ : state) {
        vterm_input_write(vt, art.data(), art.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
    vterm_free(vt);
}
BENCHMARK(VtermInputWrite)->Unit(benchmark::kMillisecond)->Apply(Repeated);
#endif

// The console table, then the median of each benchmark in megabytes a second and the ratio.
class ThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto found = run.counters.find("bytes_per_second");
            if (run.error_occurred || found == run.counters.end()) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            bytesPerSecond[run.run_name.function_name] = found->second.value;
        }
    }

    void PrintSummary() const {
        for (const auto& [name, rate] : bytesPerSecond) {
            std::printf("%-40s %10.1f MB/s\n", name.c_str(), rate / 1e6);
        }
        const double ours = Rate("LocalScreenShowLocal");
        const double theirs = Rate("VtermInputWrite");
        if (ours > 0 && theirs > 0) {
            std::printf("local screen / libvterm throughput: %.1fx (goal: at least 5x)\n",
                        ours / theirs);
        }
    }

private:
    double Rate(const std::string& name) const {
        const auto found = bytesPerSecond.find(name);
        return found == bytesPerSecond.end() ? 0 : found->second;
    }

    std::map<std::string, double> bytesPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ThroughputReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
