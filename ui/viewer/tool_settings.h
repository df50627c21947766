// ToolSettings: the per-tool options the tools bar, the viewer and its overlays share. Kept for the session only.
#pragma once

#include <QObject>
#include <QString>

namespace qv::ui {

class ToolSettings : public QObject
{
    Q_OBJECT

public:
    explicit ToolSettings(QObject* parent = nullptr) : QObject(parent) {}

    // The pen tool's mode.
    int penMode = 0;
    // Dragged layers snap to the composition's centre and edges and to other layers.
    bool snapping = true;
    // The remembered shape tool.
    QString shapeTool = QStringLiteral("rectangle");

signals:
    void penModeChanged();
    void snappingChanged(bool on);
    void shapeToolChanged();
    void fullSizeShapeRequested(QString toolId);
};

} // namespace qv::ui
