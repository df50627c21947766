#include "services/lock_registry.h"

#include "services/footage_key.h"

#include <QHash>
#include <QString>

#include <cerrno>
#include <limits>
#include <mutex>
#include <signal.h>
#include <sys/types.h>

namespace qv::services {

namespace {

struct Registry
{
    std::mutex mutex;
    // Holds per path; a path without holds is not listed.
    QHash<QString, int> holds;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void holdLockPath(const QString& lockPath)
{
    const QString key = footageKey(lockPath);
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    ++r.holds[key];
}

bool dropLockPath(const QString& lockPath, bool* stillHeld)
{
    const QString key = footageKey(lockPath);
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = r.holds.find(key);
    const bool held = it != r.holds.end();
    if (held && --it.value() == 0)
        r.holds.erase(it);
    if (stillHeld)
        *stillHeld = r.holds.contains(key);
    return held;
}

bool isLockPathHeld(const QString& lockPath)
{
    const QString key = footageKey(lockPath);
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.holds.contains(key);
}

bool processIsRunning(qint64 pid)
{
    // A value that does not fit pid_t would wrap to another process, or to a group with a negative id.
    if (pid < 1 || pid > qint64(std::numeric_limits<pid_t>::max()))
        return false;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    // EPERM: it runs under another user.
    return errno == EPERM;
}

} // namespace qv::services
