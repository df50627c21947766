// The viewer panel and the tools panel, made together around the one ToolSettings they share.
#pragma once

#include <QList>

class QObject;

namespace qv::ui {

class IPanel;

// The viewer panel first, then the tools panel; all three objects are children of parent.
QList<IPanel*> createViewerPanels(QObject* parent);

} // namespace qv::ui
