/*
 * Owns one open project and the services around it, and carries it through new, open, save,
 * save-as, save-copy, increment-and-save and close. The constructor builds project, selection,
 * task manager, footage manager, preview engine and render queue in dependency order; the
 * destructor closes, then resets them in reverse. The project file is the project's JSON with the
 * render queue under a renderQueue key. Each load and save records the file's size and SHA-256, so
 * a later save to the same file refuses if someone else changed it. While quietModified is
 * non-zero the change signals skip updateModified, and each operation holding a Private::Quiet
 * calls it itself at its end.
 */
#include "services/session.h"

#include "core/file_writing.h"
#include "effects/built_in_effects.h"
#include "media/file_checks.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/file/project_json.h"
#include "services/footage_key.h"
#include "services/footage_manager.h"
#include "services/preview_engine.h"
#include "services/render_queue.h"
#include "services/services_text_p.h"
#include "services/session_p.h"
#include "services/settings.h"
#include "services/task_manager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace qv::services {

namespace {

// loadFile takes this key out before the project parses the rest; withRenderQueue puts it back
// when saving.
const QString kRenderQueueKey = QStringLiteral("renderQueue");

QString fileError(const QString& path, const QString& error)
{
    return serviceText("%1: %2").arg(QDir::toNativeSeparators(path), error);
}

OpResult closedResult()
{
    return OpResult::failed(serviceText("The session is closed."));
}

OpResult untitledResult()
{
    return OpResult::failed(serviceText("The project has no file name yet."));
}

OpResult runningResult()
{
    return OpResult::failed(serviceText("The render queue is running."));
}

OpResult changedOnDiskResult()
{
    return OpResult::failed(serviceText("The project file was changed by another program since it was opened. Save it "
                                        "under another name, or open it again."));
}

// Whether the text is the start of a JSON document that ends too early: nothing is wrong up to its last byte, but
// a value, string or container is still open there. A file cut off while being written looks like this; a file
// with a fault of its own does not.
bool endsInsideJson(const QByteArray& text)
{
    enum class Want { Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose, End };
    // One '{' or '[' for each container still open, innermost last.
    QByteArray open;
    Want want = Want::Value;
    const qsizetype size = text.size();
    // With no container open the document is complete, and only whitespace may follow.
    const auto afterValue = [&] { want = open.isEmpty() ? Want::End : Want::CommaOrClose; };
    // The index past the closing quote, -1 when the text ends inside the string, -2 on a fault.
    const auto skipString = [&](qsizetype i) -> qsizetype {
        for (++i; i < size; ++i) {
            const char c = text.at(i);
            if (c == '"')
                return i + 1;
            // A backslash skips the next byte, so an escaped quote does not end the string; raw
            // control bytes inside a string are a fault.
            if (c == '\\')
                ++i;
            else if (uchar(c) < 0x20)
                return -2;
        }
        return -1;
    };
    for (qsizetype i = 0; i < size;) {
        const char c = text.at(i);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        switch (want) {
        case Want::Value:
        case Want::ValueOrClose:
            // Want::ValueOrClose occurs only right after '[', so "[]" closes, while "[1,]" reaches
            // ']' in Want::Value and is a fault.
            if (c == ']' && want == Want::ValueOrClose) {
                open.chop(1);
                afterValue();
                ++i;
            } else if (c == '{' || c == '[') {
                open.append(c);
                want = c == '{' ? Want::KeyOrClose : Want::ValueOrClose;
                ++i;
            } else if (c == '"') {
                i = skipString(i);
                if (i < 0)
                    return i == -1;
                afterValue();
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                // Numbers are taken by their characters alone, not checked for a valid form.
                while (i < size && (QByteArrayView("0123456789+-.eE").contains(text.at(i))))
                    ++i;
                // A number at the very end is cut off only inside a container; a bare top-level
                // number may be complete.
                if (i == size)
                    return !open.isEmpty();
                afterValue();
            } else {
                qsizetype end = i;
                while (end < size && text.at(end) >= 'a' && text.at(end) <= 'z')
                    ++end;
                const QByteArray word = text.mid(i, end - i);
                const bool whole = word == "true" || word == "false" || word == "null";
                if (!whole) {
                    const bool started = !word.isEmpty() &&
                                         (QByteArray("true").startsWith(word) || QByteArray("false").startsWith(word) ||
                                          QByteArray("null").startsWith(word));
                    // A literal cut off by the end counts: "[tr" gives true, while "[tx" or
                    // "[tru}" gives false.
                    return started && end == size;
                }
                i = end;
                afterValue();
            }
            break;
        case Want::KeyOrClose:
        case Want::Key:
            if (c == '}' && want == Want::KeyOrClose) {
                open.chop(1);
                afterValue();
                ++i;
            } else if (c == '"') {
                i = skipString(i);
                if (i < 0)
                    return i == -1;
                want = Want::Colon;
            } else {
                // Only a key or, right after '{', a close may come here; anything else is a fault.
                return false;
            }
            break;
        case Want::Colon:
            if (c != ':')
                return false;
            want = Want::Value;
            ++i;
            break;
        case Want::CommaOrClose:
            if (c == ',') {
                // After a comma an object wants a key and an array a value, so a trailing comma
                // before the close is a fault.
                want = open.endsWith('{') ? Want::Key : Want::Value;
            } else if ((c == '}' && open.endsWith('{')) || (c == ']' && open.endsWith('['))) {
                open.chop(1);
                afterValue();
            } else {
                return false;
            }
            ++i;
            break;
        // Anything but whitespace after a complete document is a fault.
        case Want::End:
            return false;
        }
    }
    // Running out of text mid-document means cut off: "{\"a\": 1" gives true, "{}" false, and
    // empty text true.
    return want != Want::End;
}

} // namespace

// Thresholds sit just above 1/4, 1/3 and 1/2: a scale of 0.25 gives quarter, 0.3 third, 0.5 half
// and 0.6 full.
Resolution thumbnailResolution(double scale)
{
    if (scale <= 0.26)
        return ResolutionQuarter;
    if (scale <= 0.34)
        return ResolutionThird;
    if (scale <= 0.51)
        return ResolutionHalf;
    return ResolutionFull;
}

Session::Private::Private(Session* owner) : q(owner) {}

Session::Private::~Private() = default;

Session::Session(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this))
{
    effects::registerBuiltInEffects();
    d->project = std::make_unique<model::Project>();
    d->selection = std::make_unique<model::Selection>();
    d->selection->setProject(d->project.get());
    d->tasks = std::make_unique<TaskManager>();
    d->footage = std::make_unique<FootageManager>(d->project.get(), d->tasks.get());
    d->preview = std::make_unique<PreviewEngine>(d->project.get(), d->footage.get());
    d->queue = std::make_unique<RenderQueue>(d->project.get(), d->footage.get(), d->preview.get(), d->tasks.get());
    // One thread, so auto-save writes run one after another.
    d->autosaveWriter.setMaxThreadCount(1);

    PreviewEngine* preview = d->preview.get();
    // The renderer captures a raw PreviewEngine pointer; the destructor clears it before the
    // preview engine is reset.
    d->footage->setCompositionRenderer([preview](const model::ProjectSnapshot& snapshot, qint64 comp, double time,
                                                 double scale, const std::atomic<bool>* cancel) {
        return preview->renderFrame(snapshot, comp, time, thumbnailResolution(scale), true, cancel, true).image;
    });

    d->applyImportDefaults();
    // Import defaults are set first, so the baseline is taken from the project as it starts.
    d->resetAutosaveBaseline();

    const auto update = [this] {
        if (d->quietModified == 0)
            d->updateModified();
    };
    connect(d->project.get(), &model::Project::cleanChanged, this, update);
    connect(d->project.get(), &model::Project::changed, this, update);
    connect(d->queue.get(), &RenderQueue::itemsChanged, this, update);
    connect(d->queue.get(), &RenderQueue::itemChanged, this, update);

    d->autosaveTimer = new QTimer(this);
    d->autosaveTimer->setObjectName(QStringLiteral("autosaveTimer"));
    connect(d->autosaveTimer, &QTimer::timeout, this, [this] {
        // The setting is read at each timeout, so turning auto-save off takes effect without
        // touching the timer.
        if (settings::autosaveEnabled())
            autosaveNow();
    });
    d->restartAutosaveTimer();
}

Session::~Session()
{
    // Closing first stops the workers before any service they use is destroyed.
    close();
    // The services below signal while they go; nothing of the session may answer then.
    disconnect(d->project.get(), nullptr, this, nullptr);
    disconnect(d->queue.get(), nullptr, this, nullptr);
    d->footage->setCompositionRenderer({});
    // Reset in reverse of construction, since each service was built with pointers to the ones
    // before it.
    d->queue.reset();
    d->preview.reset();
    d->footage.reset();
    d->selection.reset();
    d->tasks.reset();
    d->project.reset();
}

model::Project* Session::project() const
{
    return d->project.get();
}
model::Selection* Session::selection() const
{
    return d->selection.get();
}
TaskManager* Session::taskManager() const
{
    return d->tasks.get();
}
FootageManager* Session::footageManager() const
{
    return d->footage.get();
}
PreviewEngine* Session::previewEngine() const
{
    return d->preview.get();
}
RenderQueue* Session::renderQueue() const
{
    return d->queue.get();
}

QString Session::filePath() const
{
    return d->filePath;
}
QString Session::displayName() const
{
    return Private::displayNameFor(d->filePath);
}

QString Session::projectFolder() const
{
    return d->filePath.isEmpty() ? QString() : QFileInfo(d->filePath).absolutePath();
}

bool Session::isModified() const
{
    // Modified when any of three holds: the session's own dirty flag, an unclean project, or a
    // modified render queue.
    return d->dirty || !d->project->isClean() || d->queue->isModified();
}

bool Session::isClosed() const
{
    return d->closed;
}
QStringList Session::loadWarnings() const
{
    return d->loadWarnings;
}
QString Session::lockWarning() const
{
    return d->lockWarning;
}

QString Session::projectFileExtension()
{
    return QStringLiteral("qvfray");
}

QString Session::projectFileFilter()
{
    return serviceText("Frayline Projects (*.%1)").arg(projectFileExtension());
}

QStringList Session::recentProjects()
{
    return settings::recentProjects();
}
void Session::clearRecentProjects()
{
    settings::clearRecentProjects();
}

OpResult Session::newProject()
{
    if (d->closed)
        return closedResult();
    // A running queue keeps the project it renders; newProject refuses rather than reset it.
    if (d->queue->isRunning())
        return runningResult();
    const Private::Quiet quiet(d.get());
    d->releaseUntitledLock();
    d->selection->clear();
    // The project is reset before applyImportDefaults, which reads the fresh project's settings
    // and then clears undo and marks it clean.
    d->project->reset(model::ProjectSnapshot());
    d->applyImportDefaults();
    d->queue->clear();
    // An empty path releases the old lock and writes no new one.
    d->setFilePath(QString());
    d->fileIdentity = FileIdentity();
    d->footage->purgeCaches();
    d->loadWarnings.clear();
    d->lockWarning.clear();
    d->dirty = false;
    d->resetAutosaveBaseline();
    d->restartAutosaveTimer();
    emit projectOpened();
    emit filePathChanged(QString());
    d->updateModified();
    return OpResult::done();
}

OpResult Session::open(const QString& path)
{
    if (d->closed)
        return closedResult();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Reads from and keeps the same absolute path, loading as unmodified.
    const OpResult result = d->loadFile(absolute, absolute, false);
    // The untitled lock is released only when the open succeeded.
    if (result.ok())
        d->releaseUntitledLock();
    return result;
}

OpResult Session::save()
{
    if (d->closed)
        return closedResult();
    if (d->filePath.isEmpty())
        return untitledResult();
    // On a failed write nothing is marked clean, so the project stays modified.
    const OpResult written = d->writeProject(d->filePath);
    if (!written.ok())
        return written;
    d->removeLeftOverTemporaries();
    const Private::Quiet quiet(d.get());
    d->project->markClean();
    d->queue->setClean();
    d->dirty = false;
    d->resetAutosaveBaseline();
    d->updateModified();
    emit saved(d->filePath);
    return OpResult::done();
}

OpResult Session::saveAs(const QString& path)
{
    if (d->closed)
        return closedResult();
    if (path.trimmed().isEmpty())
        return OpResult::failed(serviceText("No file name was given."));
    return d->saveToTarget(Private::saveTarget(path));
}

OpResult Session::saveCopy(const QString& path)
{
    if (d->closed)
        return closedResult();
    // An empty name would otherwise become a hidden ".qvfray" in the working folder.
    if (path.trimmed().isEmpty())
        return OpResult::failed(serviceText("No file name was given."));
    // Writes the file only: the session keeps its path, lock and modified state; a copy aimed at
    // the project's own file still gets writeProject's changed-on-disk check.
    return d->writeProject(Private::saveTarget(path));
}

OpResult Session::incrementAndSave()
{
    if (d->closed)
        return closedResult();
    if (d->filePath.isEmpty())
        return untitledResult();
    // When nextNumberedPath finds no free name it returns the current path, and the save then goes
    // to the project's own file.
    return d->saveToTarget(Private::nextNumberedPath(d->filePath));
}

void Session::close()
{
    if (d->closed)
        return;
    // Set first, so a second close returns at once.
    d->closed = true;
    d->autosaveTimer->stop();
    // The queue shuts down before the preview engine and footage manager it was built with, and
    // pending auto-save writes finish before the lock is released.
    d->queue->shutdown();
    d->preview->shutdown();
    d->footage->shutdown();
    d->autosaveWriter.waitForDone();
    releaseLock(d->lockPath, true);
    d->releaseUntitledLock();
    d->lockPath.clear();
}

void Session::applySettings()
{
    if (d->closed)
        return;
    d->preview->reloadSettings();
    d->restartAutosaveTimer();
}

void Session::Private::updateModified()
{
    const bool modified = q->isModified();
    // Emits only when the combined state flips, not on every change.
    if (modified == lastModified)
        return;
    lastModified = modified;
    emit q->modifiedChanged(modified);
}

void Session::Private::setFilePath(const QString& path)
{
    // The old lock goes before the new one, named path + ".lock", is written.
    releaseLock(lockPath, true);
    filePath = path;
    lockPath = path.isEmpty() ? QString() : path + QStringLiteral(".lock");
    if (!lockPath.isEmpty())
        writeLockFile(lockPath);
    footage->setProjectFolder(baseFolderFor(path));
    queue->setProjectPath(path);
}

void Session::Private::applyImportDefaults()
{
    // Only the two import fields are replaced. Undo is cleared and the project marked clean, so
    // the defaults are neither an undoable edit nor a modification.
    model::ProjectSettings defaults = project->snapshot()->settings;
    defaults.stillDuration = settings::importStillDuration();
    defaults.sequenceFrameRate = settings::importSequenceFps();
    project->setProjectSettings(defaults);
    project->clearUndoHistory();
    project->markClean();
}

QString Session::Private::baseFolderFor(const QString& projectPath)
{
    return projectPath.isEmpty() ? QString() : QFileInfo(projectPath).absolutePath();
}

// readPath is where the bytes come from and sessionPath the project's path afterwards; they differ
// when restoring from an auto-save copy. newDirty sets the session's dirty flag after loading.
OpResult Session::Private::loadFile(const QString& readPath, const QString& sessionPath, bool newDirty)
{
    // A FIFO would block the open and a device such as /dev/zero would be read without end.
    const media::PathKind kind = media::pathKind(readPath);
    if (kind == media::PathKind::Folder || kind == media::PathKind::Special)
        return OpResult::failed(media::regularFileError(readPath));
    QFile file(readPath);
    if (!file.open(QIODevice::ReadOnly))
        return OpResult::failed(fileError(readPath, file.errorString()));
    const QByteArray fileBytes = file.readAll();
    file.close();
    // bytes may be rewritten without the queue; fileBytes keeps the file as read, for the damage
    // checks and the identity.
    QByteArray bytes = fileBytes;

    QJsonParseError parseError;
    QJsonObject object;
    if (!model::parseProjectText(bytes, &object, &parseError)) {
        // JSON of another shape has no parse error to tell; what is wrong then is its top level. An empty or cut-off
        // file is damage, most often from a write that never finished: the parser's words for it would blame the
        // user's text.
        QString reason = parseError.error != QJsonParseError::NoError
                             ? parseError.errorString()
                             : serviceText("the top level is not a JSON object");
        // damaged decides whether the message points to auto-save copies: "{\"a\": 1" fails to
        // parse and ends inside JSON, so it reads "cut off at byte 7".
        bool damaged = true;
        if (fileBytes.trimmed().isEmpty())
            reason = serviceText("the file is empty");
        else if (parseError.error != QJsonParseError::NoError && endsInsideJson(fileBytes))
            reason = serviceText("the file is damaged: it is cut off at byte %1").arg(fileBytes.size());
        else
            damaged = false;
        QString message =
            serviceText("%1 is not a Frayline project (%2).").arg(QDir::toNativeSeparators(readPath), reason);
        const QString copies = autosaveFolder(readPath);
        if (damaged && !listAutosaveCopies(copies, displayNameFor(readPath)).isEmpty())
            message +=
                u' ' + serviceText("Auto-save copies of it are kept in %1.").arg(QDir::toNativeSeparators(copies));
        return OpResult::failed(message);
    }
    QJsonArray queueArray;
    // The queue array is taken out and the rest re-serialized, so the project loader sees only
    // project keys.
    if (object.contains(kRenderQueueKey)) {
        queueArray = object.value(kRenderQueueKey).toArray();
        object.remove(kRenderQueueKey);
        bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    // Checked before the project changes, so a running queue leaves the open project in place.
    if (queue->isRunning())
        return runningResult();
    // Relative footage paths resolve against the project's own folder, also when the bytes come from an auto-save
    // copy, which was written against that folder too.
    QStringList warnings;
    const Quiet quiet(this);
    if (!project->loadFromJson(bytes, &warnings, baseFolderFor(sessionPath)))
        return OpResult::failed(project->lastError());

    // Recovered bytes come from a copy: what a later save must find is the project file as it is now.
    FileIdentity identity;
    // An untitled session records no identity; a restore records the project file as it is now,
    // not the copy's bytes.
    if (!sessionPath.isEmpty())
        identity = readPath == sessionPath ? fileIdentityOf(fileBytes) : readFileIdentity(sessionPath);
    QString heldElsewhere;
    // otherLockHolder gives 0 when no other process holds the lock.
    if (const qint64 holder = sessionPath.isEmpty() ? 0 : otherLockHolder(sessionPath)) {
        heldElsewhere = serviceText("%1 is also open in another program (process %2); if that program saves it "
                                    "first, save this one under another name.")
                            .arg(QDir::toNativeSeparators(sessionPath), QString::number(holder));
        warnings.prepend(heldElsewhere);
    }

    selection->clear();
    setFilePath(sessionPath);
    removeLeftOverTemporaries();
    fileIdentity = identity;
    lockWarning = heldElsewhere;
    footage->purgeCaches();
    footage->updateFootageStatus(false);
    // The queue's warnings are added after the project's and the lock warning.
    queue->loadJson(queueArray, &warnings);
    loadWarnings = warnings;
    dirty = newDirty;
    resetAutosaveBaseline();
    restartAutosaveTimer();
    if (!sessionPath.isEmpty()) {
        settings::addRecentProject(sessionPath);
        emit q->recentProjectsChanged();
    }
    emit q->projectOpened();
    emit q->filePathChanged(filePath);
    updateModified();
    return OpResult::done();
}

OpResult Session::Private::writeProject(const QString& target, FileIdentity* written)
{
    // Another session or program may have saved its own edits there since: writing over them would lose them
    // unseen. Other targets are the user's explicit choice.
    const bool ownFile = !filePath.isEmpty() && footageKey(target) == footageKey(filePath);
    // Only the project's own file is checked against the recorded identity.
    if (ownFile && !isFileAsRecorded(target))
        return changedOnDiskResult();
    const QString base = QFileInfo(target).absolutePath();
    // Footage paths are written relative to the target's folder, so a save-as into another folder
    // rebases them there.
    const QByteArray bytes = withRenderQueue(project->saveToJson(base), queue->toJson());
    QString error;
    if (!writeFileAtomically(target, bytes, &error))
        return OpResult::failed(fileError(target, error));
    // The rename left a new file: this is what the next save must find.
    const FileIdentity identity = fileIdentityOf(bytes);
    // For any other target the identity goes out only through *written, and saveToTarget adopts it
    // after switching paths.
    if (ownFile)
        fileIdentity = identity;
    if (written)
        *written = identity;
    return OpResult::done();
}

bool Session::Private::isFileAsRecorded(const QString& path) const
{
    const media::PathKind kind = media::pathKind(path);
    // Deleted meanwhile: saving brings it back, and nothing of anyone's is lost.
    if (kind == media::PathKind::Missing)
        return true;
    // A file now present when none was recorded, or anything that is not a regular file, counts as
    // changed.
    if (kind != media::PathKind::RegularFile || !fileIdentity.exists)
        return false;
    // The size check comes first, so a file of another size is refused without hashing.
    if (QFileInfo(path).size() != fileIdentity.size)
        return false;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be read or hashed counts as changed.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return false;
    return hash.result() == fileIdentity.sha256;
}

OpResult Session::Private::saveToTarget(const QString& target)
{
    FileIdentity identity;
    const OpResult written = writeProject(target, &identity);
    if (!written.ok())
        return written;
    const Quiet quiet(this);
    // The path switches only after a good write; then the identity from that write becomes the one
    // to match.
    setFilePath(target);
    removeLeftOverTemporaries();
    fileIdentity = identity;
    releaseUntitledLock();
    project->markClean();
    queue->setClean();
    dirty = false;
    resetAutosaveBaseline();
    settings::addRecentProject(target);
    emit q->recentProjectsChanged();
    emit q->filePathChanged(target);
    updateModified();
    emit q->saved(target);
    return OpResult::done();
}

QString Session::Private::displayNameFor(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).completeBaseName();
}

QString Session::Private::saveTarget(const QString& path)
{
    // Blanks at the ends are part of a file name; only an all-blank name is refused, by the callers.
    QString target = QFileInfo(path).absoluteFilePath();
    // "a.QVFRAY" is kept as it is, "a" becomes "a.qvfray" and "a.txt" becomes "a.txt.qvfray".
    const QString suffix = QLatin1Char('.') + projectFileExtension();
    if (!target.endsWith(suffix, Qt::CaseInsensitive))
        target += suffix;
    return target;
}

QString Session::Private::nextNumberedPath(const QString& path)
{
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();

    // Lazy stem, then at most one space or underscore, then the trailing digits: "Shot_07" gives
    // stem "Shot", separator "_" and number 7.
    static const QRegularExpression numbered(QStringLiteral("^(.*?)[ _]?(\\d+)$"));
    const QRegularExpressionMatch match = numbered.match(base);
    QString stem = base;
    QString separator = QStringLiteral(" ");
    qint64 number = 1;
    int width = 2;
    bool ok = false;
    const qint64 found = match.hasMatch() ? match.captured(2).toLongLong(&ok) : 0;
    // A run of digits too long for a number is left alone, as a name without one.
    if (match.hasMatch() && !match.captured(1).isEmpty() && ok && found < (qint64(1) << 52)) {
        stem = match.captured(1);
        separator = base.mid(match.capturedEnd(1), match.capturedStart(2) - match.capturedEnd(1));
        number = found;
        // At least two digits, and longer runs keep their width: "Shot_07" becomes "Shot_08", "v9"
        // becomes "v10" and "Shot 0099" becomes "Shot 0100".
        width = match.capturedLength(2) >= 3 ? int(match.capturedLength(2)) : 2;
    }

    // Names that already exist are skipped, up to 99999 tries.
    for (qint64 n = number + 1; n < number + 100000; ++n) {
        QString name = stem + separator + QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
        if (!suffix.isEmpty())
            name += QLatin1Char('.') + suffix;
        const QString candidate = folder.filePath(name);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return path;
}

QByteArray withRenderQueue(const QByteArray& projectBytes, const QJsonArray& queue)
{
    // With an empty queue the bytes go out unchanged and no renderQueue key is written.
    if (queue.isEmpty())
        return projectBytes;
    QJsonObject object = QJsonDocument::fromJson(projectBytes).object();
    object.insert(kRenderQueueKey, queue);
    // Re-serialized indented whenever a queue is added.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

FileIdentity fileIdentityOf(const QByteArray& bytes)
{
    FileIdentity identity;
    identity.exists = true;
    identity.size = bytes.size();
    identity.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return identity;
}

FileIdentity readFileIdentity(const QString& path)
{
    // Anything but a readable regular file gives a default FileIdentity.
    if (media::pathKind(path) != media::PathKind::RegularFile)
        return FileIdentity();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileIdentity();
    return fileIdentityOf(file.readAll());
}

bool writeFileAtomically(const QString& target, const QByteArray& bytes, QString* error)
{
    // Writes the error text only on failure; error is dereferenced, so it must not be null.
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = serviceText("The folder cannot be created.");
        return false;
    }
    return core::writeFileAtomically(target, bytes, error);
}

} // namespace qv::services
