/*
 * Holds the tool id strings, the order in which shape tools cycle, the translated labels and icon
 * names for shape tools and pen modes, and ToolSettings' setters. Labels are translated under the
 * tools bar's context, so they share its translations. cycleShapeTool reads the active tool from
 * UiState, stores the chosen shape in ToolSettings as the remembered one, and then makes it the
 * active tool.
 */
#include "ui/viewer/tool_settings.h"

#include "ui/kit/ui_state.h"

#include <QCoreApplication>

namespace qv::ui {

const QString ToolIds::selection = QStringLiteral("selection");
const QString ToolIds::hand = QStringLiteral("hand");
const QString ToolIds::zoom = QStringLiteral("zoom");
const QString ToolIds::rotate = QStringLiteral("rotate");
const QString ToolIds::panBehind = QStringLiteral("pan-behind");
const QString ToolIds::rectangle = QStringLiteral("rectangle");
const QString ToolIds::roundedRect = QStringLiteral("rounded-rect");
const QString ToolIds::ellipse = QStringLiteral("ellipse");
const QString ToolIds::polygon = QStringLiteral("polygon");
const QString ToolIds::star = QStringLiteral("star");
const QString ToolIds::pen = QStringLiteral("pen");
const QString ToolIds::text = QStringLiteral("text");

// These literals must match the ToolIds values, since isShapeTool, cycling and the tools bar's
// shape menu all compare ids by exact, case-sensitive text.
const QStringList shapeToolIds{QStringLiteral("rectangle"), QStringLiteral("rounded-rect"), QStringLiteral("ellipse"),
                               QStringLiteral("polygon"), QStringLiteral("star")};

bool isShapeTool(const QString& toolId)
{
    return shapeToolIds.contains(toolId, Qt::CaseSensitive);
}

// The final return covers "rectangle" and also any unknown id, such as "pen".
QString shapeToolLabel(const QString& toolId)
{
    if (toolId == QLatin1String("rounded-rect"))
        return QCoreApplication::translate("qv::ui::ToolsBar", "Rounded Rectangle Tool");
    if (toolId == QLatin1String("ellipse"))
        return QCoreApplication::translate("qv::ui::ToolsBar", "Ellipse Tool");
    if (toolId == QLatin1String("polygon"))
        return QCoreApplication::translate("qv::ui::ToolsBar", "Polygon Tool");
    if (toolId == QLatin1String("star"))
        return QCoreApplication::translate("qv::ui::ToolsBar", "Star Tool");
    return QCoreApplication::translate("qv::ui::ToolsBar", "Rectangle Tool");
}

// The default branch covers PenMode::Pen and any out-of-range value, so 7 or -1 reads as the pen.
QString penModeLabel(int mode)
{
    switch (mode) {
    case int(PenMode::AddVertex):
        return QCoreApplication::translate("qv::ui::ToolsBar", "Add Vertex Tool");
    case int(PenMode::DeleteVertex):
        return QCoreApplication::translate("qv::ui::ToolsBar", "Delete Vertex Tool");
    case int(PenMode::ConvertVertex):
        return QCoreApplication::translate("qv::ui::ToolsBar", "Convert Vertex Tool");
    default:
        return QCoreApplication::translate("qv::ui::ToolsBar", "Pen Tool");
    }
}

QString penModeIcon(int mode)
{
    switch (mode) {
    case int(PenMode::AddVertex):
        return QStringLiteral("tool-add-vertex");
    case int(PenMode::DeleteVertex):
        return QStringLiteral("tool-delete-vertex");
    case int(PenMode::ConvertVertex):
        return QStringLiteral("tool-convert-vertex");
    default:
        return QStringLiteral("tool-pen");
    }
}

// Each setter returns early on an equal value, so the tools bar's refresh, which is connected to
// these signals, runs only on a real change.
void ToolSettings::setPenMode(int mode)
{
    if (penMode == mode)
        return;
    penMode = mode;
    emit penModeChanged();
}

void ToolSettings::setSnapping(bool on)
{
    if (snapping == on)
        return;
    snapping = on;
    emit snappingChanged(on);
}

void ToolSettings::setShapeTool(const QString& toolId)
{
    if (shapeTool == toolId)
        return;
    shapeTool = toolId;
    emit shapeToolChanged();
}

void cycleShapeTool(UiState* ui, ToolSettings* settings)
{
    if (!ui)
        return;
    // For example, "ellipse" is at index 2, so the next tool is "polygon". "star" is at index 4,
    // and (4 + 1) % 5 gives 0, so it wraps to "rectangle". A tool that is not a shape tool, such
    // as "pen", gives -1.
    const qsizetype at = shapeToolIds.indexOf(ui->toolId());
    QString next;
    if (at >= 0)
        next = shapeToolIds[(at + 1) % shapeToolIds.size()];
    else
        next = settings ? settings->shapeTool : ToolIds::rectangle;
    // The remembered shape is stored before the tool changes, so anything reacting to the tool
    // change already sees the new shape.
    if (settings)
        settings->setShapeTool(next);
    ui->setToolId(next);
}

} // namespace qv::ui
