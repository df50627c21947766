/*
 * Keeps footage items in step with their files on disk and with the user's interpretation of them.
 * Relink, reload and replace probe a file again and write a new record that keeps the
 * interpretation fields. Status updates mark items missing, found or relocated through
 * relativePath, and rereads probe files whose size or modification time changed. Before a record
 * changes, the provider forgets the old and new file; rereads and reloads also drop decoded frames
 * and thumbnails. Header read checks run on the pool, and a generation counter makes sure only the
 * latest batch is applied, and only to items still pointing at the checked path.
 */
#include "services/footage_maintenance.h"

#include "media/decode_cache.h"
#include "media/file_key.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_manager.h"
#include "services/footage_manager_p.h"
#include "services/footage_probe.h"
#include "services/services_text_p.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace qv::services {

namespace {

// The rate at which an item's sequence is probed again.
model::FrameRate itemRate(const model::ItemFootage& footage)
{
    // The 30/1 fallback matches the last fallback of importFrameRate.
    return validFrameRate(footage.frameRate) ? footage.frameRate : model::FrameRate{30, 1};
}

const model::Item* footageItem(const model::ProjectSnapshot& snapshot, model::Id id)
{
    // Null for an unknown id or an item of another type; callers turn that into the notFootage
    // message.
    const model::Item* item = snapshot.itemById(id);
    return item && item->type == model::ItemTypeFootage ? item : nullptr;
}

// The footage files that are there, for the header check.
QList<FootageReadCheck> presentFootage(const model::ProjectSnapshot& snapshot)
{
    // Missing items and empty paths are left out. Each check starts unchecked, with no error.
    QList<FootageReadCheck> checks;
    for (const auto& item : snapshot->items) {
        if (item->type == model::ItemTypeFootage && !item->footage.missing && !item->footage.path.isEmpty())
            checks.append({item->id, item->footage.path, QString(), false});
    }
    return checks;
}

QString notFootage()
{
    return serviceText("The item is not footage.");
}

// Steps shared by relink and reload: the old interpretation on a freshly probed record.
void carryInterpretationFields(model::ItemFootage& record, const model::ItemFootage& old)
{
    // The override value is carried only when valid, otherwise the probed record's own value
    // stays. The flag also requires a valid override. A loop count of 0 becomes 1, and missing is
    // cleared because a probe has just succeeded.
    record.frameRateOverridden = old.frameRateOverridden && validFrameRate(old.frameRateOverride);
    if (validFrameRate(old.frameRateOverride))
        record.frameRateOverride = old.frameRateOverride;
    record.alphaMode = old.alphaMode;
    record.matteColor = old.matteColor;
    record.startTimecode = old.startTimecode;
    record.loopCount = std::max(1, old.loopCount);
    record.missing = false;
}

// oldPath lets the provider forget the file the item pointed at before the change, which may
// differ from record.path.
struct RecordUpdate
{
    model::Id id = 0;
    QString oldPath;
    model::ItemFootage record;
};

// One undo step; the provider drops the old and the new file first, so no stale decoder survives the change.
void applyUpdates(model::Project& project, FootageProviderImpl& provider, const QString& label,
                  const QList<RecordUpdate>& updates, const std::function<void(model::Id id, bool ok)>& applied)
{
    // All updates form one undo step, with notification at its end. A refused update does not stop
    // the rest; applied receives each result.
    project.beginBatch(label, model::Project::NotifyAtEnd);
    for (const RecordUpdate& update : updates) {
        provider.forgetFile(update.oldPath);
        provider.forgetFile(update.record.path);
        const bool ok = project.interpretFootage(update.id, update.record);
        if (applied)
            applied(update.id, ok);
    }
    project.endBatch();
}

// Frames the shared decode cache keeps under the identity the record last probed, when the file has another one now.
void dropFramesOfOldIdentity(const media::FileKey& now, const model::ItemFootage& old)
{
    // A negative fileSize means the record was never probed, so there is no earlier identity to
    // drop. Example: a recorded size of 1000 and a size of 1200 now removes the frames cached
    // under the path with size 1000 and the old modification time.
    if (old.fileSize >= 0 && (old.fileSize != now.size || old.fileModified != now.modified))
        media::DecodeCache::shared()->removeFile(
            media::fileKeyHash(media::FileKey{now.path, old.fileSize, old.fileModified}));
}

} // namespace

// Copies the fields as they are, without checks; setInterpretation validates them on the way back.
FootageInterpretation FootageInterpretation::fromFootage(const model::ItemFootage& footage)
{
    FootageInterpretation interpretation;
    interpretation.frameRateOverridden = footage.frameRateOverridden;
    interpretation.frameRateOverride = footage.frameRateOverride;
    interpretation.alphaMode = footage.alphaMode;
    interpretation.matteColor = footage.matteColor;
    interpretation.loopCount = footage.loopCount;
    interpretation.startTimecode = footage.startTimecode;
    return interpretation;
}

void FootageManager::Private::forgetThumbnails(model::Id item)
{
    // The generation rises even when nothing is cached. thumbnailBytes is reduced by each removed
    // image so the total stays accurate.
    ++thumbnailGenerations[item];
    for (auto it = thumbnails.begin(); it != thumbnails.end();) {
        if (it.key().item == item) {
            thumbnailBytes -= it.value().sizeInBytes();
            it = thumbnails.erase(it);
        } else {
            ++it;
        }
    }
}

model::ItemFootage carryInterpretation(const model::ItemFootage& probed, const model::ItemFootage& old,
                                       const QString& projectFolder)
{
    model::ItemFootage record = probed;
    carryInterpretationFields(record, old);
    // relativePath is recomputed for the new path, and is empty when the project has no folder.
    record.relativePath = projectFolder.isEmpty() ? QString() : QDir(projectFolder).relativeFilePath(probed.path);
    return record;
}

// The overridden flag needs a valid rate. A rate with positive numerator and denominator is stored
// even when the flag is off, so a rate set and then disabled is kept. The provider forgets the
// file before the change, even if interpretFootage then refuses it.
OpResult FootageManager::setInterpretation(model::Id item, const FootageInterpretation& interpretation)
{
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Item* target = footageItem(snapshot, item);
    if (!target)
        return OpResult::failed(notFootage());
    model::ItemFootage record = target->footage;
    const model::FrameRate& rate = interpretation.frameRateOverride;
    record.frameRateOverridden = interpretation.frameRateOverridden && validFrameRate(rate);
    if (rate.numerator > 0 && rate.denominator > 0)
        record.frameRateOverride = rate;
    record.alphaMode = model::AlphaMode(interpretation.alphaMode);
    record.matteColor = interpretation.matteColor;
    record.startTimecode = interpretation.startTimecode;
    record.loopCount = std::max(1, interpretation.loopCount);
    d->provider->forgetFile(record.path);
    if (!d->project->interpretFootage(item, record))
        return OpResult::failed(d->project->lastError());
    return OpResult::done();
}

QList<model::Id> FootageManager::missingFootage() const
{
    QList<model::Id> ids;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    for (const auto& item : snapshot->items) {
        if (item->type == model::ItemTypeFootage && item->footage.missing)
            ids.append(item->id);
    }
    return ids;
}

QList<model::Id> FootageManager::unreadableFootage() const
{
    QList<model::Id> ids;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    for (const auto& item : snapshot->items) {
        if (item->type == model::ItemTypeFootage && !item->footage.missing && !item->footage.unreadable.isEmpty())
            ids.append(item->id);
    }
    return ids;
}

model::Id FootageManager::newCompositionFromFootage(model::Id item, model::Id folder)
{
    return d->project->newCompositionFromFootage(item, folder);
}

// The chosen path is probed first; if that fails, the probe's message is returned with ok false
// and nothing changes. Otherwise, other broken items are searched for near the new file, and every
// update is applied as one undo step named Relink Footage.
RelinkResult FootageManager::relink(model::Id item, const QString& path)
{
    RelinkResult result;
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Item* target = footageItem(snapshot, item);
    if (!target) {
        result.message = notFootage();
        return result;
    }
    const model::ItemFootage& old = target->footage;
    const model::FrameRate rate = itemRate(old);
    model::ItemFootage probed;
    if (!probeFootage(path, old.kind == model::FootageKindSequence, nullptr, &rate, &probed, nullptr, &result.message))
        return result;

    QList<RecordUpdate> updates{{item, old.path, carryInterpretation(probed, old, d->projectFolder)}};

    // Other missing items that moved the same way: same place relative to the relinked file, or beside it.
    const QDir oldFolder(QFileInfo(old.path).absolutePath());
    const QString newFolder = QFileInfo(probed.path).absolutePath();
    for (const auto& other : snapshot->items) {
        if (other->id == item || other->type != model::ItemTypeFootage)
            continue;
        const model::ItemFootage& footage = other->footage;
        // An item that is neither missing nor unreadable and whose file exists is left alone. Only
        // broken items are searched for.
        if (!footage.missing && footage.unreadable.isEmpty() && QFileInfo::exists(footage.path))
            continue;
        QStringList candidates;
        const QString relative = oldFolder.relativeFilePath(footage.path);
        if (QDir::isRelativePath(relative))
            candidates.append(QDir::cleanPath(newFolder + QLatin1Char('/') + relative));
        candidates.append(QDir::cleanPath(newFolder + QLatin1Char('/') + QFileInfo(footage.path).fileName()));
        const model::FrameRate otherRate = itemRate(footage);
        bool found = false;
        for (const QString& candidate : std::as_const(candidates)) {
            model::ItemFootage reprobed;
            if (QFileInfo::exists(candidate) && probeFootage(candidate, footage.kind == model::FootageKindSequence,
                                                             nullptr, &otherRate, &reprobed, nullptr, nullptr)) {
                updates.append({other->id, footage.path, carryInterpretation(reprobed, footage, d->projectFolder)});
                found = true;
                break;
            }
        }
        // stillMissing lists only items that were searched for and not found.
        if (!found)
            result.stillMissing.append(other->id);
    }

    QString itemError;
    applyUpdates(*d->project, *d->provider, QStringLiteral("Relink Footage"), updates, [&](model::Id id, bool ok) {
        if (ok)
            result.relinked.append(id);
        else if (id == item)
            itemError = d->project->lastError();
    });

    result.ok = result.relinked.contains(item);
    // When the item's update was not applied but its new record equals the old one, the relink
    // still counts as done, and the item is listed first.
    if (!result.ok && updates.first().record == old) {
        result.ok = true;
        result.relinked.prepend(item);
    }
    if (result.ok) {
        const qsizetype count = result.relinked.size();
        result.message = (count == 1 ? serviceText("Relinked %1 item.") : serviceText("Relinked %1 items.")).arg(count);
    } else {
        result.message = itemError;
    }
    // Emitted whenever the probe succeeded, even if the project refused the update.
    emit missingFootageChanged();
    return result;
}

// Before probing, drops what the provider read of the file and the decoded frames cached under
// both its current and its last probed identity. On success, the path and relativePath are
// unchanged, the interpretation is kept, and the item's thumbnails are cleared.
OpResult FootageManager::reload(model::Id item)
{
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Item* target = footageItem(snapshot, item);
    if (!target)
        return OpResult::failed(notFootage());
    const model::ItemFootage& old = target->footage;
    d->provider->forgetFile(old.path);
    const media::FileKey now = media::fileKey(old.path);
    media::DecodeCache::shared()->removeFile(media::fileKeyHash(now));
    dropFramesOfOldIdentity(now, old);

    const model::FrameRate rate = itemRate(old);
    model::ItemFootage record;
    QString error;
    if (!probeFootage(old.path, old.kind == model::FootageKindSequence, nullptr, &rate, &record, nullptr, &error)) {
        // A file that is there but no longer reads is marked so, like one found unreadable when the project opened.
        if (!old.missing && QFileInfo(old.path).isFile() && old.unreadable != error) {
            model::ItemFootage marked = old;
            marked.unreadable = error;
            d->project->updateFootageFiles({{item, marked}});
            emit missingFootageChanged();
        }
        return OpResult::failed(error);
    }
    carryInterpretationFields(record, old);
    record.relativePath = old.relativePath;
    if (!d->project->interpretFootage(item, record))
        return OpResult::failed(d->project->lastError());
    d->forgetThumbnails(item);
    emit thumbnailInvalidated(item);
    return OpResult::done();
}

OpResult FootageManager::replace(model::Id item, const QString& path)
{
    const model::ProjectSnapshot snapshot = d->project->snapshot();
    const model::Item* target = footageItem(snapshot, item);
    if (!target)
        return OpResult::failed(notFootage());
    const model::ItemFootage& old = target->footage;
    const bool sequence = old.kind == model::FootageKindSequence;
    // For a sequence, the item's own rate is used when valid, otherwise the project's sequence
    // rate. Other kinds pass the project rate.
    const model::FrameRate rate =
        sequence && validFrameRate(old.frameRate) ? old.frameRate : snapshot->settings.sequenceFrameRate;
    model::ItemFootage record;
    QString name;
    QString error;
    if (!probeFootage(path, sequence, nullptr, &rate, &record, &name, &error))
        return OpResult::failed(error);

    record.alphaMode = old.alphaMode;
    record.matteColor = old.matteColor;
    record.startTimecode = old.startTimecode;
    // Stills and audio get no active override and a loop count of 1. Other kinds carry the old
    // flag and loop count.
    if (record.kind == model::FootageKindStill || record.kind == model::FootageKindAudio) {
        record.frameRateOverridden = false;
        record.loopCount = 1;
    } else {
        record.loopCount = std::max(1, old.loopCount);
        record.frameRateOverridden = old.frameRateOverridden && validFrameRate(old.frameRateOverride);
    }
    if (old.frameRateOverride.numerator > 0 && old.frameRateOverride.denominator >= 1)
        record.frameRateOverride = old.frameRateOverride;
    if (!d->projectFolder.isEmpty())
        record.relativePath = QDir(d->projectFolder).relativeFilePath(record.path);
    // The item is renamed only when its name still equals the old file name. Example: an item
    // named a.mov takes the probed name of the new file, while an item the user renamed keeps its
    // name.
    const bool followsFile = target->name == QFileInfo(old.path).fileName();

    // The record change and the rename form one undo step named Replace Footage.
    d->project->beginBatch(QStringLiteral("Replace Footage"), model::Project::NotifyAtEnd);
    d->provider->forgetFile(old.path);
    d->provider->forgetFile(record.path);
    const bool ok = d->project->interpretFootage(item, record);
    const QString refused = ok ? QString() : d->project->lastError();
    if (ok && followsFile && !name.isEmpty())
        d->project->setItemName(item, name);
    d->project->endBatch();

    if (!ok)
        return OpResult::failed(refused);
    emit missingFootageChanged();
    return OpResult::done();
}

// Applies the file status to every footage item, then starts background header checks on the
// present files. Their results arrive later through applyReadChecks.
FootageStatus FootageManager::updateFootageStatus(bool recordUndo)
{
    FootageStatus status;
    const bool changed = d->applyFileStatus(recordUndo, nullptr, &status);
    d->startReadChecks(presentFootage(d->project->snapshot()));
    if (changed)
        emit missingFootageChanged();
    return status;
}

// Collects the footage used by the compositions, each id once in first-seen order, then updates
// its status and rereads changed files without taking an undo step. Thumbnails are invalidated for
// reread and newly unreadable items.
FootageStatus FootageManager::refreshFootageFiles(const QList<model::Id>& compositions)
{
    FootageStatus status;
    QList<model::Id> used;
    {
        const model::ProjectSnapshot snapshot = d->project->snapshot();
        QSet<model::Id> seen;
        for (const model::Id comp : compositions) {
            for (const model::Id id : snapshot.footageUsedBy(comp)) {
                if (!seen.contains(id)) {
                    seen.insert(id);
                    used.append(id);
                }
            }
        }
    }
    if (used.isEmpty())
        return status;
    bool changed = d->applyFileStatus(false, &used, &status);
    changed = d->rereadChangedFiles(used, &status) || changed;
    if (changed)
        emit missingFootageChanged();
    for (const model::Id id : std::as_const(status.reread))
        emit thumbnailInvalidated(id);
    for (const model::Id id : std::as_const(status.unreadable))
        emit thumbnailInvalidated(id);
    return status;
}

// Warns only about reread items used by the given composition; items found unreadable give no
// warning here.
QStringList footageRefreshWarnings(const FootageStatus& status, const model::ProjectSnapshot& snapshot,
                                   model::Id composition)
{
    QStringList warnings;
    if (status.reread.isEmpty())
        return warnings;
    const QList<model::Id> footage = snapshot.footageUsedBy(composition);
    for (const model::Id id : status.reread) {
        const model::Item* item = snapshot.itemById(id);
        if (item && footage.contains(id))
            warnings.append(
                serviceText("Footage \"%1\" changed on disk: it was read again from the new file.").arg(item->name));
    }
    return warnings;
}

// For each item: if the path is gone but relativePath resolves under the project folder, the item
// is relocated; if the path is gone, it is missing, and newly missing unless already marked; if
// the file exists but the item is marked missing, it is found. Example: project folder /p,
// relativePath footage/a.mov and a gone path /old/p/footage/a.mov moves the item to
// /p/footage/a.mov. Returns whether anything was written.
bool FootageManager::Private::applyFileStatus(bool recordUndo, const QList<model::Id>* only, FootageStatus* status)
{
    QList<RecordUpdate> updates;
    const model::ProjectSnapshot snapshot = project->snapshot();
    QList<const model::Item*> items;
    if (only) {
        for (const model::Id id : *only) {
            if (const model::Item* item = footageItem(snapshot, id))
                items.append(item);
        }
    } else {
        for (const auto& item : snapshot->items) {
            if (item->type == model::ItemTypeFootage)
                items.append(item.get());
        }
    }
    for (const model::Item* item : std::as_const(items)) {
        const model::ItemFootage& footage = item->footage;
        if (!QFileInfo::exists(footage.path)) {
            if (!projectFolder.isEmpty() && !footage.relativePath.isEmpty()) {
                const QString moved = QDir::cleanPath(QDir(projectFolder).filePath(footage.relativePath));
                if (QFileInfo::exists(moved)) {
                    model::ItemFootage record = footage;
                    record.path = moved;
                    record.missing = false;
                    updates.append({item->id, footage.path, record});
                    status->relocated.append(item->id);
                    continue;
                }
            }
            status->missing.append(item->id);
            if (!footage.missing) {
                model::ItemFootage record = footage;
                record.missing = true;
                // A missing file has no read error to keep, so the unreadable mark is cleared with
                // it.
                record.unreadable.clear();
                updates.append({item->id, footage.path, record});
                status->newlyMissing.append(item->id);
            }
        } else if (footage.missing) {
            model::ItemFootage record = footage;
            record.missing = false;
            updates.append({item->id, footage.path, record});
            status->found.append(item->id);
        }
    }
    if (updates.isEmpty())
        return false;

    if (recordUndo) {
        applyUpdates(*project, *provider, QStringLiteral("Update Footage Status"), updates, {});
    } else {
        // A refresh is no edit: it takes no undo step and leaves the steps already there alone.
        QHash<model::Id, model::ItemFootage> records;
        for (const RecordUpdate& update : std::as_const(updates)) {
            provider->forgetFile(update.oldPath);
            provider->forgetFile(update.record.path);
            records.insert(update.id, update.record);
        }
        project->updateFootageFiles(records);
    }
    return true;
}

// Skips items with a negative size from fileKey, and items whose size and modification time match
// the record. All changed items are written together at the end.
bool FootageManager::Private::rereadChangedFiles(const QList<model::Id>& items, FootageStatus* status)
{
    // Files first known now take only their identity; files probed again take what the probe told, in every state.
    QHash<model::Id, model::ItemFootage> known;
    QHash<model::Id, model::ItemFootage> records;
    const model::ProjectSnapshot snapshot = project->snapshot();
    for (const model::Id id : items) {
        const model::Item* item = footageItem(snapshot, id);
        if (!item || item->footage.missing || item->footage.path.isEmpty())
            continue;
        const model::ItemFootage& footage = item->footage;
        const media::FileKey now = media::fileKey(footage.path);
        if (now.size < 0 || (now.size == footage.fileSize && now.modified == footage.fileModified))
            continue;
        // Whatever was read of the file so far may come from another version of it: readers, stills, sound and
        // failure marks go, and so do the decoded frames kept under the identity last probed.
        provider->forgetFile(footage.path);
        model::ItemFootage record = footage;
        record.fileSize = now.size;
        record.fileModified = now.modified;
        if (footage.fileSize < 0) {
            // Not probed in this session (a project just opened): the file as it is now is the one known.
            known.insert(id, record);
            continue;
        }
        // Only items probed before reach here, so their thumbnails and the frames cached under the
        // earlier identity are dropped.
        forgetThumbnails(id);
        dropFramesOfOldIdentity(now, footage);
        const model::FrameRate rate = itemRate(footage);
        model::ItemFootage probed;
        QString error;
        if (probeFootage(footage.path, footage.kind == model::FootageKindSequence, nullptr, &rate, &probed, nullptr,
                         &error)) {
            copyProbedFacts(record, probed);
            record.unreadable.clear();
            status->reread.append(id);
        } else {
            // Known by the identity it has now: it is probed again once it changes again (a copy that completes).
            record.unreadable = error.isEmpty() ? serviceText("The file cannot be read.") : error;
            status->unreadable.append(id);
        }
        records.insert(id, record);
    }
    if (!known.isEmpty())
        project->updateFootageFiles(known);
    if (!records.isEmpty())
        project->updateFootageFiles(records, true);
    // True when either map wrote anything, so the caller emits missingFootageChanged.
    return !known.isEmpty() || !records.isEmpty();
}

// Blocks until the background check ends and applies its results at once. When the watcher's
// finished signal arrives later, readChecksPending is already false, so nothing is applied twice.
void FootageManager::waitForFootageChecks()
{
    if (!d->readChecksPending)
        return;
    d->readChecks.waitForFinished();
    d->applyReadChecks(d->readCheckGeneration, d->readChecks.result());
}

void FootageManager::Private::startReadChecks(QList<FootageReadCheck> checks)
{
    // Every call raises the generation, so results of earlier runs are ignored. An empty list, or
    // a shut-down manager, clears the future and leaves nothing pending.
    const quint64 generation = ++readCheckGeneration;
    readChecksPending = !checks.isEmpty() && !shutDown;
    if (!readChecksPending) {
        readChecks = {};
        return;
    }
    // A project of many clips must not hold the window while every header is read.
    readChecks = QtConcurrent::run(&pool, [checks = std::move(checks), stopping = stop]() mutable {
        // The shared stop flag ends the loop early. Entries not reached keep checked false and are
        // skipped when applied.
        for (FootageReadCheck& check : checks) {
            if (stopping->load())
                break;
            check.error = footageReadError(check.path);
            check.checked = true;
        }
        return checks;
    });
    // The watcher is parented to the manager, so its finished signal is handled on the manager's
    // thread. It deletes itself after applying.
    auto* watcher = new QFutureWatcher<QList<FootageReadCheck>>(q);
    QObject::connect(watcher, &QFutureWatcherBase::finished, q, [this, watcher, generation] {
        applyReadChecks(generation, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(readChecks);
}

void FootageManager::Private::applyReadChecks(quint64 generation, const QList<FootageReadCheck>& checks)
{
    // A stale generation, or results already applied by waitForFootageChecks, are dropped.
    if (generation != readCheckGeneration || !readChecksPending)
        return;
    readChecksPending = false;
    // The project may have changed meanwhile: only items still pointing at the checked file take its answer.
    const model::ProjectSnapshot snapshot = project->snapshot();
    QHash<model::Id, model::ItemFootage> records;
    for (const FootageReadCheck& check : checks) {
        const model::Item* item = footageItem(snapshot, check.id);
        // Example: an item relinked while its check ran no longer has the checked path and is
        // skipped. An unchanged error is skipped too, so nothing is written when nothing changed.
        if (!check.checked || !item || item->footage.missing || item->footage.path != check.path ||
            item->footage.unreadable == check.error)
            continue;
        model::ItemFootage record = item->footage;
        record.unreadable = check.error;
        records.insert(check.id, record);
    }
    if (records.isEmpty())
        return;
    // A file readable again must not keep the provider's mark of its failure.
    for (const model::ItemFootage& record : std::as_const(records))
        provider->forgetFile(record.path);
    project->updateFootageFiles(records);
    emit q->missingFootageChanged();
}

} // namespace qv::services
