// ToolSettings: the per-tool options the tools bar, the viewer and its overlays share, and the tool vocabulary.
// Kept for the session only: every start begins with the defaults.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace qv::ui {

class UiState;

// The tool ids; each has the themed icon "tool-" + id.
struct ToolIds
{
    static const QString selection;
    static const QString hand;
    static const QString zoom;
    static const QString rotate;
    static const QString panBehind;
    static const QString rectangle;
    static const QString roundedRect;
    static const QString ellipse;
    static const QString polygon;
    static const QString star;
    static const QString pen;
    static const QString text;
};

// Q cycles through them in this order.
extern const QStringList shapeToolIds;
bool isShapeTool(const QString& toolId);
// "Rectangle Tool" for anything that is not another shape tool.
QString shapeToolLabel(const QString& toolId);

enum class PenMode : int { Pen = 0, AddVertex = 1, DeleteVertex = 2, ConvertVertex = 3 };
// Any value outside 0..3 reads as the pen.
QString penModeLabel(int mode);
QString penModeIcon(int mode);

class ToolSettings : public QObject
{
    Q_OBJECT

public:
    explicit ToolSettings(QObject* parent = nullptr) : QObject(parent) {}

    // A PenMode value.
    int penMode = 0;
    // Dragged layers snap to the composition's centre and edges and to other layers.
    bool snapping = true;
    // The remembered shape tool.
    QString shapeTool = QStringLiteral("rectangle");

    // Each writer stores and signals only when the value differs.
    void setPenMode(int mode);
    void setSnapping(bool on);
    void setShapeTool(const QString& toolId);
    void requestFullSizeShape() { emit fullSizeShapeRequested(shapeTool); }

signals:
    void penModeChanged();
    void snappingChanged(bool on);
    void shapeToolChanged();
    void fullSizeShapeRequested(QString toolId);
};

// The Q key: the next shape tool after the current one, or the remembered one when no shape tool is active.
void cycleShapeTool(UiState* ui, ToolSettings* settings);

} // namespace qv::ui
