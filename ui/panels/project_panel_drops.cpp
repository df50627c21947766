#include "ui/panels/project_panel.h"

#include <QMimeData>

namespace qv::ui {

// Drags out of the tree and drops onto folders, the empty page and the New Composition button.
QMimeData* ProjectPanel::mimeDataFor(const QList<QTreeWidgetItem*>&) const
{
    return new QMimeData;
}

bool ProjectPanel::handleDrop(const QMimeData*, qint64, QObject*)
{
    return false;
}

bool ProjectPanel::newCompositionsFromMime(const QMimeData*, QObject*)
{
    return false;
}

} // namespace qv::ui
