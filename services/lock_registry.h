// The lock files this process holds, and whether the process a lock names still runs.
#pragma once

#include <QtGlobal>

class QString;

namespace qv::services {

// The registry is process-wide and guarded by one mutex; paths compare exactly after cleaning. A path is held once per
// hold: several sessions of the process may share one lock.
void holdLockPath(const QString& lockPath);
// Lets one hold go; whether the path was held. stillHeld tells whether other holds remain.
bool dropLockPath(const QString& lockPath, bool* stillHeld = nullptr);
bool isLockPathHeld(const QString& lockPath);

// Whether a process with this id runs now; ids outside the system's range never do.
bool processIsRunning(qint64 pid);

} // namespace qv::services
