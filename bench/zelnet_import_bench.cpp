// zelnet import of an area of many messages (100,000 by default) into an empty data file,
// against the same lines appended by a shell loop, each under `flock` on the data file as a
// sysop's script would do it. Both sides are whole processes timed from start to end; each
// round starts both from an empty data file (and zelnet from no record), the two alternating.
// Prints min / median / max of the seconds of each side and of their ratio.
// Usage: zelnet_import_bench [--rounds N] [--messages N]   (3 rounds, 100,000 messages)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/sidebyside.h"
#include "bench/support/spawn.h"
#include "zelnet/storedmessage.h"

namespace {

namespace fs = std::filesystem;
using zel::bench::Now;

std::string HeadlineOf(int i) { return "Headline number " + std::to_string(i) + " from another board"; }

void WriteMessages(const fs::path& dir, int count) {
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
        zel::net::StoredMessage m;
        m.from = "Zelgarth";
        m.to = "All";
        m.subject = "Zelgarth headline";
        m.attr = zel::net::kAttrSent;
        char id[32];
        std::snprintf(id, sizeof id, "21:1/100 %08x", i + 1);
        m.body = "\x01MSGID: " + std::string(id) + "\r\x01" "CHRS: CP437 2\r" + HeadlineOf(i) +
                 "\r---\r * Origin: Board A (21:1/100)\rSEEN-BY: 1/100 101\r\x01PATH: 1/100 101\r";
        std::ofstream(dir / (std::to_string(i + 2) + ".msg"), std::ios::binary) << zel::net::EncodeMessage(m);
    }
}

double RunProcess(const std::vector<std::string>& argv, const std::string& cwd) {
    zel::bench::Launch launch;
    launch.argv = argv;
    launch.env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    launch.cwd = cwd;
    const double start = Now();
    zel::bench::Process process(launch);
    const int status = process.Wait();
    const double seconds = Now() - start;
    return status == 0 ? seconds : -1;
}

std::size_t LinesIn(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3, messages = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
        if (option == "--messages") messages = std::atoi(argv[i + 1]);
    }
    const fs::path root = fs::temp_directory_path() / ("zelnet_import_bench." + std::to_string(::getpid()));
    const fs::path door = root / "door", shell = root / "shell";
    fs::create_directories(door);
    fs::create_directories(shell);
    WriteMessages(root / "msg", messages);
    std::ofstream(door / "zelnet.cfg") << "address 21:1/101\nmessages " << (root / "msg").string() << "\n";
    {
        std::ofstream lines(shell / "lines.txt", std::ios::binary);
        for (int i = 0; i < messages; ++i) lines << HeadlineOf(i) << "\n";
    }
    std::ofstream(shell / "append.sh")
        << "while IFS= read -r line; do\n"
           "  flock ZELGART.DAT sh -c 'printf \"%s\\r\\n\" \"$1\" >> ZELGART.DAT' append \"$line\"\n"
           "done < lines.txt\n";

    std::vector<double> oursSeconds, shellSeconds;
    bool checked = true;
    const auto ours = [&] {
        fs::remove(door / "zelnet.sta");
        std::ofstream(door / "ZELGART.DAT", std::ios::trunc);
        const double seconds = RunProcess({ZEL_ZELNET_BINARY, "-d", door.string(), "import"}, door.string());
        checked = checked && LinesIn(door / "ZELGART.DAT") == static_cast<std::size_t>(messages);
        oursSeconds.push_back(seconds);
        return seconds;
    };
    const auto reference = [&] {
        std::ofstream(shell / "ZELGART.DAT", std::ios::trunc);
        const double seconds = RunProcess({"/bin/sh", "append.sh"}, shell.string());
        checked = checked && LinesIn(shell / "ZELGART.DAT") == static_cast<std::size_t>(messages);
        shellSeconds.push_back(seconds);
        return seconds;
    };
    const std::vector<double> ratios = zel::bench::AlternatingRatios(rounds, ours, reference);
    std::printf("import of %d messages, %d rounds%s\n", messages, rounds, checked ? "" : " (LINE COUNTS WRONG)");
    // The first run of each side is unmeasured.
    if (oursSeconds.size() > 1) oursSeconds.erase(oursSeconds.begin());
    if (shellSeconds.size() > 1) shellSeconds.erase(shellSeconds.begin());
    zel::bench::PrintFigure("zelnet import", oursSeconds, "s");
    zel::bench::PrintFigure("shell loop under flock", shellSeconds, "s");
    zel::bench::PrintRatio("zelnet / shell loop", ratios);
    fs::remove_all(root);
    return checked && !ratios.empty() ? 0 : 1;
}
