/*
 * Imports dropped files and folders into the project in three stages: collection walks the paths
 * and, when options.sequences is set, folds numbered stills into sequences; probing reads every
 * candidate on the thread pool; the commit adds the probed footage to the project as one batch.
 * importFiles runs collection and probing on a thread of its own and queues the commit back onto
 * the manager, reporting progress and the outcome through the task manager. importFilesBlocking
 * runs the same steps on the caller's thread. Duplicates are found by footageKey, both among the
 * candidates and against items already in the project, and are reported rather than imported
 * again.
 */
#include "services/footage_import.h"

#include "core/handed_over_work.h"
#include "media/image_sequence.h"
#include "media/media_kind.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_key.h"
#include "services/footage_manager.h"
#include "services/footage_manager_p.h"
#include "services/footage_probe.h"
#include "services/services_text_p.h"
#include "services/task_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace qv::services {

namespace {

using Flag = std::shared_ptr<std::atomic<bool>>;

// A null flag counts as not set, which lets the blocking import pass nullptr for both stop and
// task cancel.
bool isSet(const Flag& flag)
{
    return flag && flag->load();
}

// One file or image sequence to import.
struct Candidate
{
    // Cleaned absolute path; a sequence's first frame file.
    QString path;
    bool isSequence = false;
    media::SequenceInfo sequence;
    // The dropped folder it was found under; empty for a file given directly.
    QString folder;
    bool explicitFile = false;

    // Written by the probe.
    model::ItemFootage footage;
    QString name;
    bool ok = false;
    QString error;
};

using Candidates = std::vector<Candidate>;

// Holds options by reference, so the options must outlive the collector. Files are deduplicated by
// footageKey, and sequences by folder, prefix and suffix; candidates keep the order of the add
// calls.
struct CandidateCollector
{
    const ImportOptions& options;
    Candidates candidates;
    QSet<QString> seenFiles;
    QSet<QString> seenSequences;

    // Example: for a folder of shot_001.png to shot_100.png, the first frame added detects the
    // sequence, marks all 100 frame keys as seen and adds one candidate. Each later frame then
    // returns at the seenFiles check.
    void add(const QString& path, const QString& folder, bool explicitFile)
    {
        const QString key = footageKey(path);
        if (seenFiles.contains(key))
            return;
        if (options.sequences && media::mediaKindForPath(path) == media::ImageMedia) {
            media::SequenceInfo sequence = media::detectImageSequence(path);
            // A lone numbered still detects fewer than two frames and falls through, so it is
            // imported as an ordinary file.
            if (sequence.frames.size() >= 2) {
                // The other frames of a dropped folder must not come back one by one.
                for (const QString& name : std::as_const(sequence.frames))
                    seenFiles.insert(footageKey(sequence.folder + QLatin1Char('/') + name));
                // Exact text: file names differing only in case are different files here.
                const QString sequenceKey =
                    sequence.folder + QLatin1Char('|') + sequence.prefix + QLatin1Char('|') + sequence.suffix;
                // Catches a path whose key was not among the frames already marked but whose
                // sequence was already added, so one sequence yields one candidate.
                if (seenSequences.contains(sequenceKey))
                    return;
                seenSequences.insert(sequenceKey);
                Candidate candidate;
                // The candidate path is the sequence's first frame, not the file that led here, so
                // dropping frame 50 still imports from the first frame.
                candidate.path = footageKey(sequence.framePath(sequence.first));
                candidate.isSequence = true;
                candidate.sequence = std::move(sequence);
                candidate.folder = folder;
                candidate.explicitFile = explicitFile;
                candidates.push_back(std::move(candidate));
                return;
            }
        }
        seenFiles.insert(key);
        Candidate candidate;
        candidate.path = key;
        candidate.folder = folder;
        candidate.explicitFile = explicitFile;
        candidates.push_back(std::move(candidate));
    }
};

// Paths that are not folders are added in the order given, with no folder and explicitFile set.
// Folders are listed (with subfolders when options.recursive is set), filtered to known media
// kinds, sorted, and added under their cleaned path, so commitImport can make a project folder for
// them. The stop flag is checked between paths, during listing and between files, and whatever was
// collected so far is returned.
Candidates collectImportCandidates(const QList<QString>& paths, const ImportOptions& options, const Flag& stop)
{
    CandidateCollector collector{options, {}, {}, {}};
    for (const QString& path : paths) {
        if (isSet(stop))
            break;
        const QFileInfo info(path);
        if (!info.isDir()) {
            collector.add(info.absoluteFilePath(), QString(), true);
            continue;
        }
        const QString folder = QDir::cleanPath(info.absoluteFilePath());
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot,
                        options.recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext() && !isSet(stop)) {
            const QString file = it.next();
            if (media::mediaKindForPath(file) != media::UnknownMedia)
                files.append(file);
        }
        // Case-insensitive order, with exact comparison breaking ties: b.png, C.png, c.png. The
        // order also decides which frame of a sequence reaches add first.
        std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
            const int folded = a.compare(b, Qt::CaseInsensitive);
            return folded != 0 ? folded < 0 : a < b;
        });
        for (const QString& file : std::as_const(files)) {
            if (isSet(stop))
                break;
            collector.add(file, folder, false);
        }
    }
    return std::move(collector.candidates);
}

// Probes every candidate on the pool at once and returns when all have ended.
void probeCandidates(QThreadPool* pool, Candidates& candidates, const model::FrameRate& rate, const Flag& cancel,
                     const std::function<void(int done, int total)>& progress)
{
    // Each task writes only to its own candidate, so the vector must not change size until every
    // task has ended. The wait at the end also keeps the captured locals alive for the tasks.
    // Progress is called from pool threads while the mutex is held, so calls never overlap.
    const int total = int(candidates.size());
    std::mutex mutex;
    std::condition_variable idle;
    int unfinished = total;
    for (Candidate& candidate : candidates) {
        pool->start(core::handOver([&, candidatePtr = &candidate] {
            Candidate& c = *candidatePtr;
            // Once cancel is set, the remaining tasks still run but skip probing, so unfinished
            // still reaches zero and the wait below ends.
            if (cancel->load()) {
                c.error = serviceText("Cancelled.");
            } else {
                c.ok = probeFootage(c.path, c.isSequence, c.isSequence ? &c.sequence : nullptr, &rate, &c.footage,
                                    &c.name, &c.error);
            }
            const std::lock_guard lock(mutex);
            --unfinished;
            if (progress)
                progress(total - unfinished, total);
            idle.notify_all();
        }));
    }
    std::unique_lock lock(mutex);
    // With no candidates, unfinished starts at 0 and the wait returns at once.
    idle.wait(lock, [&] { return unfinished == 0; });
}

// A sequence item gets a suffix, so a still and a sequence whose first frame is the same file are
// different footage. Example: /a/f_001.png as a still keys as "/a/f_001.png", and as a sequence as
// "/a/f_001.png|seq".
QString indexKey(const model::ItemFootage& footage)
{
    QString key = footageKey(footage.path);
    if (footage.kind == model::FootageKindSequence)
        key += QLatin1String("|seq");
    return key;
}

// A cancelled run commits nothing and reports only the flag. Otherwise, a candidate whose probe
// failed goes to failed, one matching an existing item or an earlier candidate goes to
// alreadyPresent, and the rest are imported. The import targets options.folder or a new folder per
// dropped folder. All additions form one batch named Import, opened only when some candidate
// probed.
ImportReport commitImport(model::Project& project, const QString& projectFolder, const Candidates& candidates,
                          const ImportOptions& options, bool cancelled)
{
    ImportReport report;
    report.cancelled = cancelled;
    if (cancelled)
        return report;

    QHash<QString, model::Id> present;
    const model::ProjectSnapshot snapshot = project.snapshot();
    for (const auto& item : snapshot->items) {
        // When the project already holds duplicates, the first item per key is the one that
        // alreadyPresent reports.
        if (item->type == model::ItemTypeFootage && !present.contains(indexKey(item->footage)))
            present.insert(indexKey(item->footage), item->id);
    }

    const bool anyProbed = std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.ok; });
    if (anyProbed)
        project.beginBatch(QStringLiteral("Import"), model::Project::NotifyAtEnd);

    QHash<QString, model::Id> createdFolders;
    for (const Candidate& candidate : candidates) {
        if (!candidate.ok) {
            const QString message =
                candidate.error.isEmpty() ? serviceText("The file cannot be read.") : candidate.error;
            // A failed entry carries the candidate's path, since there is no probed footage path
            // to report.
            report.failed.append({candidate.path, 0, message});
            continue;
        }
        const QString key = indexKey(candidate.footage);
        if (const auto it = present.constFind(key); it != present.constEnd()) {
            report.alreadyPresent.append({candidate.footage.path, it.value(), QString()});
            continue;
        }
        model::Id target = options.folder;
        // One project folder per dropped folder, named after its last component and placed under
        // options.folder. A creation that returns 0 is cached too, and leaves the files in
        // options.folder.
        if (options.createFolders && !candidate.folder.isEmpty()) {
            auto folderIt = createdFolders.find(candidate.folder);
            if (folderIt == createdFolders.end()) {
                const model::Id created = project.newFolder(QFileInfo(candidate.folder).fileName(), options.folder);
                folderIt = createdFolders.insert(candidate.folder, created);
            }
            if (folderIt.value() != 0)
                target = folderIt.value();
        }
        model::ItemFootage footage = candidate.footage;
        // applyFileStatus tries relativePath against the project folder when the absolute path is
        // gone.
        if (!projectFolder.isEmpty())
            footage.relativePath = QDir(projectFolder).relativeFilePath(footage.path);
        const model::Id id = project.importFootage(footage, candidate.name, target);
        if (id == 0) {
            report.failed.append({footage.path, 0, project.lastError()});
            continue;
        }
        // Recording the new id means a later candidate that resolves to the same footage lands in
        // alreadyPresent instead of being imported twice.
        present.insert(key, id);
        report.imported.append({footage.path, id, QString()});
    }

    if (anyProbed)
        project.endBatch();
    return report;
}

// Collection and probing, shared by the background and the console import; the commit follows on the manager's
// thread. stop and taskCancel may be null.
struct ImportRun
{
    Candidates candidates;
    bool cancelled = false;

    // cancel is a local flag handed to the probes. It is set when stop or the task's cancel is
    // seen after collection or at any progress callback, so probes not yet started skip their
    // work. cancelled is read only after every probe has ended.
    void run(const QList<QString>& paths, const ImportOptions& options, const model::FrameRate& rate, QThreadPool* pool,
             const Flag& stop, const Flag& taskCancel, const std::function<void(int, int)>& reportProgress)
    {
        const Flag cancel = std::make_shared<std::atomic<bool>>(false);
        candidates = collectImportCandidates(paths, options, stop);
        if (isSet(stop) || isSet(taskCancel))
            cancel->store(true);
        probeCandidates(pool, candidates, rate, cancel, [&](int done, int total) {
            if (isSet(stop) || isSet(taskCancel))
                cancel->store(true);
            if (reportProgress)
                reportProgress(done, total);
        });
        cancelled = isSet(stop) || isSet(taskCancel);
    }
};

} // namespace

// Returns at once with the task id (0 without a task manager), while the work runs on a new
// thread. The task stays in uncommittedTasks until the queued commit runs on the manager.
OpResult FootageManager::importFiles(const QList<QString>& paths, const ImportOptions& options)
{
    if (d->shutDown)
        return OpResult::failed(serviceText("The session is closed."));
    if (paths.isEmpty())
        return OpResult::failed(serviceText("Nothing to import."));

    TaskManager* tasks = d->tasks;
    quint64 taskId = 0;
    Flag taskCancel;
    if (tasks) {
        taskId = tasks->add(serviceText("Importing footage"), true);
        taskCancel = tasks->cancelFlag(taskId);
        d->uncommittedTasks.append(taskId);
    }
    const model::FrameRate rate = importFrameRate(options, d->project);
    const Flag stop = d->stop;
    QThreadPool* pool = &d->pool;

    // The manager outlives the thread: shutdown waits for every import thread before anything is destroyed.
    QThread* thread = QThread::create([this, paths, options, taskId, taskCancel, stop, rate, tasks, pool] {
        // Held by shared_ptr so the queued commit keeps the candidates alive after this thread has
        // ended.
        auto run = std::make_shared<ImportRun>();
        run->run(paths, options, rate, pool, stop, taskCancel, [tasks, taskId](int done, int total) {
            if (tasks)
                tasks->setProgress(taskId, total < 1 ? -1.0 : double(done) / double(total));
        });
        // With the shared stop set, no commit is queued and the task ends cancelled. A task cancel
        // alone still queues the commit, which imports nothing and reports the import as
        // cancelled.
        if (stop->load()) {
            if (tasks)
                tasks->finish(taskId, TaskState::Cancelled, QLatin1String(""));
            return;
        }
        core::invokeQueued(this, [this, run, options, taskId, tasks] {
            d->uncommittedTasks.removeOne(taskId);
            // Shutdown may come between queueing and running, so the commit checks again here.
            if (d->shutDown) {
                if (tasks)
                    tasks->finish(taskId, TaskState::Cancelled, QLatin1String(""));
                return;
            }
            const ImportReport report =
                commitImport(*d->project, d->projectFolder, run->candidates, options, run->cancelled);
            if (tasks)
                tasks->finish(taskId, run->cancelled ? TaskState::Cancelled : TaskState::Done, report.summary());
            emit importFinished(report);
        });
    });
    thread->setObjectName(QStringLiteral("fy-import"));

    // Deletes the threads of earlier imports that have finished. Running ones stay in the list for
    // shutdown to wait on.
    auto finished = std::remove_if(d->importThreads.begin(), d->importThreads.end(), [](QThread* t) {
        if (!t->isFinished())
            return false;
        delete t;
        return true;
    });
    d->importThreads.erase(finished, d->importThreads.end());
    d->importThreads.push_back(thread);
    thread->start();
    return OpResult::done(qint64(taskId));
}

// Runs on the caller's thread with no stop or cancel flag, so it cannot be cancelled, though the
// probes still spread over the pool. Empty paths are not refused: the report is empty and is still
// emitted. After shutdown, an empty report is returned without emitting.
ImportReport FootageManager::importFilesBlocking(const QList<QString>& paths, const ImportOptions& options)
{
    if (d->shutDown)
        return {};
    ImportRun run;
    run.run(paths, options, importFrameRate(options, d->project), &d->pool, nullptr, nullptr, {});
    const ImportReport report = commitImport(*d->project, d->projectFolder, run.candidates, options, false);
    emit importFinished(report);
    return report;
}

// Each entry is a Qt file dialog filter of the form "Name (*.a *.b)"; the first joins the video,
// image and audio lists.
QList<QString> FootageManager::importFileFilters()
{
    const auto patterns = [](const QStringList& suffixes) {
        QStringList out;
        for (const QString& suffix : suffixes)
            out.append(QStringLiteral("*.") + suffix);
        return out.join(QLatin1Char(' '));
    };
    const QString video = patterns(media::videoSuffixes());
    const QString images = patterns(media::imageSuffixes());
    const QString audio = patterns(media::audioSuffixes());
    return {
        serviceText("All Footage (%1)").arg(video + QLatin1Char(' ') + images + QLatin1Char(' ') + audio),
        serviceText("Video (%1)").arg(video),
        serviceText("Images (%1)").arg(images),
        serviceText("Audio (%1)").arg(audio),
        serviceText("All Files (*)"),
    };
}

// Example: 3 imported, 1 already present, none failed, not cancelled gives "Imported 3 files, 1
// already in the project." The imported count appears even when it is zero.
QString ImportReport::summary() const
{
    QStringList parts;
    const qsizetype count = imported.size();
    parts.append((count == 1 ? serviceText("Imported %1 file") : serviceText("Imported %1 files")).arg(count));
    if (!alreadyPresent.isEmpty())
        parts.append(serviceText("%1 already in the project").arg(alreadyPresent.size()));
    if (!failed.isEmpty())
        parts.append(serviceText("%1 failed").arg(failed.size()));
    QString text = parts.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (cancelled)
        text += QLatin1Char(' ') + serviceText("Cancelled.");
    return text;
}

QList<model::Id> ImportReport::itemIds() const
{
    QList<model::Id> ids;
    QSet<model::Id> seen;
    for (const QList<ImportEntry>* entries : {&imported, &alreadyPresent}) {
        for (const ImportEntry& entry : *entries) {
            if (entry.itemId != 0 && !seen.contains(entry.itemId)) {
                seen.insert(entry.itemId);
                ids.append(entry.itemId);
            }
        }
    }
    return ids;
}

model::FrameRate importFrameRate(const ImportOptions& options, const model::Project* project)
{
    // A null project skips straight to the 30/1 fallback.
    if (options.hasFrameRate && validFrameRate(options.frameRate))
        return options.frameRate;
    if (project) {
        const model::FrameRate projectRate = project->snapshot()->settings.sequenceFrameRate;
        if (validFrameRate(projectRate))
            return projectRate;
    }
    return model::FrameRate{30, 1};
}

} // namespace qv::services
