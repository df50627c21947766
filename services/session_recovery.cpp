#include "services/footage_key.h"
#include "services/lock_registry.h"
#include "services/services_text_p.h"
#include "services/session.h"
#include "services/session_p.h"
#include "services/settings.h"
#include "services/untitled_folders_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qv::services {

namespace {

// Marks a folder of untitled work the user let go of: its copies stay, so nothing may clear the folder away.
QString discardedMarkIn(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("discarded"));
}

bool isPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// True once the mark is there; created exclusively, so nothing planted under its name is written through.
bool markDiscarded(const QString& folder)
{
    const QString mark = discardedMarkIn(folder);
    QFile file(mark);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || isPresent(mark);
}

} // namespace

QList<RecoveryItem> Session::findRecoverableWork()
{
    QList<RecoveryItem> items;
    for (const QString& path : settings::recentProjects())
        Private::addRecoveryCandidate(path, path + QStringLiteral(".lock"), autosaveFolder(path), &items);
    const QString root = autosaveRootFolder();
    // Earlier versions kept the untitled work of every process in the root, under one lock.
    Private::addRecoveryCandidate(QString(), untitledLockIn(root), root, &items);
    for (const QString& folder : otherUntitledInstanceFolders(root))
        Private::addRecoveryCandidate(QString(), untitledLockIn(folder), folder, &items);
    return items;
}

QList<RecoveryItem> Session::findRecoverableWork(const QString& projectPath)
{
    QList<RecoveryItem> items;
    if (projectPath.isEmpty())
        return items;
    const QString absolute = QFileInfo(projectPath).absoluteFilePath();
    if (QFileInfo(absolute).isFile())
        Private::addRecoveryCandidate(absolute, absolute + QStringLiteral(".lock"), autosaveFolder(absolute), &items);
    return items;
}

void Session::postponeRecovery(const RecoveryItem& item)
{
    // Untitled work is never opened past its offer: its stale lock alone keeps it offered.
    if (!item.projectPath.isEmpty() && !item.autosavePath.isEmpty())
        settings::setPostponedRecovery(item.projectPath, item.autosavePath);
}

void Session::Private::addRecoveryCandidate(const QString& projectPath, const QString& lockPath, const QString& folder,
                                            QList<RecoveryItem>* items)
{
    const QString name = displayNameFor(projectPath);
    const QList<AutosaveCopy> copies = listAutosaveCopies(folder, name);
    QString copyPath;
    bool postponed = false;
    if (isLockStale(lockPath)) {
        if (copies.isEmpty())
            return;
        copyPath = copies.last().path;
    } else {
        // A put-off offer stands only while no process, this one included, holds the project.
        copyPath = projectPath.isEmpty() ? QString() : settings::postponedRecovery(projectPath);
        if (copyPath.isEmpty() || isPresent(lockPath))
            return;
        postponed = true;
        if (std::none_of(copies.cbegin(), copies.cend(),
                         [&](const AutosaveCopy& copy) { return copy.path == copyPath; })) {
            settings::setPostponedRecovery(projectPath, QString());
            return;
        }
    }
    const QDateTime copyTime = QFileInfo(copyPath).lastModified();
    if (!projectPath.isEmpty() && copyTime <= QFileInfo(projectPath).lastModified()) {
        // Saved since: the file holds newer work than the copy, and the offer ends.
        if (postponed)
            settings::setPostponedRecovery(projectPath, QString());
        return;
    }
    items->append({projectPath, copyPath, copyTime, name, lockPath});
}

OpResult Session::recover(const RecoveryItem& item)
{
    if (d->closed)
        return OpResult::failed(serviceText("The session is closed."));
    const OpResult result = d->loadFile(item.autosavePath, item.projectPath, true);
    if (!result.ok())
        return result;
    if (item.projectPath.isEmpty()) {
        d->takeUntitledLock();
        d->adoptRecoveredCopy(item);
    } else {
        d->releaseUntitledLock();
        settings::setPostponedRecovery(item.projectPath, QString());
    }
    return result;
}

void Session::discardRecovery(const RecoveryItem& item)
{
    // A named project's copies stay beside it, where its own auto-saves prune them.
    if (!item.projectPath.isEmpty()) {
        settings::setPostponedRecovery(item.projectPath, QString());
        removeStaleLock(item.projectPath);
        return;
    }
    const QString folder = Private::untitledWorkFolder(item);
    if (folder.isEmpty() || !isLockStale(item.lockPath))
        return;
    // Without the mark the next process would clear an ended process's folder away, copies and all; a folder that
    // cannot be marked keeps its lock, and its work is offered again.
    if (untitledFolderMaker(folder) > 0 && !markDiscarded(folder))
        return;
    QFile::remove(item.lockPath);
}

QString Session::Private::untitledWorkFolder(const RecoveryItem& item)
{
    if (!item.projectPath.isEmpty() || item.lockPath.isEmpty())
        return QString();
    const QString folder = footageKey(QFileInfo(item.lockPath).absolutePath());
    if (footageKey(item.lockPath) != untitledLockIn(folder))
        return QString();
    const QString root = footageKey(autosaveRootFolder());
    if (folder == root)
        return folder;
    const bool inRoot = footageKey(QFileInfo(folder).absolutePath()) == root;
    return inRoot && untitledFolderMaker(folder) > 0 ? folder : QString();
}

void Session::Private::retireUntitledWork(const QString& folder)
{
    if (isPresent(discardedMarkIn(folder)))
        return;
    const QString lock = untitledLockIn(folder);
    const QFileInfo lockInfo(lock);
    if (lockInfo.exists() || lockInfo.isSymLink()) {
        if (!isLockStale(lock))
            return;
        // The lock before the copies: cut short, the folder is never offered again with an older copy.
        QFile::remove(lock);
    }
    for (const AutosaveCopy& copy : listAutosaveCopies(folder, displayNameFor(QString())))
        QFile::remove(copy.path);
    // Only an emptied folder of a process goes; the root, and files this system did not write, stay.
    if (untitledFolderMaker(folder) > 0)
        QDir().rmdir(folder);
}

void Session::Private::removeEndedUntitledWork()
{
    const QString name = displayNameFor(QString());
    for (const QString& folder : otherUntitledInstanceFolders(autosaveRootFolder())) {
        const QString lock = untitledLockIn(folder);
        const QFileInfo lockInfo(lock);
        if (lockInfo.exists() || lockInfo.isSymLink()) {
            // A stale lock with copies is work to recover; without any it offers nothing.
            if (isLockStale(lock) && listAutosaveCopies(folder, name).isEmpty())
                retireUntitledWork(folder);
            continue;
        }
        // No lock: its process let the work go, or has not started writing yet. Its maker's id tells which; our own
        // id on a folder that is not ours is an ended process's whose id came round again.
        const qint64 maker = untitledFolderMaker(folder);
        if (maker == QCoreApplication::applicationPid() || !processIsRunning(maker))
            retireUntitledWork(folder);
    }
}

void Session::Private::adoptRecoveredCopy(const RecoveryItem& item)
{
    const QString source = untitledWorkFolder(item);
    if (source.isEmpty() || !isLockStale(item.lockPath))
        return;
    const QString name = displayNameFor(QString());
    const QString copyKey = footageKey(item.autosavePath);
    const QList<AutosaveCopy> left = listAutosaveCopies(source, name);
    if (std::none_of(left.cbegin(), left.cend(), [&](const AutosaveCopy& copy) { return copy.path == copyKey; }))
        return;
    // The copy becomes this process's newest, under its own lock; only then may the ended process's work go.
    autosaveWriter.waitForDone();
    const QString own = autosaveFolder(QString());
    const QList<AutosaveCopy> ours = listAutosaveCopies(own, name);
    const QString target = QDir(own).filePath(autosaveCopyName(name, ours.isEmpty() ? 1 : ours.last().number + 1));
    if (QFile::rename(item.autosavePath, target))
        retireUntitledWork(source);
}

} // namespace qv::services
