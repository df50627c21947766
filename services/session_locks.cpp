#include "core/file_writing.h"
#include "services/lock_registry.h"
#include "services/session.h"
#include "services/session_p.h"
#include "services/untitled_folders_p.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv::services {

namespace {

// Also true for a dangling symlink, which exists() does not see.
bool isPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The id on the lock's first line; 0 when it names none. Symlinks and anything but a plain file are no lock this
// system wrote: they are neither followed nor opened (a planted FIFO would block the read).
qint64 lockHolder(const QString& lockPath, bool* readable)
{
    const QFileInfo info(lockPath);
    *readable = false;
    if (info.isSymLink() || !info.isFile())
        return 0;
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    *readable = true;
    bool ok = false;
    const qint64 pid = file.readLine(64).trimmed().toLongLong(&ok, 10);
    return ok ? pid : 0;
}

// No running process but ours could still hold the lock, and ours does not through the registry.
bool isLeftOver(const QString& lockPath)
{
    bool readable = false;
    const qint64 pid = lockHolder(lockPath, &readable);
    if (!readable || pid < 1 || pid == QCoreApplication::applicationPid())
        return true;
    return !processIsRunning(pid);
}

} // namespace

QString Session::autosaveRootFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("Auto-Save"));
}

QString Session::autosaveFolder(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return untitledInstanceFolder(autosaveRootFolder());
    return QDir(QFileInfo(projectPath).absolutePath()).filePath(QStringLiteral("Auto-Save"));
}

QString Session::untitledLockPath()
{
    return untitledLockIn(autosaveFolder(QString()));
}

bool Session::writeLockFile(const QString& lockPath)
{
    if (lockPath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    bool written = false;
    const bool present = isPresent(lockPath);
    // A lock of another running process stays as it is: that process still counts on it.
    if (!present || isLeftOver(lockPath)) {
        if (present)
            QFile::remove(lockPath);
        // Exclusive creation: if anything appeared meanwhile, or a symlink is planted, nothing is written through it.
        QFile file(lockPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray content = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + '\n';
            written = file.write(content) == content.size() && file.flush();
            file.close();
            written = written && file.error() == QFileDevice::NoError;
            // An empty or cut lock names no holder and would outlive us: the file we just created goes at once.
            if (!written)
                file.remove();
        }
    }
    holdLockPath(lockPath);
    return written;
}

bool Session::releaseLock(const QString& lockPath, bool removeFile)
{
    if (lockPath.isEmpty())
        return false;
    bool stillHeld = false;
    const bool held = dropLockPath(lockPath, &stillHeld);
    // Another session of this process may still hold the same lock: the file goes with the last holder.
    if (removeFile && !stillHeld) {
        // Only our own lock goes: another process may have taken it while we did not hold it.
        bool readable = false;
        if (lockHolder(lockPath, &readable) == QCoreApplication::applicationPid())
            QFile::remove(lockPath);
    }
    return held;
}

bool Session::isLockStale(const QString& lockPath)
{
    if (lockPath.isEmpty() || !isPresent(lockPath) || isLockPathHeld(lockPath))
        return false;
    return isLeftOver(lockPath);
}

void Session::removeStaleLock(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return;
    const QString lockPath = projectPath + QStringLiteral(".lock");
    if (isLockStale(lockPath))
        QFile::remove(lockPath);
}

qint64 Session::Private::otherLockHolder(const QString& projectPath) const
{
    const QString path = projectPath + QStringLiteral(".lock");
    // This session's own lock, as when the project is opened again.
    if (path == lockPath)
        return 0;
    bool readable = false;
    const qint64 pid = lockHolder(path, &readable);
    if (!readable || pid < 1)
        return 0;
    // Our own id counts only while another session of this process holds the lock; otherwise it is left over.
    if (pid == QCoreApplication::applicationPid())
        return isLockPathHeld(path) ? pid : 0;
    return processIsRunning(pid) ? pid : 0;
}

void Session::Private::removeLeftOverTemporaries() const
{
    bool readable = false;
    if (filePath.isEmpty() || lockHolder(lockPath, &readable) != QCoreApplication::applicationPid())
        return;
    // Saves through a symlink write beside the file it names, which another process may hold under its own name.
    if (QFileInfo(filePath).isSymLink())
        return;
    core::removeLeftOverTemporaries(filePath);
    // A killed auto-save was writing the copy after the newest one.
    const QString folder = autosaveFolder(filePath);
    const QString name = displayNameFor(filePath);
    const QList<AutosaveCopy> copies = listAutosaveCopies(folder, name);
    QList<int> numbers;
    for (const AutosaveCopy& copy : copies)
        numbers.append(copy.number);
    numbers.append(copies.isEmpty() ? 1 : copies.last().number + 1);
    for (const int number : std::as_const(numbers))
        core::removeLeftOverTemporaries(QDir(folder).filePath(autosaveCopyName(name, number)));
}

void Session::Private::takeUntitledLock()
{
    // Every auto-save comes here; the session holds the lock once, as it lets go of it once.
    if (!untitledLock.isEmpty())
        return;
    // The folder first: its name is settled only once this process has made it.
    bool created = false;
    createUntitledInstanceFolder(autosaveRootFolder(), &created);
    if (created)
        removeEndedUntitledWork();
    untitledLock = untitledLockPath();
    writeLockFile(untitledLock);
}

void Session::Private::releaseUntitledLock()
{
    if (untitledLock.isEmpty())
        return;
    releaseLock(untitledLock, true);
    untitledLock.clear();
}

} // namespace qv::services
