/*
 * A hand-painted horizontal slider: a groove, an accent fill up to the value and a round knob. A
 * left press starts a drag, emits editingStarted and jumps the value to the pointer. Moves during
 * the drag emit valueChanged for each new value. endDrag closes the drag on left release or when
 * losesPointer reports the pointer lost, and emits editingFinished once. valueAt and paintEvent
 * map between value and x with the same margins.
 */
#include "ui/panels/mini_slider.h"

#include "ui/kit/pointer_loss.h"
#include "ui/kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// The track keeps this much room at each end, so the knob is never cut off.
constexpr double kMargin = 5;
constexpr double kGrooveHeight = 3;
constexpr double kKnobRadius = 4.5;

} // namespace

MiniSlider::MiniSlider(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::updateOnChange(this);
}

void MiniSlider::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void MiniSlider::setValue(double value)
{
    m_value = value;
    update();
}

double MiniSlider::valueAt(double x) const
{
    // t is x's place along the track, clamped to 0..1; the max with 1.0 keeps the divisor positive
    // below 10 px width. Example: width 110, x 55 gives t = 50 / 100 = 0.5, so a 0..100 range
    // yields 50.
    const double t = std::clamp((x - kMargin) / std::max(width() - 2 * kMargin, 1.0), 0.0, 1.0);
    return m_minimum + t * (m_maximum - m_minimum);
}

QSize MiniSlider::sizeHint() const
{
    return {96, 22};
}

QSize MiniSlider::minimumSizeHint() const
{
    return {36, 22};
}

void MiniSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // m_dragging is set before editingStarted, so receivers already see isDragging true; the press
    // emits valueChanged even when the value did not move.
    m_dragging = true;
    emit editingStarted();
    m_value = valueAt(event->position().x());
    update();
    emit valueChanged(m_value);
}

void MiniSlider::mouseMoveEvent(QMouseEvent* event)
{
    // Moves that arrive outside a drag are ignored.
    if (!m_dragging)
        return;
    const double v = valueAt(event->position().x());
    // Written so that a NaN on either side counts as a change.
    if (!(v == m_value)) {
        m_value = v;
        update();
        emit valueChanged(v);
    }
}

void MiniSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
}

bool MiniSlider::event(QEvent* event)
{
    if (losesPointer(event, this))
        endDrag();
    return QWidget::event(event);
}

void MiniSlider::endDrag()
{
    // The guard makes editingFinished fire once per drag even when a release and a pointer loss
    // both arrive.
    if (!m_dragging)
        return;
    m_dragging = false;
    emit editingFinished();
}

void MiniSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // With minimum equal to maximum this is 0/0 (NaN, knob drawn at the left) or an infinity that
    // the clamp pins to an end.
    double t = (m_value - m_minimum) / (m_maximum - m_minimum);
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double w = width();
    const double middle = height() / 2.0;
    const double x = kMargin + t * (w - 2 * kMargin);
    const double top = middle - kGrooveHeight / 2;
    const double radius = kGrooveHeight / 2;

    painter.setBrush(Theme::color(Theme::sliderGroove));
    painter.drawRoundedRect(QRectF(kMargin, top, w - 2 * kMargin, kGrooveHeight), radius, radius);
    // A disabled slider draws no accent fill and a knob in the disabled text colour.
    if (isEnabled()) {
        painter.setBrush(Theme::color(Theme::accent));
        painter.drawRoundedRect(QRectF(kMargin, top, x - kMargin, kGrooveHeight), radius, radius);
    }
    painter.setBrush(Theme::color(isEnabled() ? Theme::sliderHandle : Theme::textDisabled));
    painter.drawEllipse(QPointF(x, middle), kKnobRadius, kKnobRadius);
}

} // namespace qv::ui
