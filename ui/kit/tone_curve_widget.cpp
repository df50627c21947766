#include "ui/kit/tone_curve_widget.h"

#include "ui/kit/edit_grouping_p.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/segmented_control.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

constexpr double kMinGap = 0.01;
constexpr double kHitRadius = 8;
constexpr double kDragOffReach = 30;
// Stored inputs are rounded to 4 decimals; their differences may miss a limit by a rounding error.
constexpr double kSlack = 1e-9;

double round4(double v)
{
    return std::round(v * 10000) / 10000;
}

const QList<QPointF>& identityPoints()
{
    static const QList<QPointF> points{QPointF(0, 0), QPointF(1, 1)};
    return points;
}

Theme::Role channelRole(int channel)
{
    switch (channel) {
    case ToneCurveWidget::Red:
        return Theme::histogramRed;
    case ToneCurveWidget::Green:
        return Theme::histogramGreen;
    case ToneCurveWidget::Blue:
        return Theme::histogramBlue;
    case ToneCurveWidget::Alpha:
        return Theme::textDim;
    default:
        return Theme::text;
    }
}

// The first index whose input is not below x.
qsizetype lowerIndex(const QList<QPointF>& points, double x)
{
    return std::lower_bound(points.begin(), points.end(), x, [](const QPointF& p, double v) { return p.x() < v; }) -
           points.begin();
}

} // namespace

ToneCurveWidget::ToneCurveWidget(QWidget* parent)
    : QWidget(parent), m_editTimer(new QTimer(this)), m_selector(new SegmentedControl(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(tr("Curves"));
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        m_backdropStale = true;
        update();
    });

    m_editTimer->setSingleShot(true);
    m_editTimer->setInterval(kEditTimeoutMs);
    connect(m_editTimer, &QTimer::timeout, this, &ToneCurveWidget::closeEdit);

    m_selector->setAccessibleName(tr("Curve channel"));
    m_selector->addSegment(tr("RGB"), QString(), tr("Edit the curve of all colour channels"));
    m_selector->addSegment(tr("R"), QString(), tr("Red channel curve"));
    m_selector->addSegment(tr("G"), QString(), tr("Green channel curve"));
    m_selector->addSegment(tr("B"), QString(), tr("Blue channel curve"));
    m_selector->addSegment(tr("A"), QString(), tr("Alpha channel curve"));
    m_selector->setCurrentIndex(m_channel);
    connect(m_selector, &SegmentedControl::currentChanged, this, [this](int index) {
        if (index < Rgb || index > Alpha || index == m_channel)
            return;
        closeEdit();
        m_channel = Channel(index);
        m_selected = -1;
        update();
        emit channelChanged(m_channel);
    });
    layoutSelector();
}

void ToneCurveWidget::setCurves(const Curves& curves)
{
    if (curves == m_curves)
        return;
    m_curves = curves;
    if (!m_dragging && m_selected >= displayedPoints().size())
        m_selected = -1;
    update();
}

void ToneCurveWidget::setHistogram(const HistogramData& data)
{
    m_histogram = data;
    m_hasHistogram = data.sampleCount != 0 || data.opaqueCount != 0;
    m_backdropStale = true;
    update();
}

QList<QPointF> ToneCurveWidget::displayedPoints() const
{
    const QList<QPointF>& points = m_curves[m_channel];
    return points.size() < 2 ? identityPoints() : points;
}

int ToneCurveWidget::topOffset() const
{
    return m_selector->sizeHint().height() + 10;
}

void ToneCurveWidget::layoutSelector()
{
    const QSize hint = m_selector->sizeHint();
    const int w = std::max(std::min(width() - 12, std::max(hint.width(), 180)), 40);
    m_selector->setGeometry(6, 6, w, hint.height());
}

QRect ToneCurveWidget::plotRect() const
{
    const int top = topOffset();
    const int side = std::max(std::min(width() - 12, height() - top - 20), 16);
    return QRect((width() - 12 - side) / 2 + 6, top, side, side);
}

QPointF ToneCurveWidget::curveToWidget(QPointF point) const
{
    const QRectF plot(plotRect());
    return QPointF(plot.left() + plot.width() * point.x(), plot.top() + plot.height() * (1 - point.y()));
}

QPointF ToneCurveWidget::widgetToCurve(QPointF position) const
{
    const QRectF plot(plotRect());
    return QPointF(std::clamp((position.x() - plot.left()) / plot.width(), 0.0, 1.0),
                   std::clamp(1 - (position.y() - plot.top()) / plot.height(), 0.0, 1.0));
}

QSize ToneCurveWidget::sizeHint() const
{
    return QSize(264, heightForWidth(264));
}

QSize ToneCurveWidget::minimumSizeHint() const
{
    return QSize(140, heightForWidth(140));
}

int ToneCurveWidget::heightForWidth(int width) const
{
    return topOffset() + (width - 12 > 16 ? width + 8 : 36);
}

int ToneCurveWidget::hitTest(QPointF position) const
{
    const QList<QPointF> points = displayedPoints();
    int best = -1;
    double bestDistance = kHitRadius;
    for (int i = 0; i < points.size(); ++i) {
        const QPointF d = curveToWidget(points[i]) - position;
        const double distance = std::hypot(d.x(), d.y());
        // On a tie the later point wins.
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void ToneCurveWidget::storeDefaultIfNeeded()
{
    if (stored().size() < 2)
        stored() = identityPoints();
}

void ToneCurveWidget::openEdit()
{
    if (m_editOpen)
        return;
    m_editOpen = true;
    emit editingStarted();
}

void ToneCurveWidget::closeEdit()
{
    m_editTimer->stop();
    if (!m_editOpen)
        return;
    m_editOpen = false;
    emit editingFinished();
}

void ToneCurveWidget::notifyChange()
{
    openEdit();
    update();
    emit curveChanged(m_channel, stored());
}

void ToneCurveWidget::normalise()
{
    const QList<QPointF>& points = stored();
    if (points.size() == 2 && points[0].x() == 0 && points[0].y() == 0 && points[1].x() == 1 && points[1].y() == 1)
        stored().clear();
}

void ToneCurveWidget::movePoint(int index, double x, double y)
{
    if (index < 0 || index >= displayedPoints().size())
        return;
    storeDefaultIfNeeded();
    QList<QPointF>& points = stored();
    const QPointF old = points[index];
    const double low = index == 0 ? 0.0 : points[index - 1].x() + kMinGap;
    const double high = index == points.size() - 1 ? 1.0 : points[index + 1].x() - kMinGap;
    const double input = low <= high ? round4(std::clamp(x, low, high)) : old.x();
    const QPointF moved(input, round4(std::clamp(y, 0.0, 1.0)));
    if (moved == old) {
        normalise();
        return;
    }
    points[index] = moved;
    normalise();
    notifyChange();
}

void ToneCurveWidget::removePoint(int index)
{
    const QList<QPointF>& points = stored();
    if (points.size() <= 2 || index <= 0 || index >= points.size() - 1)
        return;
    stored().removeAt(index);
    m_selected = -1;
    normalise();
    notifyChange();
}

int ToneCurveWidget::addPoint(double x)
{
    QList<QPointF>& points = stored();
    const double output = round4(std::clamp(qv::ui::evaluateCurve(points, x), 0.0, 1.0));
    const qsizetype index = lowerIndex(points, x);
    points.insert(index, QPointF(x, output));
    return int(index);
}

void ToneCurveWidget::pressAt(QPointF position)
{
    closeEdit();
    int index = hitTest(position);
    if (index < 0 && QRectF(plotRect()).adjusted(-1, -1, 1, 1).contains(position)) {
        storeDefaultIfNeeded();
        const double d = round4(widgetToCurve(position).x());
        const QList<QPointF>& points = stored();
        const qsizetype b = lowerIndex(points, d);
        auto close = [&](qsizetype i) { return std::abs(points[i].x() - d) < kMinGap - kSlack; };
        if (b > 0 && close(b - 1)) {
            index = int(b - 1);
            normalise();
        } else if (b < points.size() && close(b)) {
            index = int(b);
            normalise();
        } else {
            index = addPoint(d);
            m_selected = index;
            notifyChange();
        }
    }
    if (index >= 0) {
        m_selected = index;
        m_dragging = true;
        m_grabOffset = curveToWidget(displayedPoints()[index]) - position;
    } else {
        m_selected = -1;
    }
    update();
}

bool ToneCurveWidget::event(QEvent* event)
{
    // No release will come: the drag keeps what it changed as one edit, and the pointer passing over the plot later
    // moves no point.
    if (losesPointer(event, this)) {
        if (m_dragging)
            endDrag();
        else
            closeEdit();
    }
    return QWidget::event(event);
}

void ToneCurveWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSelector();
}

void ToneCurveWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt(event->position());
    event->accept();
}

void ToneCurveWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    const QRectF plot(plotRect());
    if (!m_dragging) {
        setCursor(plot.contains(position) ? Qt::CrossCursor : Qt::ArrowCursor);
        return;
    }
    const bool outside = position.x() < plot.left() - kDragOffReach || position.x() > plot.right() + kDragOffReach ||
                         position.y() < plot.top() - kDragOffReach || position.y() > plot.bottom() + kDragOffReach;
    if (m_removedByDrag) {
        if (outside)
            return;
        // Removing the middle of three points clears the list to the identity; the end points come back with it.
        storeDefaultIfNeeded();
        QList<QPointF>& points = stored();
        const qsizetype index = lowerIndex(points, m_removedPoint.x());
        points.insert(index, m_removedPoint);
        m_selected = int(index);
        m_removedByDrag = false;
        notifyChange();
    } else if (outside) {
        const qsizetype count = displayedPoints().size();
        if (count > 2 && m_selected > 0 && m_selected < count - 1) {
            m_removedPoint = stored()[m_selected];
            m_removedByDrag = true;
            removePoint(m_selected);
            return;
        }
    }
    const QPointF target = widgetToCurve(position + m_grabOffset);
    movePoint(m_selected, target.x(), target.y());
}

void ToneCurveWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging)
        endDrag();
    event->accept();
}

void ToneCurveWidget::endDrag()
{
    if (m_removedByDrag)
        m_selected = -1;
    m_dragging = false;
    m_removedByDrag = false;
    closeEdit();
    update();
}

void ToneCurveWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const int index = hitTest(event->position());
    if (index < 0) {
        pressAt(event->position());
        event->accept();
        return;
    }
    m_dragging = false;
    m_removedByDrag = false;
    closeEdit();
    removePoint(index);
    closeEdit();
    update();
    event->accept();
}

void ToneCurveWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const double step = ((event->modifiers() & Qt::ShiftModifier) ? 10.0 : 1.0) / 255.0;
    const QList<QPointF> points = displayedPoints();
    const int count = int(points.size());
    const bool selected = m_selected >= 0 && m_selected < count;

    if (ctrl && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        closeEdit();
        m_selected = std::clamp(m_selected + (key == Qt::Key_Left ? -1 : 1), 0, count - 1);
        update();
    } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        if (selected) {
            const QPointF p = points[m_selected];
            const double dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0.0;
            const double dy = key == Qt::Key_Up ? step : key == Qt::Key_Down ? -step : 0.0;
            movePoint(m_selected, p.x() + dx, p.y() + dy);
            // Nudges in quick succession form one edit.
            if (m_editOpen)
                m_editTimer->start();
        } else {
            m_selected = count > 2 ? 1 : 0;
        }
        update();
    } else if (key == Qt::Key_Insert) {
        closeEdit();
        storeDefaultIfNeeded();
        const QList<QPointF>& list = stored();
        int widest = -1;
        double widestGap = 0;
        for (int i = 0; i + 1 < list.size(); ++i) {
            const double gap = list[i + 1].x() - list[i].x();
            if (widest < 0 || gap > widestGap) {
                widest = i;
                widestGap = gap;
            }
        }
        if (widest >= 0 && widestGap >= 2 * kMinGap - kSlack) {
            m_selected = addPoint(round4((list[widest].x() + list[widest + 1].x()) / 2));
            notifyChange();
            closeEdit();
        } else {
            normalise();
        }
        update();
    } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (selected) {
            closeEdit();
            removePoint(m_selected);
            closeEdit();
            update();
        }
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ToneCurveWidget::focusOutEvent(QFocusEvent* event)
{
    closeEdit();
    update();
    QWidget::focusOutEvent(event);
}

void ToneCurveWidget::paintHistogram(QPainter& painter, const QRectF& plot) const
{
    const HistogramData::Bins& bins = m_channel == Red     ? m_histogram.red
                                      : m_channel == Green ? m_histogram.green
                                      : m_channel == Blue  ? m_histogram.blue
                                      : m_channel == Alpha ? m_histogram.alpha
                                                           : m_histogram.luma;
    // The end bins, where clipped pixels pile up, do not set the scale.
    const double scale = std::max(1.0, double(*std::max_element(bins.begin() + 1, bins.end() - 1)));
    QPolygonF area;
    area.reserve(258);
    area << plot.bottomLeft();
    for (int j = 0; j < 256; ++j)
        area << QPointF(plot.left() + plot.width() * j / 255,
                        plot.bottom() - plot.height() * std::min(bins[j] / scale, 1.0) * 0.9);
    area << plot.bottomRight();
    QColor fill = Theme::color(Theme::textDim);
    fill.setAlpha(60);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPolygon(area);
}

void ToneCurveWidget::paintCurve(QPainter& painter, const QRectF& plot, int samples, const QList<QPointF>& points,
                                 const QColor& color, qreal width)
{
    const PreparedCurve curve(points);
    QPolygonF line;
    line.reserve(samples + 1);
    for (int i = 0; i <= samples; ++i) {
        const double x = double(i) / samples;
        const double y = std::clamp(curve.value(x), 0.0, 1.0);
        line << QPointF(plot.left() + plot.width() * x, plot.top() + plot.height() * (1 - y));
    }
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(line);
}

void ToneCurveWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!painter.isActive())
        return;
    const QRect plotPixels = plotRect();
    const QRectF plot(plotPixels);
    painter.fillRect(plotPixels, Theme::color(Theme::input));

    // The target's ratio: a widget rendered into an image paints into that image.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    if (m_hasHistogram) {
        const QSize pixels(std::max(int(std::lround(plot.width() * ratio)), 1),
                           std::max(int(std::lround(plot.height() * ratio)), 1));
        if (m_backdropStale || m_backdrop.size() != pixels || m_backdropChannel != m_channel) {
            m_backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_backdrop.setDevicePixelRatio(ratio);
            m_backdrop.fill(Qt::transparent);
            QPainter backdrop(&m_backdrop);
            paintHistogram(backdrop, QRectF(QPointF(0, 0), plot.size()));
            m_backdropChannel = m_channel;
            m_backdropStale = false;
        }
        painter.drawImage(plot.topLeft(), m_backdrop);
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor grid = Theme::color(Theme::borderLight);
    grid.setAlpha(120);
    painter.setPen(QPen(grid, 1));
    for (int k = 1; k < 4; ++k) {
        const double x = plot.left() + std::round(plot.width() * k / 4);
        const double y = plot.top() + std::round(plot.height() * k / 4);
        painter.drawLine(QLineF(x, plot.top(), x, plot.bottom()));
        painter.drawLine(QLineF(plot.left(), y, plot.right(), y));
    }

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(Theme::textDisabled), 1, Qt::DashLine));
    painter.drawLine(plot.bottomLeft(), plot.topRight());

    painter.save();
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    int samples = int(std::lround(plot.width() * ratio));
    if (samples < 3)
        samples = 2;
    for (int channel = Rgb; channel <= Alpha; ++channel) {
        if (channel == m_channel || m_curves[channel].isEmpty())
            continue;
        QColor faint = Theme::color(channelRole(channel));
        faint.setAlpha(90);
        paintCurve(painter, plot, samples, m_curves[channel], faint, 1);
    }
    const QColor ink = Theme::color(channelRole(m_channel));
    const QList<QPointF> points = displayedPoints();
    paintCurve(painter, plot, samples, points, ink, 1.5);
    painter.restore();

    for (int i = 0; i < points.size(); ++i) {
        const bool isSelected = i == m_selected;
        painter.setPen(QPen(isSelected ? Theme::color(Theme::accent) : ink, 1.5));
        painter.setBrush(Theme::color(isSelected ? Theme::accent : Theme::input));
        painter.drawEllipse(curveToWidget(points[i]), 3.5, 3.5);
    }

    if (m_selected >= 0 && m_selected < points.size()) {
        const QPointF p = points[m_selected];
        painter.setFont(Theme::smallFont());
        painter.setPen(Theme::color(Theme::textDim));
        const QRectF band(0, plot.bottom(), width(), 14);
        painter.drawText(band, Qt::AlignCenter | Qt::TextDontClip,
                         tr("In %1   Out %2").arg(std::lround(p.x() * 255)).arg(std::lround(p.y() * 255)));
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::accent : Theme::borderLight), 1));
    painter.drawRect(plotPixels.adjusted(0, 0, -1, -1));
}

} // namespace qv::ui
