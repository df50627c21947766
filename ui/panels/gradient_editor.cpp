/*
 * Draws a gradient bar with one marker per stop, and lets the user add, select, drag, reposition
 * and remove stops with the mouse or with the colour, position and remove fields under the bar.
 * Each edit changes m_stops in place, calls resortSelected so the stops stay in position order
 * with m_selected following the moved stop, refreshes the fields and repaints, then emits
 * gradientChanged. Clicks and button presses wrap their change in editingStarted and
 * editingFinished at once. A marker drag emits started on its first move and finished in endDrag
 * or on removal. The editor removes a stop only while more than two remain.
 */
#include "ui/panels/gradient_editor.h"

#include "ui/kit/color_button.h"
#include "ui/kit/color_painting.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QIcon>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double barLeft = 6;
constexpr double barHeight = 18;
// The markers hang under the bar, from its bottom edge down to y = 27.
constexpr double markerHalfWidth = 4.5;
constexpr double markerShoulder = 22.5;
constexpr double markerBase = 27;
// The hit area is wider than the drawn marker (6.5 against 4.5 half-width) and, from the values
// below, spans y 15 to 31.5, starting just above the bar's bottom edge.
constexpr double markerHitHalfWidth = 6.5;
constexpr double markerHitTop = barHeight - 1 - 2;
constexpr double markerHitBottom = barHeight - 1 + 14.5;
// A click this far under the bar still adds a stop.
constexpr int addReach = 9;
// A marker dragged further below the widget than this is removed.
constexpr double removeDistance = 24;

} // namespace

GradientEditor::GradientEditor(QWidget* parent) : QWidget(parent), m_stops(QColor(Qt::black), QColor(Qt::white))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::updateOnChange(this);

    m_colorButton = new ColorButton(this);
    m_colorButton->setObjectName(QStringLiteral("gradientStopColor"));
    m_colorButton->setAlphaEnabled(true);
    m_colorButton->setToolTip(tr("Colour of the selected stop"));

    m_positionField = new ScrubValue(this);
    m_positionField->setObjectName(QStringLiteral("gradientStopPosition"));
    // The field shows percent while stops store 0..1; the handlers multiply or divide by 100.
    m_positionField->setRange(0, 100);
    m_positionField->setDecimals(1);
    m_positionField->setSuffix(QStringLiteral("%"));
    m_positionField->setStep(0.5);

    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("gradientStopRemove"));
    m_removeButton->setIcon(Theme::icon(QStringLiteral("minus")));
    m_removeButton->setAutoRaise(true);
    m_removeButton->setToolTip(tr("Remove the selected stop"));

    connect(m_colorButton, &ColorButton::editingStarted, this, &GradientEditor::editingStarted);
    connect(m_colorButton, &ColorButton::editingFinished, this, &GradientEditor::editingFinished);
    // Only the colour changes, so the order is unaffected and no re-sort is needed.
    connect(m_colorButton, &ColorButton::colorChanged, this, [this](const QColor& color) {
        if (!hasValidSelection())
            return;
        m_stops.stops[m_selected].color = color;
        update();
        emit gradientChanged();
    });

    connect(m_positionField, &ScrubValue::editingStarted, this, &GradientEditor::editingStarted);
    connect(m_positionField, &ScrubValue::editingFinished, this, &GradientEditor::editingFinished);
    connect(m_positionField, &ScrubValue::valueChanged, this, [this](double value) {
        if (!hasValidSelection())
            return;
        // For example 37.5 becomes 0.375; resortSelected then moves the stop into order and
        // m_selected follows it.
        m_stops.stops[m_selected].position = value / 100.0;
        resortSelected();
        update();
        emit gradientChanged();
    });

    connect(m_removeButton, &QToolButton::clicked, this, [this] {
        // At two stops the button does nothing, and the removal is bracketed as one edit.
        if (!hasValidSelection() || m_stops.stops.size() <= 2)
            return;
        emit editingStarted();
        removeSelected();
        emit gradientChanged();
        emit editingFinished();
    });

    placeFields();
    syncFields();
}

void GradientEditor::setGradient(const model::Gradient& gradient)
{
    m_stops = gradient;
    const int count = int(m_stops.stops.size());
    // Clamps a selection past the end, e.g. 4 with a new 3-stop gradient becomes 2. An empty
    // gradient gives -1, and a -1 selection moves to 0 once stops exist.
    if (m_selected >= count)
        m_selected = count - 1;
    if (m_selected < 0 && count > 0)
        m_selected = 0;
    syncFields();
    update();
}

QRectF GradientEditor::barRect() const
{
    // Leaves 6 px on each side with at least 10 px of bar, e.g. width 200 gives a bar from 6 to
    // 194, 188 wide.
    return QRectF(barLeft, 0, std::max(width() - 12, 10), barHeight);
}

double GradientEditor::markerX(int index) const
{
    const QRectF bar = barRect();
    // With width 200, a stop at 0.5 sits at 6 + 188 * 0.5 = 100.
    return bar.left() + bar.width() * m_stops.stops.at(index).position;
}

QSize GradientEditor::sizeHint() const
{
    return {200, 55};
}

QSize GradientEditor::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

bool GradientEditor::hasValidSelection() const
{
    return m_selected >= 0 && m_selected < m_stops.stops.size();
}

double GradientEditor::positionAt(double x) const
{
    const QRectF bar = barRect();
    // The inverse of markerX, so x = 100 at width 200 gives 0.5; points beyond the bar clamp to
    // its ends.
    return std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0);
}

int GradientEditor::markerAt(QPointF position) const
{
    if (position.y() < markerHitTop || position.y() > markerHitBottom)
        return -1;
    // Searches from the last stop because later markers are painted on top, so the visible one
    // wins where markers overlap.
    for (int i = int(m_stops.stops.size()) - 1; i >= 0; --i) {
        if (std::abs(position.x() - markerX(i)) <= markerHitHalfWidth)
            return i;
    }
    return -1;
}

void GradientEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press that Qt delivers without the release of an earlier drag still closes that drag's edit.
    endDrag();

    const QPointF position = event->position();
    const int hit = markerAt(position);
    // Pressing a marker only selects it and arms a drag; no edit signal is sent until the pointer
    // moves.
    if (hit >= 0) {
        m_selected = hit;
        m_pressed = true;
        syncFields();
        update();
        return;
    }

    const QRectF bar = barRect();
    const QPoint rounded(int(std::lround(position.x())), int(std::lround(position.y())));
    // The add area is the bar extended 9 px down, y 0 to 27, and the point is rounded for the
    // integer QRect test. Markers are tested first, so clicking one selects it rather than adding
    // a stop.
    const QRect addArea(int(bar.left()), int(bar.top()), int(bar.width()), int(bar.height()) + addReach);
    if (!addArea.contains(rounded))
        return;
    const double t = positionAt(position.x());
    emit editingStarted();
    // The new stop takes the colour the gradient already has there, so the look is unchanged until
    // it is edited.
    m_stops.stops.append({t, m_stops.colorAt(t)});
    m_selected = int(m_stops.stops.size()) - 1;
    resortSelected();
    syncFields();
    update();
    emit gradientChanged();
    emit editingFinished();
}

void GradientEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !hasValidSelection())
        return;
    // The first move opens the edit, so a press and release without movement emits nothing.
    if (!m_dragged) {
        m_dragged = true;
        emit editingStarted();
    }
    const QPointF position = event->position();
    // More than 24 px below the widget, e.g. y > 79 at height 55, removes the stop. With two stops
    // the marker keeps following x instead.
    if (position.y() > height() + removeDistance && m_stops.stops.size() > 2) {
        removeSelected();
        m_pressed = false;
        m_dragged = false;
        emit gradientChanged();
        emit editingFinished();
        return;
    }
    // Only x moves a stop while dragging; y matters only for removal.
    m_stops.stops[m_selected].position = positionAt(position.x());
    resortSelected();
    syncFields();
    update();
    emit gradientChanged();
}

void GradientEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void GradientEditor::endDrag()
{
    // Finishes only when a move emitted editingStarted, so the started and finished signals always
    // come in pairs.
    const bool finish = m_pressed && m_dragged;
    m_pressed = false;
    m_dragged = false;
    if (finish)
        emit editingFinished();
}

bool GradientEditor::event(QEvent* event)
{
    // No release will come: the marker stays where the drag left it, as one edit.
    if (losesPointer(event, this))
        endDrag();
    return QWidget::event(event);
}

void GradientEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The remove button is anchored to the right edge, so the fields are placed again on each
    // resize.
    placeFields();
}

void GradientEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bar = barRect();
    // The checkerboard shows through translucent stops.
    paintCheckerboard(&painter, bar, 6);

    // Qt keeps one colour per position, so a hard edge (two stops at one position) gets the later stop a hair
    // further on, as the colour lookup treats it.
    QLinearGradient fill(bar.left(), 0, bar.left() + bar.width(), 0);
    // Starting at -1 means the first stop is never nudged. For two stops at 0.5 the second is
    // drawn at 0.500001; at 1.0 there is no room, so both go to 1.0 and the later colour wins.
    double previous = -1;
    for (const model::GradientStop& stop : std::as_const(m_stops.stops)) {
        double position = qBound(0.0, stop.position, 1.0);
        if (position == previous && position < 1.0)
            position = std::min(previous + 1e-6, 1.0);
        fill.setColorAt(position, stop.color);
        previous = position;
    }
    painter.fillRect(bar, fill);

    painter.setPen(Theme::color(Theme::borderLight));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the outline inside the bar.
    painter.drawRect(bar.adjusted(0, 0, -1, -1));

    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPen selectedPen(Theme::color(Theme::accent), 1.6);
    const QPen markerPen(Theme::color(Theme::textDim), 1.0);
    for (int i = 0; i < m_stops.stops.size(); ++i) {
        const double x = markerX(i);
        QPainterPath marker;
        // The marker points up at the bar's bottom edge, widens to its shoulders at 22.5 and ends
        // flat at 27.
        marker.moveTo(x, barHeight);
        marker.lineTo(x + markerHalfWidth, markerShoulder);
        marker.lineTo(x + markerHalfWidth, markerBase);
        marker.lineTo(x - markerHalfWidth, markerBase);
        marker.lineTo(x - markerHalfWidth, markerShoulder);
        marker.closeSubpath();
        QColor color = m_stops.stops.at(i).color;
        // Opaque fill keeps the marker of a transparent stop visible in its hue.
        color.setAlpha(255);
        painter.setPen(i == m_selected ? selectedPen : markerPen);
        painter.setBrush(color);
        painter.drawPath(marker);
    }
}

void GradientEditor::placeFields()
{
    // The fields sit in a fixed row from y 33 to 55, which matches the 55 px height of sizeHint.
    m_colorButton->setGeometry(6, 35, 36, 18);
    m_positionField->setGeometry(50, 33, 64, 22);
    m_removeButton->setGeometry(width() - 28, 33, 22, 22);
}

void GradientEditor::syncFields()
{
    const bool valid = hasValidSelection();
    m_colorButton->setEnabled(valid);
    m_positionField->setEnabled(valid);
    // Remove is enabled under the same rule the click handler checks, more than two stops.
    m_removeButton->setEnabled(valid && m_stops.stops.size() > 2);
    if (!valid)
        return;
    const model::GradientStop& stop = m_stops.stops.at(m_selected);
    m_colorButton->setColor(stop.color);
    m_positionField->setValue(stop.position * 100.0);
}

void GradientEditor::resortSelected()
{
    if (!hasValidSelection())
        return;
    // The stop is taken out, then reinserted before the first stop strictly later than it. Ties
    // therefore put it last among equals: moving stop 0 of [0, 0.5, 1] to 0.5 gives [0.5, 0.5
    // (moved), 1] with m_selected 1.
    const model::GradientStop stop = m_stops.stops.takeAt(m_selected);
    const auto later = std::find_if(m_stops.stops.cbegin(), m_stops.stops.cend(),
                                    [&](const model::GradientStop& other) { return other.position > stop.position; });
    m_selected = int(later - m_stops.stops.cbegin());
    m_stops.stops.insert(m_selected, stop);
}

void GradientEditor::removeSelected()
{
    // Callers check for a valid selection first. The selection then points at the next stop, or at
    // the new last one, e.g. removing index 3 of 4 selects 2.
    m_stops.stops.removeAt(m_selected);
    m_selected = std::min(m_selected, int(m_stops.stops.size()) - 1);
    syncFields();
    update();
}

} // namespace qv::ui
