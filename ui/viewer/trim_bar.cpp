/*
 * A horizontal bar shows a trim range (in and out) and a current time across a duration, and lets
 * the user drag either trim handle or the playhead. xOfTime and timeAtX map time to pixels
 * linearly across the width minus a margin on each side; painting and mouse handling both use
 * them. A press picks a drag mode, each move calls dragTo until release clears it, and dragTo
 * emits timeChanged or rangeChanged. setRange and setTime store their values unclamped and emit
 * nothing, while setDuration clamps every stored value into the new duration.
 */
#include "ui/viewer/trim_bar.h"

#include "ui/kit/theme.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double kMargin = 8.0;
constexpr double kTrimGrabDistance = 5.0;
constexpr double kGrooveHeight = 6.0;

// Held in m_dragMode; NoDrag means mouse moves only update the cursor.
enum DragMode { NoDrag = 0, TimeDrag = 1, InDrag = 2, OutDrag = 3 };

} // namespace

TrimBar::TrimBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    Theme::updateOnChange(this);
}

TrimBar::~TrimBar() = default;

QSize TrimBar::sizeHint() const
{
    return QSize(240, 22);
}

void TrimBar::setDuration(double seconds)
{
    m_duration = std::max(seconds, 0.0);
    m_in = std::clamp(m_in, 0.0, m_duration);
    // In is clamped first so out can be held at or above it: duration 4 with in 5, out 6 gives in
    // 4, out 4.
    m_out = std::clamp(m_out, m_in, m_duration);
    m_time = std::clamp(m_time, 0.0, m_duration);
    update();
}

void TrimBar::setRange(double in, double out)
{
    m_in = in;
    m_out = out;
    update();
}

void TrimBar::setTime(double time)
{
    m_time = time;
    update();
}

double TrimBar::xOfTime(double time) const
{
    const double fraction = m_duration > 0.0 ? time / m_duration : 0.0;
    // The max keeps a bar narrower than its margins from getting a zero or negative scale: width
    // 216, duration 10, time 5 gives 0.5 × 200 + 8 = 108.
    return fraction * std::max(width() - 2 * kMargin, 1.0) + kMargin;
}

double TrimBar::timeAtX(double x) const
{
    // Inverse of xOfTime, clamped so drags past either end pin to 0 or the duration.
    return std::clamp((x - kMargin) / std::max(width() - 2 * kMargin, 1.0), 0.0, 1.0) * m_duration;
}

void TrimBar::mousePressEvent(QMouseEvent* event)
{
    // With no duration no drag starts, so later moves only set the arrow cursor.
    if (event->button() != Qt::LeftButton || m_duration <= 0.0)
        return;
    const double x = event->position().x();
    const double toIn = std::abs(x - xOfTime(m_in));
    const double toOut = std::abs(x - xOfTime(m_out));
    const double toTime = std::abs(x - xOfTime(m_time));
    // Where the handles overlap the in handle wins, so a collapsed range can still be opened to the right.
    if (toIn <= kTrimGrabDistance && toIn <= toOut && toIn <= toTime)
        m_dragMode = InDrag;
    else if (toOut <= kTrimGrabDistance && toOut <= toTime)
        m_dragMode = OutDrag;
    else
        m_dragMode = TimeDrag;
    // Applied at once, so a plain click jumps the playhead or handle to the pointer.
    dragTo(x);
}

void TrimBar::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (m_dragMode != NoDrag) {
        dragTo(x);
        return;
    }
    const bool overHandle = m_duration > 0.0 && (std::abs(x - xOfTime(m_in)) <= kTrimGrabDistance ||
                                                 std::abs(x - xOfTime(m_out)) <= kTrimGrabDistance);
    setCursor(overHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void TrimBar::mouseReleaseEvent(QMouseEvent*)
{
    // Any button's release ends the drag.
    m_dragMode = NoDrag;
}

void TrimBar::dragTo(double x)
{
    const double t = timeAtX(x);
    if (m_dragMode == TimeDrag) {
        // timeChanged fires only on a real change, while rangeChanged fires on every move of a
        // trim handle.
        if (t != m_time) {
            m_time = t;
            emit timeChanged(t);
        }
    } else if (m_dragMode == InDrag) {
        // In cannot pass out, and out below cannot drop below in, so the range never inverts.
        m_in = std::min(m_out, t);
        emit rangeChanged(m_in, m_out);
    } else if (m_dragMode == OutDrag) {
        m_out = std::max(m_in, t);
        emit rangeChanged(m_in, m_out);
    }
    update();
}

void TrimBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(Theme::panelHeader));
    // The groove is drawn even with no duration; only the range and markers are skipped.
    const QRectF groove(kMargin, height() / 2.0 - kGrooveHeight / 2.0, width() - 2 * kMargin, kGrooveHeight);
    painter.fillRect(groove, Theme::color(Theme::sliderGroove));
    if (m_duration <= 0.0)
        return;
    const double inX = xOfTime(m_in);
    const double outX = xOfTime(m_out);
    const double timeX = xOfTime(m_time);
    painter.fillRect(QRectF(inX, groove.top(), outX - inX, groove.height()), Theme::color(Theme::layerBar));

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::textBright));
    // The in marker leans left of its time and the out marker right, so a collapsed range still
    // shows two bars.
    painter.drawRect(QRectF(inX - 2, groove.top() - 4, 3, groove.height() + 8));
    painter.drawRect(QRectF(outX - 1, groove.top() - 4, 3, groove.height() + 8));

    painter.setBrush(Theme::color(Theme::currentTime));
    painter.drawRect(QRectF(timeX - 0.5, 2, 1.5, height() - 4));
    // Downward triangle marking the playhead at the top of the bar.
    const QPointF head[] = {{timeX - 4.5, 2}, {timeX + 5.5, 2}, {timeX + 0.5, 8}};
    painter.drawPolygon(head, 3);
}

} // namespace qv::ui
