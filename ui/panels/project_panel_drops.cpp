/*
 * Builds and reads the panel's drag data: drags out of the tree carry only the selected ids,
 * joined by commas under the item-ids mime type. A drop carrying ids from this process moves those
 * items into a folder; otherwise local files and folders among its URLs go to the footage manager
 * for import. Dropped or selected footage and solids can also become compositions, one per item,
 * made in one batch and then selected and opened in the timeline.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "services/op_result.h"
#include "services/session.h"
#include "ui/kit/drag_formats.h"
#include "ui/panels/project_panel.h"

#include <QFile>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace qv::ui {

namespace {

QMimeData* makeItemMimeData(const QList<qint64>& ids)
{
    // Example: ids 3 and 17 give the payload "3,17"; an empty selection gives an empty payload.
    QByteArray payload;
    for (const qint64 id : ids) {
        if (!payload.isEmpty())
            payload += ',';
        payload += QByteArray::number(id);
    }
    auto* data = new QMimeData;
    data->setData(QLatin1String(itemIdsMimeType), payload);
    return data;
}

// Item ids are only believed from drags this process started; another program could name any item.
QList<model::Id> trustedItemIds(const QMimeData* data, QObject* source)
{
    // Qt reports a null source for drags started outside this application, so such drops yield no
    // ids.
    if (!source || !data->hasFormat(QLatin1String(itemIdsMimeType)))
        return {};
    return parseItemIds(data->data(QLatin1String(itemIdsMimeType)));
}

// Local regular files and folders; a FIFO would block the import thread and a device could be read forever.
QList<QString> importablePaths(const QList<QUrl>& urls)
{
    QList<QString> paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        struct stat info = {};
        // stat follows symbolic links, so a link to a regular file or folder is accepted; paths
        // stat cannot read are dropped.
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))
            paths.append(path);
    }
    return paths;
}

} // namespace

// Drags out of the tree carry only the selection's ids: other programs get nothing they could misuse.
QMimeData* ProjectPanel::mimeDataFor(const QList<QTreeWidgetItem*>&) const
{
    return makeItemMimeData(selectedIds());
}

bool ProjectPanel::handleDrop(const QMimeData* data, qint64 folder, QObject* source)
{
    services::Session* current = session();
    if (!data || !current || !current->project())
        return false;

    // Ids take precedence: a drag from this process that also carries URLs moves items and never
    // imports.
    if (source && data->hasFormat(QLatin1String(itemIdsMimeType))) {
        QList<model::Id> ids = trustedItemIds(data, source);
        // A folder dropped onto itself stays where it is.
        ids.removeAll(folder);
        if (ids.isEmpty())
            return false;
        return current->project()->moveItems(ids, folder);
    }

    if (!data->hasUrls())
        return false;
    const QList<QString> paths = importablePaths(data->urls());
    if (paths.isEmpty() || !current->footageManager())
        return false;
    services::ImportOptions options;
    options.folder = folder;
    const services::OpResult result = current->footageManager()->importFiles(paths, options);
    // Only a failure with a message is shown; the return value reports whether the import was
    // accepted.
    if (!result.ok() && !result.message.isEmpty())
        showStatus(result.message);
    return result.ok();
}

bool ProjectPanel::newCompositionsFromMime(const QMimeData* data, QObject* source)
{
    return data && newCompositionsFromItems(trustedItemIds(data, source));
}

bool ProjectPanel::newCompositionsFromItems(const QList<qint64>& ids)
{
    services::Session* current = session();
    if (!current || !current->project() || !current->footageManager())
        return false;
    model::Project& project = *current->project();
    const model::ProjectSnapshot snapshot = project.snapshot();

    QList<model::Id> footage;
    for (const model::Id id : ids) {
        const model::Item* item = snapshot.itemById(id);
        // Folders and compositions are filtered out; if nothing remains, no batch is opened.
        if (item && (item->type == model::ItemTypeFootage || item->type == model::ItemTypeSolid))
            footage.append(id);
    }
    if (footage.isEmpty())
        return false;

    QList<qint64> made;
    QString error;
    project.beginBatch(tr("New Composition from Footage"), model::Project::NotifyAtEnd);
    for (const model::Id id : footage) {
        // Each composition goes into the same folder as the item it was made from.
        const model::Id comp = current->footageManager()->newCompositionFromFootage(id, snapshot.itemById(id)->parent);
        if (comp != 0)
            made.append(comp);
        else
            error = project.lastError();
    }
    project.endBatch();

    if (made.isEmpty()) {
        showStatus(error);
        return false;
    }
    selectItems(made);
    // The first new composition becomes active before the timeline panel is shown.
    if (current->selection())
        current->selection()->setActiveComp(made.first());
    showPanel(QStringLiteral("timeline"));
    return true;
}

} // namespace qv::ui
