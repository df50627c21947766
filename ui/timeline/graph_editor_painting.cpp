// The graph editor's paint event: grids, curves, keys and handles, the transform box, the band, the current time, the
// legend and the drag readout.
#include "ui/timeline/graph_editor.h"

#include "model/document/selection.h"
#include "model/frame_rate.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"

#include <QFontMetrics>
#include <QHash>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::ui {

namespace {

// A grid never draws more lines than this, whatever range and height meet.
constexpr int kMaxGridLines = 200;
constexpr int kKeyMargin = 12;
constexpr qsizetype kStrokeRun = 24;
constexpr double kKeyTimeTolerance = 1e-6;
constexpr qsizetype kLegendEntries = 8;
// The value labels take the first 84 pixels; the legend stays right of them while the widget is wide enough.
constexpr int kLegendLeftmost = 88;

QColor withAlpha(Theme::Role role, int alpha)
{
    QColor c = Theme::color(role);
    c.setAlpha(alpha);
    return c;
}

// Painting runs on the GUI thread only; the buffers keep their capacity from one paint to the next.
QPolygonF& polylineBuffer()
{
    static QPolygonF buffer;
    return buffer;
}

QList<QLineF>& handleLineBuffer()
{
    static QList<QLineF> buffer;
    return buffer;
}

QList<QPointF>& handlePointBuffer()
{
    static QList<QPointF> buffer;
    return buffer;
}

constexpr double handleGlyphSize = 9.0;

// The round Bezier handle, rendered once per device pixel ratio and theme: thousands of selected keys then cost a
// blit each instead of an antialiased ellipse.
const QPixmap& handlePixmap(QPainter& painter, const QColor& outline, const QColor& fill)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("graph-handle|%1|%2|%3").arg(dpr).arg(outline.rgba()).arg(fill.rgba());
    QHash<QString, QPixmap>& cache = Timeline::pixmapCache();
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        const int side = int(std::ceil(handleGlyphSize * dpr));
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter glyph(&pixmap);
        glyph.setRenderHint(QPainter::Antialiasing, true);
        glyph.setPen(QPen(outline, 1.0));
        glyph.setBrush(fill);
        glyph.drawEllipse(QPointF(handleGlyphSize * 0.5, handleGlyphSize * 0.5), 3.5, 3.5);
        glyph.end();
        found = cache.insert(key, pixmap);
    }
    return found.value();
}

// The 7 x 7 square of a key, its outline one pixel inside the square's edge.
void paintKeySquare(QPainter& p, const QPointF& point, const QColor& outline, const QColor& fill)
{
    const QRect square(qRound(point.x()) - 3, qRound(point.y()) - 3, 7, 7);
    p.fillRect(square, fill);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(square.adjusted(0, 0, -1, -1));
}

} // namespace

void GraphEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::timelineRow));
    const QRect plot = plotRect();
    p.setClipRect(plot);
    if (!m_controller->comp())
        return;
    p.setFont(Theme::smallFont());
    // Below one pixel of usable height a grid step means nothing, and values in the millions would draw millions of
    // lines.
    if (plot.height() - 28 >= 1) {
        paintValueGrid(p, plot);
        paintTimeGrid(p, plot);
    }
    paintCurves(p, plot);
    paintKeys(p);
    paintOverlays(p, plot);
    p.setFont(Theme::uiFont());
}

void GraphEditor::prepareGuides()
{
    m_valueGrid.clear();
    m_legend.clear();
    const QRect plot = plotRect();
    const bool shown = std::any_of(m_curves.cbegin(), m_curves.cend(), [](const Curve& c) { return !c.reference; });
    // Without a curve the range is an earlier graph's: its labels would name values nothing shows.
    if (!shown)
        return;

    const double range = m_vMax - m_vMin;
    if (plot.height() - 28 >= 1 && range > 0.0 && std::isfinite(range)) {
        const double step = niceStep(34.0 / ((plot.height() - 28) / range));
        const int decimals = step >= 1.0 ? 0 : std::min(int(std::ceil(-std::log10(step))), 4);
        const double first = std::ceil(m_vMin / step) * step;
        // Counted rather than accumulated, so a step too small for the magnitude cannot stall the loop.
        for (int i = 0; i < kMaxGridLines; ++i) {
            const double v = first + i * step;
            if (v > m_vMax)
                break;
            m_valueGrid.append({qRound(graphToScreen(QPointF(0.0, v)).y()), std::abs(v) < step * 0.01,
                                Timeline::formatNumber(v, decimals)});
        }
    }

    // Entries hang from the top right corner. A label too wide for the room left of that corner is elided, so the
    // entry keeps clear of the value labels and never starts outside the widget; an entry that would reach below
    // the plot is left out rather than cut.
    const QFontMetrics small(Theme::smallFont());
    const int leftmost = width() >= 200 ? kLegendLeftmost : 0;
    const int roomForText = std::max(width() - 30 - leftmost, 0);
    int y = 6;
    for (const Curve& curve : m_curves) {
        if (m_legend.size() == kLegendEntries || y + 12 > plot.bottom())
            break;
        if (curve.reference)
            continue;
        QString text = curve.label;
        if (small.horizontalAdvance(text) > roomForText)
            text = small.elidedText(text, Qt::ElideMiddle, roomForText);
        const int textWidth = small.horizontalAdvance(text);
        m_legend.append({QRect(width() - textWidth - 30, y - 1, textWidth + 24, 14), curve.color, text, curve.label});
        y += 15;
    }
}

void GraphEditor::paintValueGrid(QPainter& p, const QRect& plot) const
{
    const QColor grid = Theme::color(Theme::graphGrid);
    const QColor zero = withAlpha(Theme::textDim, 150);
    p.setPen(Theme::color(Theme::textDim));
    for (const GridLine& line : m_valueGrid) {
        p.fillRect(QRect(plot.left(), line.y, plot.width(), 1), line.zero ? zero : grid);
        p.drawText(QRect(4, line.y - 13, 80, 12), Qt::AlignLeft | Qt::AlignVCenter, line.text);
    }
}

void GraphEditor::paintTimeGrid(QPainter& p, const QRect& plot) const
{
    const double frameDuration = m_controller->frameDuration();
    const double fps = m_controller->frameRate().fps();
    const double pps = m_controller->pixelsPerSecond();
    if (!(frameDuration > 0.0) || !(fps > 0.0) || !(pps > 0.0))
        return;
    double f = niceStep(80.0 / (pps * frameDuration));
    if (f > fps)
        f = std::ceil(f / fps) * fps;
    const double step = std::max(std::round(f), 1.0);
    const double t0 = m_controller->xToTime(0);
    const double tEnd = m_controller->xToTime(plot.width());
    const double firstFrame = std::max(std::floor(t0 / frameDuration / step) * step, 0.0);
    const QColor color = withAlpha(Theme::graphGrid, 120);
    for (int i = 0; i < kMaxGridLines; ++i) {
        const double t = (firstFrame + i * step) * frameDuration;
        if (t > tEnd)
            break;
        p.fillRect(QRect(qRound(m_controller->timeToX(t)), plot.top(), 1, plot.height()), color);
    }
}

void GraphEditor::paintCurves(QPainter& p, const QRect& plot) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const double h = std::max(plot.height() - 28, 1);
    const double base = plot.bottom() - 14;
    QPolygonF& line = polylineBuffer();
    const auto paintCurve = [&](const Curve& curve) {
        // The reference graph has its own scale, so it always spans the plot whatever the range shown.
        double low = m_vMin;
        double scale = h / (m_vMax - m_vMin);
        if (curve.reference) {
            double a = std::numeric_limits<double>::infinity();
            double b = -a;
            for (const QPointF& s : curve.samples) {
                a = std::min(a, s.y());
                b = std::max(b, s.y());
            }
            if (!(b - a >= 1e-9))
                b = a + 1.0;
            low = a;
            scale = (plot.height() - 28) / (b - a);
        }
        line.resize(curve.samples.size());
        for (qsizetype i = 0; i < curve.samples.size(); ++i) {
            const QPointF& s = curve.samples.at(i);
            line[i] = QPointF(m_controller->timeToX(s.x()), base - (s.y() - low) * scale);
        }
        if (curve.reference) {
            QColor color = curve.color;
            color.setAlpha(110);
            p.setPen(QPen(color, 1.0, Qt::DashLine));
        } else {
            p.setPen(QPen(curve.color, 1.6));
        }
        if (curve.reference || line.size() <= kStrokeRun) {
            p.drawPolyline(line);
            return;
        }
        // The raster engine strokes a wide antialiased polyline as one path whose fill grows much faster than its
        // length; short overlapping runs of an opaque curve look the same and cost a fraction.
        for (qsizetype from = 0; from < line.size() - 1; from += kStrokeRun - 1)
            p.drawPolyline(line.constData() + from, int(std::min<qsizetype>(kStrokeRun, line.size() - from)));
    };
    for (const Curve& curve : m_curves) {
        if (curve.reference)
            paintCurve(curve);
    }
    for (const Curve& curve : m_curves) {
        if (!curve.reference)
            paintCurve(curve);
    }
    p.restore();
}

void GraphEditor::paintKeys(QPainter& p) const
{
    const QColor window = Theme::color(Theme::window);
    const QColor bright = Theme::color(Theme::textBright);
    const QColor selectedFill = Theme::color(Theme::keyframeSelected);
    const QPixmap& handleGlyph = handlePixmap(p, window, bright);
    const QPointF handleOffset(handleGlyphSize * 0.5, handleGlyphSize * 0.5);
    const double left = -kKeyMargin;
    const double right = width() + kKeyMargin;
    QList<QLineF>& lines = handleLineBuffer();
    QList<QPointF>& handles = handlePointBuffer();
    for (int i = 0; i < m_curves.size(); ++i) {
        const Curve& curve = m_curves.at(i);
        if (curve.reference || curve.keyTimes.isEmpty())
            continue;
        const QList<double> selectedTimes = selectedTimesOf(curve.ref);
        const qsizetype count = curve.keyTimes.size();
        // Handles first, batched per curve, so the key squares lie over every handle line.
        lines.clear();
        handles.clear();
        if (!selectedTimes.isEmpty()) {
            for (int k = 0; k < count; ++k) {
                const double x = m_controller->timeToX(curve.keyTimes.at(k));
                if (x < left || x > right || !isKeySelected(i, curve.keyTimes.at(k)))
                    continue;
                // The in handle hangs off the point arriving at the key, the out handle off the one leaving it.
                for (const int side : {0, 1}) {
                    const QPointF handle = handlePoint(i, k, side);
                    if (handle.isNull())
                        continue;
                    const QPointF from = keyPoint(i, k, side == 0 ? 1 : 0);
                    if (!from.isNull())
                        lines.append(QLineF(from, handle));
                    handles.append(handle);
                }
            }
        }
        if (!lines.isEmpty()) {
            QColor lineColor = curve.color;
            lineColor.setAlpha(220);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(lineColor, 1.0));
            p.drawLines(lines.constData(), int(lines.size()));
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        for (const QPointF& handle : std::as_const(handles))
            p.drawPixmap(handle - handleOffset, handleGlyph);

        for (int k = 0; k < count; ++k) {
            const double x = m_controller->timeToX(curve.keyTimes.at(k));
            if (x < left || x > right)
                continue;
            const bool selected = !selectedTimes.isEmpty() && isKeySelected(i, curve.keyTimes.at(k));
            const QColor outline = selected ? bright : window;
            const QColor fill = selected ? selectedFill : curve.color;
            const bool arriving = curve.speed && k >= 1;
            const bool leaving = !curve.speed || count < 2 || k < count - 1;
            if (arriving) {
                const QPointF point = keyPoint(i, k, 1);
                if (!point.isNull())
                    paintKeySquare(p, point, outline, fill);
            }
            if (leaving) {
                const QPointF point = keyPoint(i, k, 0);
                if (!point.isNull())
                    paintKeySquare(p, point, outline, fill);
            }
        }
    }
}

void GraphEditor::paintOverlays(QPainter& p, const QRect& plot) const
{
    const QRectF box = transformBoxRect();
    if (!box.isEmpty()) {
        p.setPen(QPen(Theme::color(Theme::accent), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        const QColor handle = Theme::color(Theme::textBright);
        for (const double a : {0.0, 0.5, 1.0}) {
            for (const double b : {0.0, 0.5, 1.0}) {
                if (a == 0.5 && b == 0.5)
                    continue;
                p.fillRect(QRectF(qRound(box.left() + box.width() * a) - 2.5,
                                  qRound(box.top() + box.height() * b) - 2.5, 5, 5),
                           handle);
            }
        }
    }

    if (m_mode == DragMode::rubberBand || m_mode == DragMode::zoomRect) {
        const QColor accent = Theme::color(Theme::accent);
        p.setPen(QPen(accent, 1.0, m_mode == DragMode::zoomRect ? Qt::DashLine : Qt::SolidLine));
        p.setBrush(withAlpha(Theme::accent, 40));
        p.drawRect(QRectF(m_pressPos, m_lastPos).normalized().adjusted(0.5, 0.5, -0.5, -0.5));
    }

    p.fillRect(QRect(qRound(m_controller->timeToX(m_controller->currentTime())), plot.top(), 1, plot.height()),
               Theme::color(Theme::currentTime));

    const QColor legendBack = withAlpha(Theme::window, 190);
    p.setPen(Theme::color(Theme::text));
    for (const LegendEntry& entry : m_legend) {
        p.fillRect(entry.rect, legendBack);
        p.fillRect(QRect(entry.rect.left() + 4, entry.rect.top() + 3, 9, 9), entry.color);
        p.drawText(entry.rect.adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
    }

    if (m_curves.isEmpty()) {
        p.setFont(Theme::uiFont());
        p.setPen(Theme::color(Theme::textDim));
        p.drawText(plot, Qt::AlignCenter, tr("Select a property in the timeline to show its graph"));
        p.setFont(Theme::smallFont());
    }

    if (!m_readout.isEmpty() && m_mode != DragMode::none) {
        const QFontMetrics small(Theme::smallFont());
        const int textWidth = small.horizontalAdvance(m_readout);
        QRectF tip(m_lastPos.x() + 14, m_lastPos.y() - 24, textWidth + 12, 18);
        if (tip.right() > width())
            tip.moveRight(m_lastPos.x() - 10);
        if (tip.top() < 0)
            tip.moveTop(m_lastPos.y() + 12);
        p.fillRect(tip, Theme::color(Theme::toastBackground));
        p.setPen(Theme::color(Theme::toastText));
        p.drawText(tip, Qt::AlignCenter, m_readout);
    }
}

} // namespace qv::ui
