#include "ui/kit/ui_state.h"

#include <QtGlobal>

namespace qv::ui {

UiState::UiState(QObject* parent)
    : QObject(parent), m_toolId(QStringLiteral("selection")), m_fillColor(QColor::fromRgb(76, 154, 255))
{
}

UiState::~UiState() = default;

void UiState::setToolId(const QString& toolId)
{
    if (toolId.isEmpty() || toolId == m_toolId)
        return;
    m_toolId = toolId;
    emit toolChanged(m_toolId);
}

void UiState::setDrawTarget(int target)
{
    if (target == m_drawTarget)
        return;
    m_drawTarget = target;
    emit drawTargetChanged();
}

void UiState::setFillColor(const QColor& color)
{
    if (color == m_fillColor)
        return;
    m_fillColor = color;
    emit colorsChanged();
}

void UiState::setStrokeColor(const QColor& color)
{
    if (color == m_strokeColor)
        return;
    m_strokeColor = color;
    emit colorsChanged();
}

void UiState::setStrokeWidth(double width)
{
    // Relative: a difference below one part in 10^12 of the smaller width is no change.
    if (width == m_strokeWidth || qFuzzyCompare(width, m_strokeWidth))
        return;
    m_strokeWidth = width;
    emit colorsChanged();
}

void UiState::setTextEditing(model::Id layerId, int selectionStart, int selectionEnd)
{
    if (layerId == m_textLayer && selectionStart == m_textSelectionStart && selectionEnd == m_textSelectionEnd)
        return;
    m_textLayer = layerId;
    m_textSelectionStart = selectionStart;
    m_textSelectionEnd = selectionEnd;
    emit textEditingChanged();
}

void UiState::requestPointPick(const model::PropertyRef& property)
{
    m_pickProperty = property;
    m_pickingPoint = true;
    emit pointPickRequested(m_pickProperty);
}

void UiState::finishPointPick()
{
    if (!m_pickingPoint)
        return;
    m_pickingPoint = false;
    emit pointPickFinished();
}

void UiState::setShowTimecode(bool show)
{
    if (show == m_showTimecode)
        return;
    m_showTimecode = show;
    emit timeDisplayChanged();
}

} // namespace qv::ui
