/*
 * HistogramWidget shows a HistogramData as filled red, green and blue areas under a luma line. The
 * plot is cached in m_plot and rebuilt only when the data or the theme changes (m_stale) or the
 * plot's pixel size changes. setHistogram also finds which channels clip at either end, shown by
 * the two triangle indicators in the plot's top corners. Clicking near an indicator or pressing J
 * toggles the clipping overlays, which are only outlined here and reported through
 * clippingOverlayToggled.
 */
#include "ui/kit/histogram_widget.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::ui {

namespace {

constexpr int kIndicatorSize = 13;
// A click this many pixels outside an indicator's square still counts as on it.
constexpr int kIndicatorReach = 3;
constexpr int kAllChannels = HistogramWidget::clipRed | HistogramWidget::clipGreen | HistogramWidget::clipBlue;

using Smoothed = std::array<double, 256>;

// The end bins copy their neighbours so clipped pixels piling up there do not spike the plot; then three passes of
// a 1-2-1 kernel, each end its own missing neighbour.
Smoothed smoothed(const HistogramData::Bins& bins)
{
    Smoothed values;
    for (int i = 0; i < 256; ++i)
        values[i] = bins[i];
    // With bins[0] at 500 and bins[1] at 20, the first value becomes 20 before smoothing.
    values[0] = values[1];
    values[255] = values[254];
    // Each pass reads only the previous pass's values, so a second buffer is needed.
    Smoothed next;
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < 256; ++i) {
            const double before = values[std::max(i - 1, 0)];
            const double after = values[std::min(i + 1, 255)];
            next[i] = 0.25 * before + 0.5 * values[i] + 0.25 * after;
        }
        values = next;
    }
    return values;
}

QColor indicatorFill(int flags)
{
    // When all three channels clip, the accent text colour is used instead of a near-white sum.
    if (flags == kAllChannels)
        return Theme::color(Theme::accentText);
    int r = 0;
    int g = 0;
    int b = 0;
    const std::pair<int, Theme::Role> channels[] = {{HistogramWidget::clipRed, Theme::histogramRed},
                                                    {HistogramWidget::clipGreen, Theme::histogramGreen},
                                                    {HistogramWidget::clipBlue, Theme::histogramBlue}};
    for (const auto& [bit, role] : channels) {
        if (!(flags & bit))
            continue;
        const QColor c = Theme::color(role);
        r += c.red();
        g += c.green();
        b += c.blue();
    }
    // Channel colours add per component, capped at 255, so red and green clipping together give a
    // yellowish fill.
    return QColor(std::min(r, 255), std::min(g, 255), std::min(b, 255));
}

} // namespace

HistogramWidget::HistogramWidget(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(tr("Histogram"));
    // A theme change only marks the cached plot stale; the next paint rebuilds it with the new
    // colours.
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        m_stale = true;
        update();
    });
}

void HistogramWidget::setHistogram(const HistogramData& data)
{
    m_data = data;
    m_shadowsClipping = 0;
    m_highlightsClipping = 0;
    if (m_data.opaqueCount > 0) {
        // A channel clips when more than 0.05% of opaque samples sit at its end bin: 200000 opaque
        // samples give a limit of 100, so 101 clips.
        const double limit = double(m_data.opaqueCount) * 0.0005;
        const std::pair<const HistogramData::Bins*, int> channels[] = {
            {&m_data.red, clipRed}, {&m_data.green, clipGreen}, {&m_data.blue, clipBlue}};
        for (const auto& [bins, bit] : channels) {
            if ((*bins)[0] > limit)
                m_shadowsClipping |= bit;
            if ((*bins)[255] > limit)
                m_highlightsClipping |= bit;
        }
    }
    m_stale = true;
    update();
}

QRect HistogramWidget::plotRect() const
{
    return QRect(4, 4, std::max(width() - 8, 1), std::max(height() - 8, 1));
}

QRect HistogramWidget::shadowsIndicatorRect() const
{
    const QRect plot = plotRect();
    return QRect(plot.left() + 2, plot.top() + 2, kIndicatorSize, kIndicatorSize);
}

QRect HistogramWidget::highlightsIndicatorRect() const
{
    const QRect plot = plotRect();
    // With size 13, the square's right edge lands at plot.right() - 2, mirroring the 2 px inset on
    // the left.
    return QRect(plot.right() - 14, plot.top() + 2, kIndicatorSize, kIndicatorSize);
}

QSize HistogramWidget::sizeHint() const
{
    return QSize(280, 104);
}

QSize HistogramWidget::minimumSizeHint() const
{
    return QSize(120, 56);
}

void HistogramWidget::rebuildPlot(const QSize& pixels)
{
    // The cache is sized in device pixels, as computed by paintEvent.
    m_plot = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_plot.fill(Theme::color(Theme::histogramBackground));
    m_stale = false;
    if (m_data.opaqueCount == 0)
        return;

    const Smoothed red = smoothed(m_data.red);
    const Smoothed green = smoothed(m_data.green);
    const Smoothed blue = smoothed(m_data.blue);
    const Smoothed luma = smoothed(m_data.luma);
    double h = 0;
    for (const Smoothed* channel : {&red, &green, &blue})
        h = std::max(h, *std::max_element(channel->begin(), channel->end()));
    // Every pixel black puts all counts in bin 0, which is replaced by bin 1's zero, so h is 0 and
    // only the background shows.
    if (h <= 0)
        return;

    const QRect plot = plotRect();
    const double m = plot.height();
    const double o = plot.width();
    auto line = [&](const Smoothed& values) {
        QPolygonF points;
        points.reserve(256);
        for (int i = 0; i < 256; ++i)
            points << QPointF(i * o / 255, m - std::min(values[i] / h, 1.0) * (m - 2));
        return points;
    };

    QPainter painter(&m_plot);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaling from logical to pixel size lets the polygon maths stay in logical units at any
    // device ratio.
    painter.scale(pixels.width() / o, pixels.height() / m);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.52);
    // Overlapping channels add up towards white.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const std::pair<const Smoothed*, Theme::Role> channels[] = {
        {&red, Theme::histogramRed}, {&green, Theme::histogramGreen}, {&blue, Theme::histogramBlue}};
    for (const auto& [values, role] : channels) {
        QPolygonF area = line(*values);
        // The outline is closed down to the baseline at both ends to form a filled area.
        area.prepend(QPointF(0, m));
        area.append(QPointF(o, m));
        painter.setBrush(Theme::color(role));
        painter.drawPolygon(area);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(0.8);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(Theme::histogramLuma), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPolyline(line(luma));
}

void HistogramWidget::paintIndicator(QPainter& painter, const QRect& square, bool shadows) const
{
    const int flags = shadows ? m_shadowsClipping : m_highlightsClipping;
    // The half-unit inset puts the 1 px outline on pixel centres.
    const QRectF inset = QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPointF corner = shadows ? inset.bottomLeft() : inset.bottomRight();
    const QPolygonF triangle{inset.topLeft(), inset.topRight(), corner};
    QColor outline = Theme::color(Theme::histogramLuma);
    // Without clipping the outline is faint and the triangle unfilled.
    outline.setAlpha(flags != 0 ? 255 : 110);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(flags != 0 ? QBrush(indicatorFill(flags)) : QBrush(Qt::NoBrush));
    painter.drawPolygon(triangle);
    if (shadows ? m_shadowsOverlay : m_highlightsOverlay) {
        painter.setPen(QPen(Theme::color(Theme::accentText), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inset.adjusted(-1, -1, 1, 1));
    }
}

void HistogramWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The painter may fail to begin on the device; nothing is drawn then.
    if (!painter.isActive())
        return;
    const QRect plot = plotRect();
    // The target's ratio: a widget rendered into an image paints into that image.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    // A 272 x 96 plot at ratio 2 needs a 544 x 192 image.
    const QSize pixels(std::max(int(std::lround(plot.width() * ratio)), 1),
                       std::max(int(std::lround(plot.height() * ratio)), 1));
    if (m_stale || m_plot.size() != pixels)
        rebuildPlot(pixels);

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Smooth scaling covers rounding differences between the image and the logical rect.
    painter.drawImage(QRectF(plot), m_plot);

    painter.setRenderHint(QPainter::Antialiasing);
    paintIndicator(painter, shadowsIndicatorRect(), true);
    paintIndicator(painter, highlightsIndicatorRect(), false);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::border), 1));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
}

void HistogramWidget::setOverlays(bool shadows, bool highlights)
{
    m_shadowsOverlay = shadows;
    m_highlightsOverlay = highlights;
    update();
    // Emitted on every call, with both states.
    emit clippingOverlayToggled(shadows, highlights);
}

void HistogramWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF position = event->position();
    auto near = [&](const QRect& square) {
        return QRectF(square)
            .adjusted(-kIndicatorReach, -kIndicatorReach, kIndicatorReach, kIndicatorReach)
            .contains(position);
    };
    // The shadows indicator is checked first, so it wins when a click is near both.
    if (near(shadowsIndicatorRect()))
        setOverlays(!m_shadowsOverlay, m_highlightsOverlay);
    else if (near(highlightsIndicatorRect()))
        setOverlays(m_shadowsOverlay, !m_highlightsOverlay);
    // Left presses are accepted even off the indicators, so they do not reach the parent.
    event->accept();
}

void HistogramWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Moves are accepted so they do not reach the parent.
    event->accept();
}

void HistogramWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Releases are accepted so they do not reach the parent.
    event->accept();
}

void HistogramWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_J) {
        QWidget::keyPressEvent(event);
        return;
    }
    // J turns both overlays on when neither is on; when either is on it turns both off.
    const bool on = !(m_shadowsOverlay || m_highlightsOverlay);
    setOverlays(on, on);
    event->accept();
}

} // namespace qv::ui
