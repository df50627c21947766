/*
 * Fills the preview area above the tree from the first selected item: a title, detail lines by
 * item type and, for items other than folders, a thumbnail. Thumbnails come from the footage
 * manager's cache, or are requested from it, and then arrive through onThumbnailReady. Only a
 * picture for the current preview item at 192 x 108 is shown, so late answers for an earlier
 * selection are dropped. An invalidated thumbnail for the previewed item runs updatePreview again,
 * which clears the picture and asks anew.
 */
#include "model/color.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/footage_manager.h"
#include "services/session.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/text_formats.h"
#include "ui/panels/project_panel.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QStringList>

namespace qv::ui {

namespace {

QString sizeText(int width, int height)
{
    return ProjectPanel::tr("%1 x %2").arg(width).arg(height);
}

QString footageFormatLine(const model::ItemFootage& footage)
{
    // The line starts with the file's upper-cased suffix, which stays empty for a path without
    // one.
    QString line = QFileInfo(footage.path).suffix().toUpper();
    if (footage.kind == model::FootageKindSequence)
        line = ProjectPanel::tr("%1 sequence, %2")
                   .arg(line, countText(footage.sequenceFrameCount, ProjectPanel::tr("%1 frame"),
                                        ProjectPanel::tr("%1 frames")));
    if (footage.hasAudio)
        line += ProjectPanel::tr(", audio %1 kHz").arg(footage.audioSampleRate / 1000.0, 0, 'f', 1);
    return line;
}

QStringList footageLines(const model::ItemFootage& footage)
{
    QStringList lines;
    // Missing takes precedence over unreadable, so at most one of the two lines appears.
    if (footage.missing)
        lines << ProjectPanel::tr("Missing file");
    else if (!footage.unreadable.isEmpty())
        lines << ProjectPanel::tr("Unreadable file");
    // Audio-only footage has no picture size line.
    if (footage.kind != model::FootageKindAudio) {
        QString size = sizeText(footage.width, footage.height);
        if (footage.hasAlpha)
            size += ProjectPanel::tr(", alpha");
        lines << size;
    }
    if (footage.kind == model::FootageKindVideo || footage.kind == model::FootageKindSequence) {
        // An overridden frame rate is used for both the timecode and the rate shown.
        const model::FrameRate& rate = footage.frameRateOverridden ? footage.frameRateOverride : footage.frameRate;
        lines << ProjectPanel::tr("%1, %2").arg(timecodeText(model::footageDuration(footage), rate),
                                                formatFrameRate(rate));
    } else if (footage.kind == model::FootageKindAudio) {
        // Audio-only footage has no frame rate of its own, so its duration is shown at a fixed 30
        // frames per second.
        lines << timecodeText(model::footageDuration(footage), model::FrameRate{30, 1});
    }
    // Kept even when empty: a file without suffix or audio still ends on its format line.
    lines << footageFormatLine(footage);
    return lines;
}

QStringList detailLines(const model::ProjectSnapshot& snapshot, const model::Item& item)
{
    switch (item.type) {
    case model::ItemTypeFolder:
        // The count is what childItems returns for the folder.
        return {ProjectPanel::tr("Folder, %1")
                    .arg(countText(snapshot.childItems(item.id).size(), ProjectPanel::tr("%1 item"),
                                   ProjectPanel::tr("%1 items")))};
    case model::ItemTypeFootage:
        return footageLines(item.footage);
    case model::ItemTypeSolid:
        return {sizeText(item.solidSize.width(), item.solidSize.height()),
                ProjectPanel::tr("Solid, %1").arg(model::formatColor(item.solidColor))};
    case model::ItemTypeComposition: {
        const model::Composition* comp = item.composition.get();
        // A composition item without composition data shows no details.
        if (!comp)
            return {};
        return {sizeText(comp->size.width(), comp->size.height()),
                ProjectPanel::tr("%1, %2").arg(timecodeText(comp->duration, comp->frameRate),
                                               formatFrameRate(comp->frameRate)),
                countText(comp->layers.size(), ProjectPanel::tr("%1 layer"), ProjectPanel::tr("%1 layers"))};
    }
    }
    return {};
}

} // namespace

void ProjectPanel::updatePreview()
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const QList<qint64> ids = selectedIds();
    // Only the first selected id drives the preview; an id with no item gives a title but no
    // details.
    const model::Item* item = ids.isEmpty() ? nullptr : snapshot.itemById(ids.first());
    m_previewItem = item ? item->id : 0;

    // Cleared first, so a new selection never shows the previous item's picture while its own is being made.
    m_thumbnail = QImage();
    m_thumbnailLabel->setPixmap(QPixmap());

    const QString selectedText = tr("%1 items selected").arg(ids.size());
    if (!item) {
        m_previewTitle->setText(ids.isEmpty() ? QString() : selectedText);
        m_previewDetails->setText(QString());
        return;
    }

    QString title = item->name;
    if (item->type != model::ItemTypeFolder) {
        // Folders get no use count; the suffix is added only when the item is used at least once.
        const int uses = snapshot.itemUseCount(item->id);
        if (uses > 0)
            title += QStringLiteral(", ") + countText(uses, tr("used %1 time"), tr("used %1 times"));
    }
    // With several selected the title is the count, while the details still describe the first
    // item.
    m_previewTitle->setText(ids.size() > 1 ? selectedText : title);
    m_previewDetails->setText(detailLines(snapshot, *item).join(QLatin1Char('\n')));

    // Folders get no thumbnail, and without a session none is asked for.
    if (!session() || item->type == model::ItemTypeFolder)
        return;
    const QSize size(thumbnailWidth, thumbnailHeight);
    services::FootageManager* footage = session()->footageManager();
    const QImage cached = footage->cachedThumbnail(item->id, size);
    // A null cached image means none is ready, so one is requested and shown later through
    // onThumbnailReady.
    if (cached.isNull())
        footage->requestThumbnail(item->id, size);
    else
        showThumbnail(cached);
}

void ProjectPanel::showThumbnail(const QImage& image)
{
    m_thumbnail = image;
    QPixmap pixmap = QPixmap::fromImage(image);
    // The 192 x 108 image at device pixel ratio 2 fills the label's 96 x 54 logical pixels.
    pixmap.setDevicePixelRatio(2.0);
    m_thumbnailLabel->setPixmap(pixmap);
}

void ProjectPanel::onThumbnailReady(model::Id item, const QSize& size, const QImage& image)
{
    // A picture for an earlier selection or another size arrives late: ignored.
    if (item == 0 || item != m_previewItem || size != QSize(thumbnailWidth, thumbnailHeight))
        return;
    showThumbnail(image);
}

void ProjectPanel::onThumbnailInvalidated(model::Id item)
{
    // Re-running updatePreview clears the old picture and takes or requests a new one for the same
    // item.
    if (item != 0 && item == m_previewItem)
        updatePreview();
}

} // namespace qv::ui
