// File names the DOS way on a case-sensitive system: each path component matched ignoring
// (ASCII) case in its directory, and the find-first wildcards * and ?. Pure name logic plus the
// directory reads it needs; used by files*.cpp of this folder.
#pragma once

#include <string>
#include <string_view>

namespace zel::files {

// True when `a` and `b` are equal once the letters a-z and A-Z are folded together.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// True when `name` matches the find-first `pattern`, ignoring case: "?" stands for one
// character, "*" for any run of characters, and a final ".*" also matches a name without
// an extension (so "ZEL1.*" finds "zel1").
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// The path that `path` names when each component is looked up ignoring case in its directory:
// the exact spelling when it exists, else the first matching entry in byte order, else the
// program's spelling (and every later component keeps its spelling too). A relative `path` is
// taken from `base` ("." or empty for the current directory) and comes back prefixed by it.
std::string ResolveIgnoringCase(const std::string& base, std::string_view path);

}  // namespace zel::files
