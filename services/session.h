// One open project and every service that works on it: files, modified state, auto-save, locks and recovery.
#pragma once

#include "services/op_result.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace qv::model {
class Project;
class Selection;
} // namespace qv::model

namespace qv::services {

class FootageManager;
class PreviewEngine;
class RenderQueue;
class TaskManager;

struct AutosaveCopy
{
    int number = 0;
    // Absolute.
    QString path;
};

// Work left behind by a process that no longer runs.
struct RecoveryItem
{
    // Empty for the untitled project.
    QString projectPath;
    QString autosavePath;
    QDateTime autosaveTime;
    QString displayName;
    // The stale lock the work was found under: recovering or discarding it acts on that lock's work only.
    QString lockPath;
};

// Lives on one thread; every operation is called there.
class Session : public QObject
{
    Q_OBJECT

public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    model::Project* project() const;
    model::Selection* selection() const;
    TaskManager* taskManager() const;
    FootageManager* footageManager() const;
    PreviewEngine* previewEngine() const;
    RenderQueue* renderQueue() const;

    QString filePath() const;
    QString displayName() const;
    QString projectFolder() const;
    bool isModified() const;
    bool isClosed() const;
    QStringList loadWarnings() const;
    // Set by an open that found the project's lock held by another running process (also one of loadWarnings);
    // empty otherwise. Opening goes ahead; a later save refuses to write over that process's changes.
    QString lockWarning() const;

    static QString projectFileExtension();
    static QString projectFileFilter();
    static QStringList recentProjects();
    static void clearRecentProjects();

    OpResult newProject();
    OpResult open(const QString& path);
    OpResult save();
    OpResult saveAs(const QString& path);
    OpResult saveCopy(const QString& path);
    OpResult incrementAndSave();
    // Shuts the session down; only the first call acts.
    void close();
    // Shuts the session down as a quit with no one to ask does (a logout): a running render is stopped as the
    // queue's stop does, then unsaved work is written as an auto-save copy that the next start offers, and the
    // locks go. Fails with the copy's write error; the session is closed either way.
    OpResult closeKeepingUnsavedWork();
    void applySettings();

    OpResult autosaveNow();
    OpResult recover(const RecoveryItem& item);

    static QList<RecoveryItem> findRecoverableWork();
    // The one project's work at most: under a stale lock, or put off by postponeRecovery while no process holds the
    // project; always with a copy newer than the project file.
    static QList<RecoveryItem> findRecoverableWork(const QString& projectPath);
    // The user opened the project without taking the offered copy back: it is offered again, when the project is
    // next opened or at a start, as long as the copy is there and newer than the file.
    static void postponeRecovery(const RecoveryItem& item);
    // Lets go of found work the user does not want back: its stale lock, so it is not offered again. The copies stay
    // in their auto-save folders.
    static void discardRecovery(const RecoveryItem& item);
    // A named project's stale lock; untitled work is discarded through discardRecovery, which knows whose it was.
    static void removeStaleLock(const QString& projectPath);
    // For an untitled project, this process's own folder under the auto-save root.
    static QString autosaveFolder(const QString& projectPath);
    static QString autosaveRootFolder();
    // This process's lock of its untitled work, in its own folder.
    static QString untitledLockPath();
    static QList<AutosaveCopy> listAutosaveCopies(const QString& folder, const QString& displayName);
    static bool writeLockFile(const QString& lockPath);
    static bool releaseLock(const QString& lockPath, bool removeFile);
    static bool isLockStale(const QString& lockPath);

signals:
    void projectOpened();
    void filePathChanged(const QString& path);
    void modifiedChanged(bool modified);
    void saved(const QString& path);
    void autosaved(const QString& path);
    void autosaveFailed(const QString& message);
    void recentProjectsChanged();

private:
    class Private;
    friend class Private;
    std::unique_ptr<Private> d;
};

} // namespace qv::services
