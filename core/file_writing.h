#pragma once

// Writing the user's files so that a write the disk refused is never taken for a finished one: every write, the
// sync and the close are checked, and the failure carries the system's own reason ("No space left on device").

#include <QtContainerFwd>
#include <QtGlobal>

class QByteArray;
class QString;

namespace qv::core {

// The system's text for an errno value; safe on any thread.
QString systemErrorText(int errorNumber);

// Writes all of size bytes at the descriptor's position, resuming after interrupts and short writes.
bool writeAll(int fd, const char* data, qint64 size, QString* error);
// The same for callers that speak errno: 0, or the errno of the write that failed.
int writeAllOrErrno(int fd, const char* data, qint64 size);

// Creates path exclusively (no symlink followed), writes bytes and closes it, without a sync: a writer of many
// files syncs them together with syncFiles before it relies on them. On failure the file is gone.
bool writeNewFile(const QString& path, const QByteArray& bytes, QString* error);

// Syncs the files, several at a time: their waits overlap, and the file system can join their commits. On the
// first failure in the list's order, false with that file's index and the system's reason.
bool syncFiles(const QStringList& paths, qsizetype* failedIndex, QString* error);

// Replaces target with bytes in one rename(2) from a new file beside it: the target is either the old file or the
// complete new one. A symlink is written through to the file it names; a folder, device or pipe is refused.
bool writeFileAtomically(const QString& target, const QByteArray& bytes, QString* error);

// Removes what writeFileAtomically leaves beside target when its writer is killed: regular files named exactly
// ".<file name>.<base 36 digits>.tmp" that no writer has open. Symlinks, folders and other names stay. The number
// of files removed.
int removeLeftOverTemporaries(const QString& target);

} // namespace qv::core
