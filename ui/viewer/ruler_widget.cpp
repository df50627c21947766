/*
 * Draws a ruler strip along one edge of the canvas, with ticks and labels in content pixels and a
 * marker line, and turns left-button drags on it into new guides. ticks() maps the ruler's visible
 * extent back into content coordinates through the inverse of the scene's content-to-widget
 * transform. It picks a major step with majorStep() and places minor ticks at a fifth of that
 * step. paintEvent draws the background and border, then the ticks and the marker only while a
 * picture is shown. A press, its moves and its release pass canvas-mapped positions to the guides
 * overlay as begin, move and end calls, with m_dragging gating the last two.
 */
#include "ui/viewer/ruler_widget.h"

#include "ui/kit/image_view.h"
#include "ui/kit/theme.h"
#include "ui/viewer/guides_overlay.h"
#include "ui/viewer/viewer_scene.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::ui {

namespace {

// The fixed cross-size of the strip, used by both size hints.
constexpr int kThickness = 18;
// The smallest gap, in widget pixels, that majorStep() accepts between major ticks.
constexpr double kMajorSpacing = 56.0;
constexpr int kMajorLength = 17;
constexpr int kMinorLength = 5;
// Only a scale far below the canvas's smallest zoom could ask for more; the ruler then stays readable and cheap.
constexpr qint64 kMaxTicks = 20000;

// std::round rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int roundedPixel(double value)
{
    return int(std::round(value));
}

} // namespace

RulerWidget::RulerWidget(int orientation, ViewerScene* scene, GuidesOverlay* guides, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_scene(scene), m_guides(guides)
{
    const bool horizontal = orientation == Qt::Horizontal;
    // A horizontal ruler stretches in width at a fixed height, and a vertical one the other way
    // round.
    setSizePolicy(horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    setCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    setToolTip(horizontal ? QCoreApplication::translate("qv::ui::RulerWidget", "Drag down to add a horizontal guide")
                          : QCoreApplication::translate("qv::ui::RulerWidget", "Drag right to add a vertical guide"));
    Theme::updateOnChange(this);
}

RulerWidget::~RulerWidget() = default;

QSize RulerWidget::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(200, kThickness) : QSize(kThickness, 200);
}

QSize RulerWidget::minimumSizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(20, kThickness) : QSize(kThickness, 20);
}

void RulerWidget::setMarker(const QPointF& canvasPos)
{
    // On a horizontal ruler, canvasPos (120.4, 30) stores 120.4; a second call with the same x
    // returns early without a repaint.
    const double value = m_orientation == Qt::Horizontal ? canvasPos.x() : canvasPos.y();
    // A NaN never equals anything, so it always counts as a change.
    if (value == m_marker)
        return;
    m_marker = value;
    update();
}

QPointF RulerWidget::mapToCanvas(const QPointF& rulerPos) const
{
    if (!m_scene || !m_scene->canvas)
        return rulerPos;
    // QWidget::mapTo and mapFrom take integer points, so the position is rounded first. The
    // mapping goes through the shared top-level window, so the ruler and the canvas need no parent
    // relation.
    const QPoint whole(roundedPixel(rulerPos.x()), roundedPixel(rulerPos.y()));
    QWidget* top = window();
    return QPointF(m_scene->canvas->mapFrom(top, mapTo(top, whole)));
}

double RulerWidget::majorStep(double viewScale)
{
    // At viewScale 0.5, the step 100 spans only 50 widget pixels, but 200 spans 100, so 200 is
    // returned. At scale 1, 100 is the first step that reaches 56. The clamp keeps the scale
    // positive when it is zero or negative.
    static constexpr std::array<double, 13> steps{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
    const double scale = std::max(viewScale, 1e-6);
    for (const double step : steps) {
        if (step * scale >= kMajorSpacing)
            return step;
    }
    return 20000.0;
}

bool RulerWidget::showsPicture() const
{
    const ImageView* canvas = m_scene ? m_scene->canvas : nullptr;
    return canvas && !canvas->image().isNull() && canvas->canvasSize().isValid();
}

QList<RulerWidget::Tick> RulerWidget::ticks() const
{
    QList<Tick> result;
    if (!showsPicture())
        return result;
    const bool horizontal = m_orientation == Qt::Horizontal;
    const QTransform toCanvas = m_scene->compToWidget();
    const QTransform toContent = toCanvas.inverted();
    // The ruler's own pixel range is mapped through the canvas transform, which relies on the
    // ruler running flush with the canvas.
    const double first = horizontal ? toContent.map(QPointF(0, 0)).x() : toContent.map(QPointF(0, 0)).y();
    const double last = horizontal ? toContent.map(QPointF(width(), 0)).x() : toContent.map(QPointF(0, height())).y();
    const double major = majorStep(m_scene->viewScale());
    const double minor = major / 5.0;
    // Ticks are whole multiples of the minor step. With minor 20 and first = -35, floor gives -2,
    // so a tick at -40 just before the edge is still drawn.
    const qint64 from = qint64(std::floor(first / minor));
    // The range holds at most kMaxTicks + 1 ticks; the clamp to zero in reserve covers a reversed
    // range.
    const qint64 to = std::min(qint64(std::floor(last / minor)), from + kMaxTicks);
    result.reserve(int(std::max<qint64>(to - from + 1, 0)));
    for (qint64 n = from; n <= to; ++n) {
        // Multiplying rather than summing keeps far ticks free of accumulated error.
        const double g = double(n) * minor;
        const QPointF at = toCanvas.map(horizontal ? QPointF(g, 0) : QPointF(0, g));
        Tick tick;
        tick.position = roundedPixel(horizontal ? at.x() : at.y());
        // std::remainder returns a value in [-major/2, major/2], so negative positions work too.
        // With major 100: g = 100 gives 0 and is major with the label "100", while g = 120 gives
        // 20, which is not under 5, so it stays minor.
        tick.major = std::abs(std::remainder(g, major)) < minor * 0.25;
        if (tick.major)
            tick.label = QString::number(qint64(std::round(g)));
        result.append(tick);
    }
    return result;
}

void RulerWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const bool horizontal = m_orientation == Qt::Horizontal;
    painter.fillRect(rect(), Theme::color(Theme::panelHeader));
    painter.setPen(Theme::color(Theme::border));
    if (horizontal)
        painter.drawLine(QPoint(0, h - 1), QPoint(w, h - 1));
    else
        painter.drawLine(QPoint(w - 1, 0), QPoint(w - 1, h));
    // Without a picture, the early return skips the marker as well as the ticks.
    if (!showsPicture())
        return;

    const QFont font = Theme::smallFont();
    painter.setFont(font);
    const int ascent = QFontMetrics(font).ascent();
    const QColor majorColor = Theme::color(Theme::textDim);
    const QColor minorColor = Theme::color(Theme::borderLight);
    for (const Tick& tick : ticks()) {
        const int p = tick.position;
        const int length = tick.major ? kMajorLength : kMinorLength;
        painter.setPen(tick.major ? majorColor : minorColor);
        if (horizontal)
            painter.drawLine(QPoint(p, h - length), QPoint(p, h - 2));
        else
            painter.drawLine(QPoint(w - length, p), QPoint(w - 2, p));
        if (!tick.major)
            continue;
        if (horizontal) {
            painter.drawText(QPoint(p + 3, ascent + 1), tick.label);
        } else {
            painter.save();
            // Vertical labels are rotated to read bottom to top. Their baseline sits at x = ascent
            // + 1, and the text starts 3 pixels above the tick.
            painter.translate(ascent + 1, p - 3);
            painter.rotate(-90.0);
            painter.drawText(QPoint(0, 0), tick.label);
            painter.restore();
        }
    }

    // A negative marker fails this test and so stays hidden, and so does a NaN. The stored canvas
    // coordinate is drawn directly as a ruler pixel.
    if (m_marker >= 0.0) {
        const int m = roundedPixel(m_marker);
        painter.setPen(Theme::color(Theme::accent));
        if (horizontal)
            painter.drawLine(QPoint(m, 0), QPoint(m, h));
        else
            painter.drawLine(QPoint(0, m), QPoint(w, m));
    }
}

void RulerWidget::mousePressEvent(QMouseEvent* event)
{
    // m_dragging is only set here, after m_guides has been checked, so the move and release
    // handlers can use m_guides without a null test.
    if (event->button() != Qt::LeftButton || !m_guides)
        return;
    m_dragging = true;
    m_guides->beginRulerDrag(m_orientation);
    m_guides->moveRulerDrag(mapToCanvas(event->position()));
}

void RulerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        m_guides->moveRulerDrag(mapToCanvas(event->position()));
}

void RulerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button's release ends the drag.
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_guides->endRulerDrag(mapToCanvas(event->position()));
}

} // namespace qv::ui
