// The tosser's lock: the ".busy" file beside its configuration while it runs. A tosser that
// was killed leaves it, and every later tosser then waits forever; it may only be removed when
// no tosser runs on that configuration (found from /proc).
#pragma once

#include <string>

namespace zel::net {

enum class TosserLock { Free, Running, Stale };

// The lock's state for the tosser configuration `config`.
TosserLock TosserLockState(const std::string& config);
// True when a process of the tosser runs on `config` (or on a configuration it does not name).
bool TosserRunning(const std::string& config);
// Removes a stale lock; false when a tosser runs or the lock could not be removed.
bool ClearStaleTosserLock(const std::string& config);

}  // namespace zel::net
