// The headline game's costs inside one process: drawing one headline screen from a data file of
// 2,000 and of 100,000 lines (one pass over the file, as every screen makes); and appends a
// second through the file service with eight nodes contending. The screen as a whole process
// against `wc -l` is whole_process_bench's.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "door/headlines.h"
#include "doorlayer/doorinit.h"
#include "tests/support/fakes.h"

namespace zel::test {
namespace {

std::string Board(int lines) {
    std::string bytes;
    for (int i = 1; i <= lines; ++i) {
        bytes += "Headline number " + std::to_string(i) + " of the board, as a caller wrote it\r\n";
    }
    return bytes;
}

void DrawScreen(benchmark::State& state) {
    TestPlatform test;
    test.scratch.Write("ZELGART.DAT", Board(static_cast<int>(state.range(0))));
    Door door(test.platform);
    DoorInit(door, BuildDoorText(DoorColor::ForGraphics("1"), CallerInfo{"A", "B", "1", "1", "999"}),
             StartUpDoorConfig(), 0, 0, 0);
    const DoorColor color = DoorColor::ForGraphics("1");
    for (auto _ : state) {
        HeadlineBoard board;  // a fresh visit each time: five new headlines to draw
        test.keyboard.Type("Y");
        benchmark::DoNotOptimize(ShowHeadlines(door, color, board));
        test.links.link->TakeSent();
    }
}
BENCHMARK(DrawScreen)->Arg(2000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Eight processes append through the door's file service; a refused append (code 70) is
// tried again at once, as the error trap does after the caller's C. Reports appends a second.
void EightNodesAppending(benchmark::State& state) {
    constexpr int kNodes = 8;
    const int perNode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ScratchDir dir;
        dir.Write("ZELGART.DAT", "");
        const auto start = std::chrono::steady_clock::now();
        for (int node = 0; node < kNodes; ++node) {
            if (fork() == 0) {
                LinuxFileSystem files(dir.path().string());
                for (int i = 0; i < perNode;) {
                    try {
                        files.AppendLine("ZELGART.DAT", "Node " + std::to_string(node) + " headline " +
                                                            std::to_string(i));
                        ++i;
                    } catch (const FileError&) {
                    }
                }
                _exit(0);
            }
        }
        for (int node = 0; node < kNodes; ++node) wait(nullptr);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["appends_per_second"] = kNodes * perNode / seconds;
    }
}
BENCHMARK(EightNodesAppending)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zel::test

BENCHMARK_MAIN();
