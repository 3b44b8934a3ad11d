// The tosser's lock and processes, from the file system and /proc.
#include "zelnet/tosser.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

namespace zel::net {

namespace {

std::string LockPath(const std::string& config) { return config + ".busy"; }

std::string ReadSmall(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    in.read(buffer, sizeof buffer);
    text.assign(buffer, static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

bool TosserRunning(const std::string& config) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return true;  // cannot tell: assume it runs
    bool running = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string comm = ReadSmall("/proc/" + pid + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != "crashmail") continue;
        // The arguments, NUL-separated: ours when they name our configuration, or name none.
        const std::string cmdline = ReadSmall("/proc/" + pid + "/cmdline");
        if (cmdline.empty()) continue;  // it ended between the two reads
        std::vector<std::string> args;
        std::string arg;
        for (char ch : cmdline) {
            if (ch == '\0') {
                args.push_back(arg);
                arg.clear();
            } else {
                arg.push_back(ch);
            }
        }
        bool namesOne = false, namesOurs = false;
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "SETTINGS" || args[i] == "settings") {
                namesOne = true;
                if (args[i + 1] == config) namesOurs = true;
            }
        }
        if (namesOurs || !namesOne) {
            running = true;
            break;
        }
    }
    ::closedir(proc);
    return running;
}

TosserLock TosserLockState(const std::string& config) {
    if (TosserRunning(config)) return TosserLock::Running;
    struct stat info {};
    if (::lstat(LockPath(config).c_str(), &info) == 0) {
        // Looked at again: a tosser that started meanwhile made the lock its own.
        return TosserRunning(config) ? TosserLock::Running : TosserLock::Stale;
    }
    return TosserLock::Free;
}

bool ClearStaleTosserLock(const std::string& config) {
    if (TosserRunning(config)) return false;
    return ::unlink(LockPath(config).c_str()) == 0 || errno == ENOENT;
}

}  // namespace zel::net
