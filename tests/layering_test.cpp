// The tree's structure as the developer's guide gives it: the door layer's units in their
// order (each includes only units below it, and every unit has its place), and no include cycle
// between units (a .cpp with its .h) anywhere in the sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zel {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = ZEL_SOURCE_DIR;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The door layer's units from the guide's block, bottom up: each line that starts in the first
// column names one layer (a list of units on the first lines names one together).
std::map<std::string, int> DoorLayerRanks() {
    const std::string guide = ReadFile(kSource / "docs/developing.md");
    const std::size_t intro = guide.find("Inside the door layer, from the bottom up");
    const std::size_t open = guide.find("```\n", intro);
    const std::size_t close = guide.find("```", open + 4);
    std::istringstream block(guide.substr(open + 4, close - open - 4));
    std::map<std::string, int> ranks;
    int rank = 0;
    bool inList = false;
    for (std::string line; std::getline(block, line);) {
        if (line.empty() || line[0] == ' ') {
            inList = false;
            continue;
        }
        if (!inList) ++rank;
        inList = line.back() == ',';  // the list of plain parts goes on on the next line
        const std::string first = line.substr(0, line.find(' '));
        const std::string names = first.back() == ',' ? line : first;  // a list, or one name
        std::istringstream words(names);
        for (std::string word; std::getline(words, word, ',');) {
            word.erase(0, word.find_first_not_of(' '));
            word.erase(word.find_last_not_of(' ') + 1);
            if (!word.empty()) ranks[word] = rank;
        }
    }
    return ranks;
}

// Every unit of the tree's source folders with the units it includes.
std::map<std::string, std::set<std::string>> IncludeGraph() {
    std::map<std::string, std::set<std::string>> graph;
    for (const char* folder : {"door", "doorlayer", "line", "monitoring", "platform", "installer",
                               "monitor", "runtime", "shared", "zelnet"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kSource / folder)) {
            const fs::path path = entry.path();
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            const std::string unit = fs::relative(path, kSource).replace_extension().string();
            std::set<std::string>& includes = graph[unit];
            std::istringstream text(ReadFile(path));
            const std::string quoted = "#include \"";
            for (std::string line; std::getline(text, line);) {
                if (line.rfind(quoted, 0) != 0) continue;
                const std::size_t end = line.find(".h\"", quoted.size());
                if (end == std::string::npos) continue;
                const std::string included = line.substr(quoted.size(), end - quoted.size());
                if (included != unit) includes.insert(included);
            }
        }
    }
    return graph;
}

TEST(Layering, DoorLayerUnitsIncludeOnlyThoseBelowThem) {
    const std::map<std::string, int> ranks = DoorLayerRanks();
    ASSERT_GT(ranks.size(), 20u) << "the guide's block of the door layer's units was not found";
    for (const auto& [unit, includes] : IncludeGraph()) {
        if (unit.rfind("doorlayer/", 0) != 0) continue;
        const std::string name = unit.substr(10);
        const auto own = ranks.find(name);
        ASSERT_NE(own, ranks.end()) << name << " has no place in the guide's layers";
        for (const std::string& included : includes) {
            if (included.rfind("doorlayer/", 0) != 0) continue;
            const auto other = ranks.find(included.substr(10));
            ASSERT_NE(other, ranks.end()) << included << " has no place in the guide's layers";
            const bool bothPlain = own->second == 1 && other->second == 1;
            EXPECT_TRUE(other->second < own->second || bothPlain)
                << name << " includes " << included << ", which is not below it";
        }
    }
}

TEST(Layering, NoUnitOfTheTreeReachesItselfThroughItsIncludes) {
    const auto graph = IncludeGraph();
    std::map<std::string, int> state;  // 1 on the current path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        state[unit] = 1;
        path.push_back(unit);
        const auto found = graph.find(unit);
        if (found != graph.end()) {
            for (const std::string& next : found->second) {
                if (state[next] == 1) {
                    std::string cycle;
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at) {
                        cycle += *at + " -> ";
                    }
                    ADD_FAILURE() << "include cycle: " << cycle << next;
                } else if (state[next] == 0) {
                    visit(next);
                }
            }
        }
        path.pop_back();
        state[unit] = 2;
    };
    for (const auto& entry : graph) {
        if (state[entry.first] == 0) visit(entry.first);
    }
}

}  // namespace
}  // namespace zel
