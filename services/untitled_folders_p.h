// The folders of untitled work under the auto-save root: every process writes its untitled copies and its
// "unsaved.lock" only into a folder it made itself, so two running processes never prune or recover each other's work.
#pragma once

#include <QString>
#include <QStringList>

namespace qv::services {

// The lock of the untitled work whose copies lie in folder.
QString untitledLockIn(const QString& folder);

// This process's folder under root, "unsaved-<pid>" or, when that name is taken, "unsaved-<pid>-<n>". The name is
// settled once the folder is made and then stays while the process runs.
QString untitledInstanceFolder(const QString& root);

// Makes this process's folder (owner only) unless it did so already. A folder another process left behind under the
// chosen name is never adopted: the next free name is taken instead. created tells whether it was made just now.
bool createUntitledInstanceFolder(const QString& root, bool* created = nullptr);

// The folders under root named as some process's untitled folder, without this process's own; absolute, by name.
// Symlinks are left out: a folder of this kind is always made in place.
QStringList otherUntitledInstanceFolders(const QString& root);

// The id of the process that made the folder, from its name; 0 when the name is of no such folder.
qint64 untitledFolderMaker(const QString& folder);

} // namespace qv::services
