/*
 * Draws a row of segments inside one rounded frame and handles hover, tool tips, clicks and arrow
 * keys itself. Each geometric query, whether hit testing, tool-tip rectangles or painting,
 * recomputes the spans through the static segmentSpans from the current width, so no cached layout
 * has to be invalidated on resize. m_current and m_hovered are indices into m_segments, with -1
 * meaning none. User input reaches currentChanged and segmentClicked only through activateSegment,
 * which refuses disabled segments.
 */
#include "ui/kit/segmented_control.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace qv::ui {

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent)
{
    // With tab focus only, a click selects a segment without taking focus, so the accent frame in
    // paintEvent marks keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    // Tracking delivers moves with no button pressed, which the hover highlight needs.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(Theme::uiFont());
    Theme::updateOnChange(this);
}

int SegmentedControl::addSegment(const QString& text, const QString& iconName, const QString& toolTip)
{
    m_segments.append(Segment{text, iconName, toolTip, true});
    if (m_current < 0)
        m_current = 0;
    updateGeometry();
    update();
    return count() - 1;
}

void SegmentedControl::clearSegments()
{
    m_segments.clear();
    m_current = -1;
    m_hovered = -1;
    updateGeometry();
    update();
}

void SegmentedControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        index = -1;
    if (index == m_current)
        return;
    m_current = index;
    update();
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled)
{
    if (index < 0 || index >= count())
        return;
    m_segments[index].enabled = enabled;
    update();
}

QString SegmentedControl::segmentText(int index) const
{
    return index >= 0 && index < count() ? m_segments[index].text : QString();
}

int SegmentedControl::naturalWidth(const Segment& segment) const
{
    const bool hasIcon = !segment.iconName.isEmpty();
    const bool hasText = !segment.text.isEmpty();
    // The natural width is 8 px of padding on each side, a 16 px icon, a 4 px gap when both an
    // icon and text are shown, and the text's advance. For example, an icon alone gives 32, and an
    // icon with 40 px of text gives 16 + 16 + 4 + 40 = 76.
    return 16 + (hasIcon ? 16 : 0) + (hasIcon && hasText ? 4 : 0) +
           QFontMetrics(Theme::uiFont()).horizontalAdvance(segment.text);
}

QList<int> SegmentedControl::naturalWidths() const
{
    QList<int> widths;
    widths.reserve(count());
    for (const Segment& segment : m_segments)
        widths.append(naturalWidth(segment));
    return widths;
}

QList<std::pair<int, int>> SegmentedControl::segmentSpans(const QList<int>& naturalWidths, int width)
{
    QList<std::pair<int, int>> spans;
    if (naturalWidths.isEmpty())
        return spans;
    int natural = 0;
    for (const int w : naturalWidths)
        natural += w;
    // The spare width is split evenly as a fraction. Edges accumulate as doubles and each is
    // rounded once, so rounding does not drift across segments, and each left edge equals the
    // previous right edge. For example, naturals (30, 30, 30) in width 100 give a share of 10/3
    // and the spans 0–33, 33–67 and 67–100.
    const double share = double(std::max(width - natural, 0)) / naturalWidths.size();
    double edge = 0;
    for (int i = 0; i < naturalWidths.size(); ++i) {
        const int left = int(std::lround(edge));
        edge += naturalWidths[i] + share;
        // When the control is narrower than the natural total, the share is 0 and the last span
        // ends at that total, past the widget's right edge.
        const int right = i + 1 == naturalWidths.size() ? std::max(width, natural) : int(std::lround(edge));
        spans.append({left, right});
    }
    return spans;
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (index < 0 || index >= count())
        return QRect();
    // naturalWidths has one entry per segment, so an index that passed the range check is valid in
    // the spans.
    const auto span = segmentSpans(naturalWidths(), width())[index];
    return QRect(span.first, 0, span.second - span.first, height());
}

int SegmentedControl::segmentAt(const QPoint& point) const
{
    const auto spans = segmentSpans(naturalWidths(), width());
    if (point.y() < 0 || point.y() >= height())
        return -1;
    for (int i = 0; i < spans.size(); ++i) {
        if (point.x() >= spans[i].first && point.x() < spans[i].second)
            return i;
    }
    return -1;
}

QSize SegmentedControl::sizeHint() const
{
    int natural = 0;
    for (const Segment& segment : m_segments)
        natural += naturalWidth(segment);
    // The height is fixed at 24 and the width is never below 24, so an empty control still has a
    // small square.
    return QSize(std::max(natural, 24), 24);
}

QSize SegmentedControl::minimumSizeHint() const
{
    // Using the full natural width as the minimum keeps layouts from squeezing segments below
    // their content.
    return sizeHint();
}

bool SegmentedControl::event(QEvent* event)
{
    // Every tool-tip event is consumed here, so the widget-wide tool tip never shows. A segment
    // without a tip hides any tip that is showing, and the rectangle passed keeps a tip only while
    // the pointer stays in its segment.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = segmentAt(help->pos());
        if (index >= 0 && !m_segments[index].toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), m_segments[index].toolTip, this, segmentRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px antialiased border on pixel centres, so it is drawn
    // crisp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1));
    painter.setBrush(Theme::color(Theme::panelHeader));
    painter.drawRoundedRect(frame, 3, 3);

    QPainterPath clip;
    // Highlights are clipped to a path inset from the frame, so the fills keep the rounded corners
    // and leave the border visible.
    clip.addRoundedRect(frame.adjusted(1, 1, -1, -1), 2.5, 2.5);
    const QList<int> naturals = naturalWidths();
    const auto spans = segmentSpans(naturals, width());
    const QFontMetrics metrics(font());
    for (int i = 0; i < spans.size(); ++i) {
        const Segment& segment = m_segments[i];
        const QRect bounds(spans[i].first, 0, spans[i].second - spans[i].first, height());
        const bool usable = segment.enabled && isEnabled();
        const bool current = i == m_current;
        // The current segment is highlighted even when disabled; the hover highlight shows only on
        // usable segments.
        if (current || (i == m_hovered && usable)) {
            painter.save();
            painter.setClipPath(clip);
            painter.fillRect(bounds, Theme::color(current ? Theme::selection : Theme::hover));
            painter.restore();
        }
        // Each segment after the first draws a divider on its left edge, which is also the
        // previous segment's right edge.
        if (i > 0) {
            painter.setPen(QPen(Theme::color(Theme::borderLight), 1));
            const qreal x = bounds.left() + 0.5;
            painter.drawLine(QPointF(x, 1.5), QPointF(x, height() - 1.5));
        }

        const QColor ink = Theme::color(!usable ? Theme::textDisabled : current ? Theme::selectionText : Theme::text);
        // naturals[i] includes 16 px of padding, so the content is naturals[i] - 16 wide, and this
        // offset centres it. For example, a 100 px segment with a natural width of 76 starts its
        // content at left + 20.
        int x = bounds.left() + (bounds.width() - naturals[i] + 16) / 2;
        if (!segment.iconName.isEmpty()) {
            Theme::paintIcon(&painter, QRectF(x, (height() - 16) / 2.0, 16, 16), segment.iconName, ink);
            // 20 is the 16 px icon plus the 4 px gap that naturalWidth counts.
            x += 20;
        }
        if (!segment.text.isEmpty()) {
            painter.setPen(ink);
            // The width is clamped at 0 so a narrow span never yields a negative rectangle.
            painter.drawText(QRect(x, 0, std::max(bounds.right() + 1 - x, 0), height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, segment.text);
        }
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    // A press outside every segment gives -1, which activateSegment ignores; the press is accepted
    // either way.
    if (event->button() == Qt::LeftButton)
        activateSegment(segmentAt(event->position().toPoint()));
    event->accept();
}

void SegmentedControl::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(segmentAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void SegmentedControl::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void SegmentedControl::setHovered(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    update();
}

int SegmentedControl::enabledFrom(int start, int step) const
{
    // The walk stops at either end, so the search never wraps around.
    for (int i = start; i >= 0 && i < count(); i += step) {
        if (m_segments[i].enabled)
            return i;
    }
    return -1;
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    if (count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        // Clamping keeps the start in range. With no current segment (-1), Left and Right both
        // start at segment 0. On the first segment, Left starts at that segment itself, so the
        // selection stays put.
        target = enabledFrom(std::clamp(m_current - 1, 0, count() - 1), -1);
        break;
    case Qt::Key_Right:
        target = enabledFrom(std::clamp(m_current + 1, 0, count() - 1), +1);
        break;
    case Qt::Key_Home:
        target = enabledFrom(0, +1);
        break;
    case Qt::Key_End:
        target = enabledFrom(count() - 1, -1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // When there is no enabled segment in that direction, the selection stays as it is, but the
    // key is still accepted.
    if (target >= 0)
        activateSegment(target);
    event->accept();
}

void SegmentedControl::activateSegment(int index)
{
    if (index < 0 || index >= count() || !m_segments[index].enabled)
        return;
    // currentChanged is sent only on a real change, whereas segmentClicked is sent on every
    // activation.
    const bool changed = index != m_current;
    m_current = index;
    update();
    if (changed)
        emit currentChanged(index);
    emit segmentClicked(index);
}

} // namespace qv::ui
