// DOS file services on Linux: names resolved case-insensitively component by component, the
// sharing modes as open-file-description locks that never block, errno mapped to the numeric
// codes of the door's error trap, appends as one write on O_APPEND.
#pragma once

#include <string>

#include "platform/platform.h"

namespace zel {

class LinuxFileSystem final : public FileSystem {
public:
    // Relative names are taken from `baseDirectory` (the current directory by default).
    explicit LinuxFileSystem(std::string baseDirectory = ".");

    std::string ReadAll(std::string_view name, Sharing sharing) override;
    std::unique_ptr<FileReader> OpenRead(std::string_view name, Sharing sharing) override;
    void AppendLine(std::string_view name, std::string_view line) override;
    void Replace(std::string_view name, std::string_view bytes) override;
    bool FindFirst(std::string_view pattern) override;

    // The existing path that `path` names when each component is matched ignoring case (the
    // exact spelling first); components that match nothing keep their spelling.
    std::string Resolve(std::string_view path) const;

private:
    std::string base;
};

}  // namespace zel
