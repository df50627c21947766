/*
 * The effect list's tree widget. A dragged selection carries the first row's effect id, as UTF-8,
 * under the effect MIME type. A left press on the star column of an effect row toggles that
 * effect's favourite on the panel instead of selecting or dragging.
 */
#include "ui/panels/effect_tree.h"

#include "ui/kit/drag_formats.h"
#include "ui/panels/effects_panel.h"

#include <QMimeData>
#include <QMouseEvent>

namespace qv::ui {

EffectTree::EffectTree(EffectsPanel* panel, QWidget* parent) : QTreeWidget(parent), m_panel(panel) {}

QStringList EffectTree::mimeTypes() const
{
    return {QString::fromLatin1(effectMimeType)};
}

QMimeData* EffectTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Section rows have no effect id, so dragging one yields no data and no drag.
    if (items.isEmpty() || !items.first())
        return nullptr;
    const QString effectId = items.first()->data(0, EffectsPanel::effectIdRole).toString();
    if (effectId.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(effectMimeType), effectId.toUtf8());
    return data;
}

void EffectTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint position = event->position().toPoint();
        QTreeWidgetItem* item = itemAt(position);
        const QString effectId = item ? item->data(0, EffectsPanel::effectIdRole).toString() : QString();
        // The star is a toggle, not a row: the press neither selects nor starts a drag.
        if (!effectId.isEmpty() && columnAt(position.x()) == starColumn) {
            m_panel->toggleFavourite(effectId);
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

} // namespace qv::ui
