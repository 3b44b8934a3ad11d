// Case-insensitive name resolution and the find-first search. A name spelt as it stands on
// disk costs one lstat (one stat for a find-first without wildcards); a directory is read only
// for a component whose exact spelling is missing.
#include "platform/linux/files_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/files.h"

namespace zel::files {

namespace {

char FoldCase(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string Join(const std::string& directory, std::string_view component) {
    if (directory.empty()) return std::string(component);
    if (directory.back() == '/') return directory + std::string(component);
    return directory + "/" + std::string(component);
}

std::string DirectoryToRead(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

// The entry of `directory` that equals `component` ignoring case, the lowest in byte order when
// several do (so that the choice does not depend on the order of the directory).
std::optional<std::string> FindEntryIgnoringCase(const std::string& directory,
                                                 std::string_view component) {
    DirHandle dir(::opendir(DirectoryToRead(directory).c_str()));
    if (!dir) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!EqualsIgnoringCase(name, component)) continue;
        if (!best || name < *best) best = std::string(name);
    }
    return best;
}

bool EntryExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Wildcard match over the two remaining views; `*` backtracks to its last position only, which
// keeps the match linear in practice and never recursive.
bool MatchFrom(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
    if (MatchFrom(pattern, name)) return true;
    // DOS: "NAME.*" also finds "NAME", which has no extension at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

std::string ResolveIgnoringCase(const std::string& base, std::string_view path) {
    if (path.empty()) return std::string();
    std::string resolved;
    if (path.front() == '/') resolved = "/";
    else if (!base.empty() && base != ".") resolved = base;

    // Every component spelt exactly: the walk below would give the same path, one lstat per
    // component and no directory read later. A doubled or final slash is left to the walk,
    // which drops the empty component.
    if (path.find("//") == std::string_view::npos && path.back() != '/') {
        std::string whole = path.front() == '/' ? std::string(path) : Join(resolved, path);
        if (EntryExists(whole)) return whole;
    }

    bool missing = false;  // once a component is missing, nothing below it can exist
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (missing || component == "." || component == "..") {
            resolved = Join(resolved, component);
            continue;
        }
        const std::string exact = Join(resolved, component);
        if (EntryExists(exact)) {
            resolved = exact;
        } else if (auto found = FindEntryIgnoringCase(resolved, component)) {
            resolved = Join(resolved, *found);
        } else {
            missing = true;
            resolved = exact;
        }
    }
    return resolved;
}

}  // namespace zel::files

namespace zel {

std::string LinuxFileSystem::Resolve(std::string_view path) const {
    return files::ResolveIgnoringCase(base, path);
}

bool LinuxFileSystem::FindFirst(std::string_view pattern) {
    if (pattern.empty() || pattern.find('\0') != std::string_view::npos) return false;
    const auto slash = pattern.find_last_of('/');
    const std::string_view last =
        slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    if (last.empty()) return false;
    std::string directory;
    if (slash == std::string_view::npos) directory = base;
    else if (slash == 0) directory = "/";
    else directory = Resolve(pattern.substr(0, slash));
    if (directory.empty()) directory = ".";

    // A name without wildcards that exists in this very spelling is found without reading the
    // directory; another spelling of it, or a directory of that name, still needs the read.
    if (last.find_first_of("*?") == std::string_view::npos && last.front() != '.') {
        struct stat info {};
        const std::string exact = files::Join(directory, last);
        if (::stat(exact.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    }

    files::DirHandle dir(::opendir(directory.c_str()));
    if (!dir) return false;
    const int dirFd = ::dirfd(dir.get());
    auto isOrdinaryFile = [&](const char* name, unsigned char type) {
        if (type == DT_REG) return true;
        if (type != DT_LNK && type != DT_UNKNOWN) return false;
        struct stat info {};
        return ::fstatat(dirFd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
    };
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".."
        if (!files::MatchesWildcard(last, entry->d_name)) continue;
        if (isOrdinaryFile(entry->d_name, entry->d_type)) return true;
    }
    return false;
}

}  // namespace zel
