// The session's private state, shared by its file, auto-save, lock and recovery code.
#pragma once

#include "model/project_data.h"
#include "services/resolution.h"
#include "services/session.h"

#include <QJsonArray>
#include <QThreadPool>

class QTimer;

namespace qv::services {

// What the project file held when this session last read or wrote it, to tell a write by another program.
struct FileIdentity
{
    // False where no file was: one that appears later is another program's.
    bool exists = false;
    qint64 size = 0;
    // Of the bytes, not the time: a write within the clock's tick keeps the time, and the same bytes written again
    // lose nobody's work.
    QByteArray sha256;
};

// What one auto-save writes; the job owns its copies, so the owner thread may go on meanwhile.
struct AutosaveJob
{
    model::ProjectSnapshot snapshot;
    QJsonArray queue;
    QString folder;
    QString name;
    // Relative footage paths are written against the project's folder; none for an untitled project.
    QString baseFolder;
    int limit = 1;
    quint64 taskId = 0;
};

class Session::Private
{
public:
    // Out of line: the services are incomplete types here.
    explicit Private(Session* owner);
    ~Private();

    void updateModified();
    void setFilePath(const QString& path);
    void applyImportDefaults();
    // Base folder of relative footage paths for a project at path: its folder, or none when untitled.
    static QString baseFolderFor(const QString& projectPath);
    OpResult loadFile(const QString& readPath, const QString& sessionPath, bool dirty);
    // Refuses to write over the project's own file once another program has changed it. The identity of what was
    // written goes to written.
    OpResult writeProject(const QString& target, FileIdentity* written = nullptr);
    // Whether the file at path still holds what fileIdentity recorded; a file deleted meanwhile counts as unchanged.
    bool isFileAsRecorded(const QString& path) const;
    // The running process, other than this session, that holds the lock of the project at path; 0 when none.
    qint64 otherLockHolder(const QString& projectPath) const;
    OpResult saveToTarget(const QString& target);
    static QString displayNameFor(const QString& path);
    static QString saveTarget(const QString& path);
    static QString nextNumberedPath(const QString& path);

    // Auto-save and locks.
    void restartAutosaveTimer();
    // The work as it stands: the project's snapshot and the render queue.
    AutosaveJob currentAutosaveJob() const;
    // Where and under which name the job writes its copy; takes the untitled lock when needed.
    void placeAutosaveJob(AutosaveJob* job);
    void resetAutosaveBaseline();
    void takeUntitledLock();
    // Removes the temporary files that killed saves of this project left beside it and among its auto-save copies,
    // when this process holds the project's lock, so no other process saves it now.
    void removeLeftOverTemporaries() const;
    void releaseUntitledLock();
    void autosaveFinished(const model::ProjectSnapshot& snapshot, const QJsonArray& queue, const QString& target,
                          const QString& error);

    // Recovery.
    static void addRecoveryCandidate(const QString& projectPath, const QString& lockPath, const QString& folder,
                                     QList<RecoveryItem>* items);
    // The folder of untitled work an item names: the auto-save root or a process's folder in it; empty otherwise.
    static QString untitledWorkFolder(const RecoveryItem& item);
    // Removes the untitled lock, copies and, for a process's folder, the folder itself, unless a running process
    // holds the lock or the user discarded the work, which keeps its copies.
    static void retireUntitledWork(const QString& folder);
    // The folders of processes that ended, except those that still hold work to recover.
    static void removeEndedUntitledWork();
    void adoptRecoveredCopy(const RecoveryItem& item);

    // Holds the modified state's reports back while it lives.
    class Quiet
    {
    public:
        explicit Quiet(Private* d) : m_d(d) { ++m_d->quietModified; }
        ~Quiet() { --m_d->quietModified; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        Private* m_d;
    };

    Session* q;
    // Created in this order and deleted in the reverse one.
    std::unique_ptr<model::Project> project;
    std::unique_ptr<model::Selection> selection;
    std::unique_ptr<TaskManager> tasks;
    std::unique_ptr<FootageManager> footage;
    std::unique_ptr<PreviewEngine> preview;
    std::unique_ptr<RenderQueue> queue;

    QString filePath;
    QString lockPath;
    // Of filePath, as last read or written; unset for an untitled project.
    FileIdentity fileIdentity;
    QStringList loadWarnings;
    // Also among loadWarnings: the project's lock belonged to a running process at the last open.
    QString lockWarning;
    bool closed = false;
    // Recovered work counts as modified until it is saved.
    bool dirty = false;
    bool lastModified = false;
    // Above 0 while an operation replaces or saves the project: its own steps would flip the state back and forth,
    // so the operation reports it once at its end.
    int quietModified = 0;

    // A child of the session, so the owner thread's event loop drives it.
    QTimer* autosaveTimer = nullptr;
    // One thread, so at most one copy is written at a time.
    QThreadPool autosaveWriter;
    model::ProjectSnapshot autosavedSnapshot;
    QJsonArray autosavedQueue;
    bool autosaveRunning = false;
    // The untitled lock this session holds; empty when none.
    QString untitledLock;
};

// "<name> auto-save <number>.qvfray".
QString autosaveCopyName(const QString& displayName, int number);
// The project file's bytes with the render queue's items under "renderQueue" when there are any.
QByteArray withRenderQueue(const QByteArray& projectBytes, const QJsonArray& queue);
// The identity of a file whose bytes were just read or written.
FileIdentity fileIdentityOf(const QByteArray& bytes);
// Reads the file; one that is not there, or is no regular file, has exists false.
FileIdentity readFileIdentity(const QString& path);
// Creates the folder, then replaces the target only with a complete file; the error has no path in front.
bool writeFileAtomically(const QString& target, const QByteArray& bytes, QString* error);
// A thumbnail's scale as the coarsest preview resolution that still covers it.
Resolution thumbnailResolution(double scale);

} // namespace qv::services
