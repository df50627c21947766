/*
 * Shows a picture that covers a normalized part of a larger canvas, zoomed by Fit, Fill or a fixed
 * ratio of device pixels per canvas pixel, and keeps the canvas point at the widget centre as a
 * normalized centre. All zooming and panning funnel into setView, which clamps the ratio and
 * centre and emits viewChanged, zoomModeChanged and zoomChanged only on a real change. Mouse, key
 * and cursor queries go to the overlays topmost first, and the first overlay that accepts a press
 * receives the moves and the release that follow; presses that no overlay takes pan or click.
 * Painting draws the background or checkerboard, then the picture through cached halved copies and
 * a cached scaled pixmap when shrinking, then the overlays and the busy spinner.
 */
#include "ui/kit/image_view.h"

#include "ui/kit/image_view_overlay.h"
#include "ui/kit/theme.h"

#include "core/parallel_rows.h"

#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Zoom bounds as device pixels per canvas pixel, from 1/16 up to 8.
constexpr double kMinRatio = 1.0 / 16;
constexpr double kMaxRatio = 8;
// Pointer travel in logical pixels that turns a press into a drag and keeps its release from
// counting as a click.
constexpr double kDragDistance = 4;
constexpr int kSpinnerMs = 90;
constexpr int kSpinnerFrames = 12;
constexpr int kSpinnerCorner = 40;
// Logical pixels panned per arrow key press.
constexpr double kArrowStep = 64;
// Smallest halved copy worth making: below this the next copy would cost more than it saves.
constexpr int kMinHalvingSide = 64;

// NaN and anything not above 1/16 give 1/16.
double clampRatio(double ratio)
{
    if (!(ratio > kMinRatio))
        return kMinRatio;
    // Requests above the range give 8: a ratio of 20 becomes 8.
    return std::min(ratio, kMaxRatio);
}

double clampAxis(double value, double scaledExtent, double widgetExtent)
{
    // centre is the normalized canvas coordinate at the widget centre. A canvas that fits on this
    // axis is centred; otherwise the centre stays half a widget from each edge. A widget 400 wide
    // and a scaled canvas 1000 wide give a margin of 0.2, so the centre stays within [0.2, 0.8].
    if (scaledExtent <= widgetExtent + 1e-6)
        return 0.5;
    const double margin = widgetExtent * 0.5 / scaledExtent;
    return std::max(std::min(value, 1 - margin), margin);
}

// The ratio of the device actually painted, which is the widget's own except when the view is rendered elsewhere.
qreal paintRatio(QPainter* painter, const QWidget* widget)
{
    // Falls back to the widget's ratio when the painter has no engine or device.
    const QPaintEngine* engine = painter->paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    return device ? device->devicePixelRatio() : widget->devicePixelRatioF();
}

double snapToDevice(double value, qreal dpr)
{
    // Rounds to whole device pixels: at a ratio of 1.5, 10.2 becomes 15 device pixels, which is
    // 10.0 logical.
    return std::round(value * dpr) / dpr;
}

// Halves a picture with a 2x2 box filter: what a smooth scale to half size does, at a fraction of its cost for the
// 32-bit formats frames come in. Other formats and odd sizes go through Qt's smooth scaling.
QImage halved(const QImage& source)
{
    const int width = source.width() / 2;
    const int height = source.height() / 2;
    const QImage::Format format = source.format();
    const bool direct = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ||
                        format == QImage::Format_RGBA8888_Premultiplied || format == QImage::Format_RGBX8888;
    // Odd sides would leave a row or column out of the 2x2 boxes. max(1, ...) keeps a 1-pixel side
    // from halving to zero.
    if (!direct || source.width() % 2 || source.height() % 2)
        return source.scaled(std::max(1, width), std::max(1, height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage result(width, height, format);
    // A failed allocation returns the null image.
    if (result.isNull())
        return result;
    const uchar* from = source.constBits();
    const qsizetype fromStride = source.bytesPerLine();
    uchar* to = result.bits();
    const qsizetype toStride = result.bytesPerLine();
    // Each output row reads only its own two source rows, so rows are computed in parallel; the
    // pointers are captured by value.
    core::parallelRows(height, [=](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* upper = reinterpret_cast<const quint32*>(from + 2 * y * fromStride);
            const auto* lower = reinterpret_cast<const quint32*>(from + (2 * y + 1) * fromStride);
            auto* out = reinterpret_cast<quint32*>(to + y * toStride);
            for (int x = 0; x < width; ++x) {
                const quint32 a = upper[2 * x], b = upper[2 * x + 1], c = lower[2 * x], e = lower[2 * x + 1];
                // Two channels per 32-bit sum, 16 bits apart: four bytes and the rounding fit in 10 bits.
                const quint32 evens = (a & 0xff00ffu) + (b & 0xff00ffu) + (c & 0xff00ffu) + (e & 0xff00ffu) + 0x20002u;
                const quint32 odds = ((a >> 8) & 0xff00ffu) + ((b >> 8) & 0xff00ffu) + ((c >> 8) & 0xff00ffu) +
                                     ((e >> 8) & 0xff00ffu) + 0x20002u;
                // Each byte of the result is the rounded mean of the same byte in the four pixels,
                // whatever channel it holds. For example, bytes 10, 11, 12 and 13 sum to 46;
                // adding 2 gives 48, and 48 >> 2 gives 12. Masking after the shift drops the bits
                // that spilled down from the neighbouring channel's sum.
                out[x] = ((evens >> 2) & 0xff00ffu) | (((odds >> 2) & 0xff00ffu) << 8);
            }
        }
    });
    return result;
}

} // namespace

// Holds all of the view's state; the public methods read and write it through d.
class ImageView::Private
{
public:
    QImage image;
    // Canvas size in canvas pixels. The picture may be smaller and covers only sourceRect, a
    // normalized part of the canvas that defaults to all of it.
    QSize canvasSize;
    QRectF sourceRect{0, 0, 1, 1};
    ZoomMode mode = Fit;
    // Device pixels per canvas pixel in Ratio mode; the value is left unchanged while the view is
    // in Fit or Fill.
    double ratio = 1;
    // The last ratio requested through zoomAt; a click or Z restores it when leaving Fit or Fill.
    double lastRatio = 1;
    // The normalized canvas point shown at the widget centre.
    QPointF centre{0.5, 0.5};
    bool toggleZoomOnClick = true;
    bool zoomOnWheel = false;
    bool grid = false;
    QColor background;
    QString placeholder;
    bool busy = false;
    int spinnerFrame = 0;
    QTimer* spinnerTimer = nullptr;

    QList<ImageViewOverlay*> overlays;
    // The overlay that accepted the current press; it receives the moves and the release that
    // follow.
    ImageViewOverlay* active = nullptr;

    QPointF pressPos;
    QPointF lastPos;
    Qt::MouseButton pressedButton = Qt::NoButton;
    bool pressedOnView = false;
    // Set once a press has moved kDragDistance, or at the first move of a pan press.
    bool dragStarted = false;
    bool panning = false;
    // Panning was set by the press itself (Space with the left button, or the middle button).
    bool panPress = false;
    bool spaceHeld = false;

    // Index i holds the picture halved i + 1 times.
    QList<QImage> scaledCopies;
    // The scaled pixmap last drawn while shrinking, stored with the cache key and device size of
    // the copy it came from.
    QPixmap cachedPixmap;
    qint64 cachedKey = 0;
    QSize cachedSize;

    // Checkerboard tile, rebuilt only when the cell size or either theme colour changes.
    QImage gridTile;
    int gridCell = 0;
    QRgb gridLight = 0;
    QRgb gridDark = 0;

    // Drops everything derived from the picture; it runs whenever the picture changes.
    void dropScaled()
    {
        scaledCopies.clear();
        cachedPixmap = QPixmap();
        cachedKey = 0;
        cachedSize = QSize();
    }

    // Overlays in input order, topmost first; a copy, so that an overlay may remove itself while asked.
    QList<ImageViewOverlay*> topmostFirst() const
    {
        // Later overlays are painted last, so the reversed list puts the topmost one first.
        QList<ImageViewOverlay*> list(overlays.crbegin(), overlays.crend());
        return list;
    }

    // Walking a copy: one overlay may have removed or deleted another meanwhile, which is then passed over.
    bool gone(ImageViewOverlay* overlay) const { return !overlays.contains(overlay); }
};

ImageView::ImageView(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>())
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // paintEvent fills every pixel with the canvas colour first, so Qt need not clear the
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("Viewer"));
    Theme::updateOnChange(this);

    d->spinnerTimer = new QTimer(this);
    d->spinnerTimer->setInterval(kSpinnerMs);
    // Only the top-right corner where the spinner sits is repainted on each frame.
    connect(d->spinnerTimer, &QTimer::timeout, this, [this] {
        d->spinnerFrame = (d->spinnerFrame + 1) % kSpinnerFrames;
        update(QRect(width() - kSpinnerCorner, 0, kSpinnerCorner, kSpinnerCorner));
    });
}

ImageView::~ImageView()
{
    // Each overlay keeps a list of its views; this view is removed from those lists so that no
    // overlay keeps a pointer to it.
    for (ImageViewOverlay* overlay : std::as_const(d->overlays))
        overlay->m_views.removeAll(this);
}

QSize ImageView::sizeHint() const
{
    return QSize(640, 480);
}

QSize ImageView::minimumSizeHint() const
{
    return QSize(64, 64);
}

void ImageView::setImage(const QImage& image, const QSize& canvasSize, const QRectF& sourceRect)
{
    // A null picture or an empty canvas clears the view instead.
    if (image.isNull() || !canvasSize.isValid() || canvasSize.isEmpty()) {
        clearImage();
        return;
    }
    const bool shown = hasImage();
    // The old zoom is -1 when nothing was shown, so the first picture always reports its zoom.
    const double oldZoom = shown ? zoomRatio() : -1;
    const bool sameSize = shown && d->canvasSize == canvasSize;

    d->image = image;
    d->canvasSize = canvasSize;
    // An invalid source rectangle means the picture covers the whole canvas.
    d->sourceRect = sourceRect.isValid() ? sourceRect : QRectF(0, 0, 1, 1);
    // The halved copies and the cached pixmap came from the old picture.
    d->dropScaled();
    // A canvas of a new size starts centred; one of the same size keeps its centre, clamped again.
    if (!sameSize)
        d->centre = QPointF(0.5, 0.5);
    d->centre = clampCenter(d->centre, viewScale());
    update();
    // A stream of frames of one canvas leaves the view alone.
    if (sameSize)
        return;
    emit viewChanged();
    const double zoom = zoomRatio();
    if (!qFuzzyCompare(oldZoom, zoom))
        emit zoomChanged(zoom);
}

void ImageView::clearImage()
{
    const bool wasShown = hasImage();
    d->image = QImage();
    d->canvasSize = QSize();
    d->sourceRect = QRectF(0, 0, 1, 1);
    d->centre = QPointF(0.5, 0.5);
    d->dropScaled();
    update();
    if (wasShown)
        emit viewChanged();
}

bool ImageView::hasImage() const
{
    return !d->image.isNull() && d->canvasSize.isValid();
}

const QImage& ImageView::image() const
{
    return d->image;
}

QSize ImageView::canvasSize() const
{
    return d->canvasSize;
}

QRectF ImageView::sourceRect() const
{
    return d->sourceRect;
}

ImageView::ZoomMode ImageView::zoomMode() const
{
    return d->mode;
}

void ImageView::setZoomMode(ZoomMode mode)
{
    switch (mode) {
    case Ratio:
        // Entering Ratio from Fit or Fill restores the last requested ratio; when already in
        // Ratio, the current ratio is applied again around the widget centre.
        setZoomRatio(d->mode == Ratio ? d->ratio : d->lastRatio);
        break;
    case Fit:
        // Fit always recentres; Fill keeps the current centre, clamped.
        setView(Fit, d->ratio, QPointF(0.5, 0.5));
        break;
    case Fill:
        setView(Fill, d->ratio, d->centre);
        break;
    }
}

void ImageView::setZoomRatio(double ratio)
{
    zoomAt(ratio, QPointF(width() * 0.5, height() * 0.5));
}

void ImageView::zoomAt(double ratio, const QPointF& anchor)
{
    const double r = clampRatio(ratio);
    // Stored before the image check, so a ratio requested with no picture shown is still
    // remembered.
    d->lastRatio = r;
    QPointF centre = d->centre;
    if (hasImage()) {
        // The canvas point under the anchor stays under it. Its normalized position n is read at
        // the current scale, and the centre then moves so that the anchor's offset from the widget
        // centre spans the same canvas distance at the new scale. Example with a canvas 1000 wide,
        // a widget 500 wide and device ratio 1, going to ratio 2: an anchor at 375 with n 0.6
        // gives a centre of 0.6 - 125 / 2000 = 0.5375.
        const QPointF n = mapToNormalized(anchor);
        const double s = r / devicePixelRatioF();
        centre = QPointF(n.x() - (anchor.x() - width() * 0.5) / (s * d->canvasSize.width()),
                         n.y() - (anchor.y() - height() * 0.5) / (s * d->canvasSize.height()));
    }
    setView(Ratio, r, centre);
}

QPointF ImageView::center() const
{
    return d->centre;
}

void ImageView::setCenter(const QPointF& normalized)
{
    setView(d->mode, d->ratio, normalized);
}

double ImageView::lastZoomRatio() const
{
    return d->lastRatio;
}

void ImageView::setView(ZoomMode mode, double ratio, const QPointF& centre)
{
    const ZoomMode oldMode = d->mode;
    const double oldRatio = d->ratio;
    const QPointF oldCentre = d->centre;
    const double oldZoom = zoomRatio();

    // Only Ratio mode stores a ratio; Fit and Fill derive their scale from the widget size in
    // viewScale.
    if (mode == Ratio)
        d->ratio = clampRatio(ratio);
    d->mode = mode;
    // The centre is clamped at the new mode's scale, so a canvas larger than the widget always
    // covers it on that axis.
    d->centre = clampCenter(centre, viewScale());
    // QPointF's comparison is fuzzy.
    if (mode == oldMode && d->ratio == oldRatio && d->centre == oldCentre)
        return;

    update();
    emit viewChanged();
    if (mode != oldMode)
        emit zoomModeChanged(mode);
    const double zoom = zoomRatio();
    // Zoom changes below 1e-9 are not reported.
    if (std::abs(zoom - oldZoom) > 1e-9)
        emit zoomChanged(zoom);
}

void ImageView::panBy(const QPointF& widgetDelta)
{
    if (!hasImage())
        return;
    // Moving the pointer right moves the picture right, so the centre decreases. A canvas 1000
    // wide at scale 0.5 spans 500 pixels, and a delta of 50 lowers the centre by 0.1.
    const double s = viewScale();
    setView(d->mode, d->ratio,
            QPointF(d->centre.x() - widgetDelta.x() / (d->canvasSize.width() * s),
                    d->centre.y() - widgetDelta.y() / (d->canvasSize.height() * s)));
}

void ImageView::zoomIn()
{
    const double z = zoomRatio();
    for (const double level : zoomLevels()) {
        // Takes the first level more than 0.1 % above the current zoom; at 8 or above nothing
        // changes. From a fitted zoom of 0.37, zoomIn goes to 1/2 and zoomOut to 1/3.
        if (level > z * 1.001) {
            setZoomRatio(level);
            return;
        }
    }
}

void ImageView::zoomOut()
{
    const double z = zoomRatio();
    const QList<double>& levels = zoomLevels();
    for (auto it = levels.crbegin(); it != levels.crend(); ++it) {
        if (*it < z * 0.999) {
            setZoomRatio(*it);
            return;
        }
    }
}

double ImageView::viewScale() const
{
    const QSize c = d->canvasSize;
    // Returns logical pixels per canvas pixel, or 1 when there is no canvas or the widget is
    // empty.
    if (!c.isValid() || c.isEmpty() || width() < 1 || height() < 1)
        return 1;
    const double sx = double(width()) / c.width();
    const double sy = double(height()) / c.height();
    switch (d->mode) {
    case Fit:
        return std::min(sx, sy);
    case Fill:
        return std::max(sx, sy);
    case Ratio:
        break;
    }
    // The ratio counts device pixels, so at a device ratio of 2, a ratio of 1 is half a logical
    // pixel per canvas pixel.
    return d->ratio / devicePixelRatioF();
}

double ImageView::zoomRatio() const
{
    return viewScale() * devicePixelRatioF();
}

// What Fit would give in any mode; without a canvas it returns the device ratio, which is one
// logical pixel per canvas pixel.
double ImageView::fitZoomRatio() const
{
    const QSize c = d->canvasSize;
    if (!c.isValid() || c.isEmpty() || width() < 1 || height() < 1)
        return devicePixelRatioF();
    return std::min(double(width()) / c.width(), double(height()) / c.height()) * devicePixelRatioF();
}

QRectF ImageView::imageRect() const
{
    if (!d->canvasSize.isValid())
        return QRectF();
    const double s = viewScale();
    const double w = d->canvasSize.width() * s;
    const double h = d->canvasSize.height() * s;
    // The whole canvas in widget coordinates, placed so that the centre point falls on the widget
    // centre.
    return QRectF(width() * 0.5 - w * d->centre.x(), height() * 0.5 - h * d->centre.y(), w, h);
}

QPointF ImageView::mapToNormalized(const QPointF& widgetPos) const
{
    const QRectF rect = imageRect();
    // Points outside the canvas map below 0 or above 1; a canvas rectangle of zero size gives (0,
    // 0).
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return QPointF(0, 0);
    return QPointF((widgetPos.x() - rect.left()) / rect.width(), (widgetPos.y() - rect.top()) / rect.height());
}

QPointF ImageView::mapFromNormalized(const QPointF& normalized) const
{
    const QRectF rect = imageRect();
    return rect.topLeft() + QPointF(normalized.x() * rect.width(), normalized.y() * rect.height());
}

bool ImageView::canPan() const
{
    if (!hasImage())
        return false;
    const double s = viewScale();
    // Panning is possible only on an axis where the scaled canvas exceeds the widget.
    return d->canvasSize.width() * s > width() + 1e-6 || d->canvasSize.height() * s > height() + 1e-6;
}

QPointF ImageView::clampCenter(const QPointF& centre, double scale) const
{
    if (!d->canvasSize.isValid())
        return QPointF(0.5, 0.5);
    return QPointF(clampAxis(centre.x(), d->canvasSize.width() * scale, width()),
                   clampAxis(centre.y(), d->canvasSize.height() * scale, height()));
}

const QList<double>& ImageView::zoomLevels()
{
    // Zoom steps as device pixels per canvas pixel, in ascending order, which zoomIn and zoomOut
    // rely on.
    static const QList<double> levels{1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 2, 3, 4, 8};
    return levels;
}

bool ImageView::toggleZoomOnClick() const
{
    return d->toggleZoomOnClick;
}

void ImageView::setToggleZoomOnClick(bool on)
{
    d->toggleZoomOnClick = on;
}

bool ImageView::zoomOnWheel() const
{
    return d->zoomOnWheel;
}

void ImageView::setZoomOnWheel(bool on)
{
    d->zoomOnWheel = on;
}

bool ImageView::transparencyGrid() const
{
    return d->grid;
}

void ImageView::setTransparencyGrid(bool on)
{
    if (d->grid == on)
        return;
    d->grid = on;
    update();
}

QColor ImageView::backgroundColor() const
{
    return d->background;
}

void ImageView::setBackgroundColor(const QColor& color)
{
    if (d->background == color)
        return;
    d->background = color;
    update();
}

QString ImageView::placeholderText() const
{
    return d->placeholder;
}

void ImageView::setPlaceholderText(const QString& text)
{
    d->placeholder = text;
    update();
}

bool ImageView::isBusy() const
{
    return d->busy;
}

void ImageView::setBusy(bool busy)
{
    if (d->busy == busy)
        return;
    d->busy = busy;
    if (busy)
        d->spinnerTimer->start();
    else
        d->spinnerTimer->stop();
    update();
}

void ImageView::addOverlay(ImageViewOverlay* overlay)
{
    if (!overlay || d->overlays.contains(overlay))
        return;
    // The overlay is appended last, so it is painted on top and asked first; each side records the
    // other.
    d->overlays.append(overlay);
    overlay->m_views.append(this);
    update();
}

void ImageView::removeOverlay(ImageViewOverlay* overlay)
{
    // Cleared even for an overlay that is not listed, so a stale active pointer is never called.
    if (d->active == overlay)
        d->active = nullptr;
    // The pointer is followed only while listed: it may be stale otherwise.
    if (d->overlays.removeAll(overlay) > 0) {
        overlay->m_views.removeAll(this);
        update();
    }
}

QList<ImageViewOverlay*> ImageView::overlays() const
{
    return d->overlays;
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!hasImage())
        return;
    // A resize changes how far the centre may go; in Fit and Fill it also changes the zoom.
    d->centre = clampCenter(d->centre, viewScale());
    emit viewChanged();
    if (d->mode != Ratio)
        emit zoomChanged(zoomRatio());
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    d->pressPos = pos;
    d->lastPos = pos;
    d->dragStarted = false;
    d->pressedButton = event->button();
    d->panPress = false;
    // Space with the left button, or the middle button, always pans and bypasses the overlays.
    if ((d->spaceHeld && event->button() == Qt::LeftButton) || event->button() == Qt::MiddleButton) {
        d->panning = true;
        d->pressedOnView = true;
        d->panPress = true;
        setCursor(Qt::ClosedHandCursor);
    } else {
        bool taken = false;
        // Topmost overlay first; the first one that accepts the press receives the moves and the
        // release that follow.
        for (ImageViewOverlay* overlay : d->topmostFirst()) {
            if (d->gone(overlay))
                continue;
            if (overlay->mousePress(event, this)) {
                // It may have removed itself meanwhile.
                if (d->overlays.contains(overlay))
                    d->active = overlay;
                taken = true;
                update();
                break;
            }
        }
        // Presses that no overlay takes become clicks or drags of the view itself.
        if (!taken)
            d->pressedOnView = true;
    }
    event->accept();
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is handled as a press of its own, so a quick double click
    // toggles the zoom twice.
    mousePressEvent(event);
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    // Mouse tracking is on, so the position is reported on every move, whether or not a button is
    // pressed.
    if (hasImage())
        emit mouseMovedNormalized(mapToNormalized(pos));
    if (d->active) {
        d->active->mouseMove(event, this);
        update();
    } else if (d->pressedOnView) {
        // A drag starts after kDragDistance pixels, or at the first move of a pan press. Only a
        // left drag on a picture that can pan actually pans; other drags just keep the release
        // from counting as a click.
        if (!d->dragStarted && (d->panning || QLineF(pos, d->pressPos).length() >= kDragDistance)) {
            d->dragStarted = true;
            if (d->pressedButton == Qt::LeftButton && canPan())
                d->panning = true;
            updateCursor(pos);
        }
        // Deltas are taken from the previous event; lastPos is updated below on every path.
        if (d->panning)
            panBy(pos - d->lastPos);
    } else {
        // Without a press, the search stops at the topmost overlay that reports a hover, and the
        // cursor is then recomputed.
        for (ImageViewOverlay* overlay : d->topmostFirst()) {
            if (d->gone(overlay))
                continue;
            if (overlay->hover(pos, this)) {
                update();
                break;
            }
        }
        updateCursor(pos);
    }
    d->lastPos = pos;
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (d->active) {
        // Cleared before the call, so the overlay may remove itself during its release.
        ImageViewOverlay* overlay = d->active;
        d->active = nullptr;
        overlay->mouseRelease(event, this);
        update();
    } else if (d->pressedOnView && event->button() == d->pressedButton) {
        // A pan press that never moved does not count as a click while Space is still held, or
        // when it was made with the middle button.
        const bool panEnded = d->panPress && !d->dragStarted && (d->spaceHeld || event->button() == Qt::MiddleButton);
        const bool moved = d->dragStarted || QLineF(pos, d->pressPos).length() >= kDragDistance;
        if (!panEnded && !moved && hasImage()) {
            emit clickedNormalized(mapToNormalized(pos), event->button(), event->modifiers());
            // A plain left click in Ratio mode goes back to Fit. In Fit or Fill it goes to the
            // last ratio, zoomed around the click point.
            if (d->toggleZoomOnClick && event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
                if (d->mode == Ratio)
                    setView(Fit, d->ratio, QPointF(0.5, 0.5));
                else
                    zoomAt(d->lastRatio, pos);
            }
        }
    }
    // Any release ends a pan and the view's own press.
    d->panning = false;
    d->pressedOnView = false;
    updateCursor(pos);
    event->accept();
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    if (!hasImage()) {
        event->ignore();
        return;
    }
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    // The wheel zooms when exactly one of zoomOnWheel and Ctrl holds, so Ctrl inverts the setting.
    if (d->zoomOnWheel != ctrl) {
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0) {
            // Each 120-unit notch multiplies the zoom by 1.2. From 0.85, one notch gives 1.02,
            // which is within 0.06 of 1, so the zoom lands on exactly 1.
            double z = zoomRatio() * std::pow(1.2, steps);
            // Wheeling through 100 % lands on it exactly.
            if (std::abs(z - 1) < 0.06)
                z = 1;
            zoomAt(z, event->position());
        }
        event->accept();
        return;
    }
    if (canPan()) {
        // Pixel deltas, such as those from touchpads, are used as they are; otherwise a 120-unit
        // notch pans 48 pixels. Shift swaps the axes so that a vertical wheel pans sideways.
        QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                      : QPointF(event->angleDelta()) * (48.0 / 120.0);
        if (event->modifiers().testFlag(Qt::ShiftModifier))
            delta = QPointF(delta.y(), delta.x());
        panBy(delta);
        event->accept();
        return;
    }
    // Ignored when nothing can pan, so the event goes on to the parent.
    event->ignore();
}

void ImageView::keyPressEvent(QKeyEvent* event)
{
    // Overlays get keys first, topmost first.
    for (ImageViewOverlay* overlay : d->topmostFirst()) {
        if (d->gone(overlay))
            continue;
        if (overlay->keyPress(event, this)) {
            update();
            event->accept();
            return;
        }
    }
    // The keypad flag is dropped, so keypad keys count as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Space:
        // Auto-repeat is ignored; the cursor becomes a hand while Space is held.
        if (!event->isAutoRepeat()) {
            d->spaceHeld = true;
            setCursor(d->panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        }
        event->accept();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        event->accept();
        return;
    case Qt::Key_Minus:
        zoomOut();
        event->accept();
        return;
    case Qt::Key_Z:
        if (modifiers != Qt::NoModifier)
            break;
        // Z toggles the zoom as a click does, around the pointer when it is over the view and
        // around the widget centre otherwise.
        if (d->mode == Ratio) {
            setView(Fit, d->ratio, QPointF(0.5, 0.5));
        } else {
            const QPointF cursor = mapFromGlobal(QCursor::pos());
            const bool inside = underMouse() && rect().contains(cursor.toPoint());
            zoomAt(d->lastRatio, inside ? cursor : QPointF(width() * 0.5, height() * 0.5));
        }
        event->accept();
        return;
    case Qt::Key_Home:
        // When the view is already fitted, Home is passed on to the base class.
        if (d->mode == Fit)
            break;
        setView(Fit, d->ratio, QPointF(0.5, 0.5));
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!canPan() || modifiers != Qt::NoModifier)
            break;
        const int key = event->key();
        // Left and Up move the view toward the left and top of the canvas, 64 pixels per press.
        panBy(QPointF(key == Qt::Key_Left    ? kArrowStep
                      : key == Qt::Key_Right ? -kArrowStep
                                             : 0,
                      key == Qt::Key_Up     ? kArrowStep
                      : key == Qt::Key_Down ? -kArrowStep
                                            : 0));
        event->accept();
        return;
    }
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void ImageView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        d->spaceHeld = false;
        updateCursor(mapFromGlobal(QCursor::pos()));
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ImageView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // After focus leaves, the Space release may go to another widget, so the held state is dropped
    // here.
    d->spaceHeld = false;
}

void ImageView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit mouseLeft();
}

QCursor ImageView::cursorAt(const QPointF& pos) const
{
    // Priority order: an active pan, then a held Space, then the topmost overlay that asks for a
    // cursor, then an open hand where panning is possible.
    if (d->panning)
        return Qt::ClosedHandCursor;
    if (d->spaceHeld)
        return Qt::OpenHandCursor;
    for (ImageViewOverlay* overlay : d->topmostFirst()) {
        if (d->gone(overlay))
            continue;
        QCursor wanted;
        if (overlay->cursor(pos, const_cast<ImageView*>(this), &wanted))
            return wanted;
    }
    return canPan() ? Qt::OpenHandCursor : Qt::ArrowCursor;
}

void ImageView::updateCursor(const QPointF& pos)
{
    setCursor(cursorAt(pos));
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Every pixel is filled first, as WA_OpaquePaintEvent requires.
    painter.fillRect(rect(), Theme::color(Theme::canvas));
    if (hasImage()) {
        paintBackground(&painter);
        paintImage(&painter);
    } else if (!d->placeholder.isEmpty()) {
        painter.setFont(Theme::uiFont());
        painter.setPen(Theme::color(Theme::text));
        painter.drawText(QRectF(rect()).adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, d->placeholder);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Overlays paint in list order, bottom first, from a copy of the list, each with its own saved
    // painter state.
    for (ImageViewOverlay* overlay : QList<ImageViewOverlay*>(d->overlays)) {
        if (d->gone(overlay))
            continue;
        painter.save();
        overlay->paint(&painter, this);
        painter.restore();
    }
    if (d->busy)
        paintSpinner(&painter);
}

void ImageView::paintBackground(QPainter* painter)
{
    const qreal dpr = paintRatio(painter, this);
    const QRectF image = imageRect();
    // The left and top edges are snapped as paintImage snaps the picture's origin, so the backdrop
    // and the picture start on the same device pixel.
    const QRectF snapped(snapToDevice(image.left(), dpr), snapToDevice(image.top(), dpr),
                         snapToDevice(image.width(), dpr), snapToDevice(image.height(), dpr));
    const QRectF area = snapped.intersected(QRectF(rect()));
    if (area.isEmpty())
        return;
    if (!d->grid) {
        if (d->background.isValid())
            painter->fillRect(area, d->background);
        return;
    }

    // Cells of 8 logical pixels whole in device pixels, moving with the picture.
    int cell = int(std::lround(8 * dpr));
    // At a device ratio of 1.25 a cell is 10 device pixels; any size below 3 becomes 2.
    if (cell < 3)
        cell = 2;
    const QColor light = Theme::color(Theme::transparencyLight);
    const QColor dark = Theme::color(Theme::transparencyDark);
    if (d->gridCell != cell || d->gridLight != light.rgba() || d->gridDark != dark.rgba()) {
        // The tile is two by two cells: light, with dark cells at the top right and bottom left.
        QImage tile(2 * cell, 2 * cell, QImage::Format_ARGB32_Premultiplied);
        tile.fill(light);
        QPainter tilePainter(&tile);
        tilePainter.fillRect(cell, 0, cell, cell, dark);
        tilePainter.fillRect(0, cell, cell, cell, dark);
        tilePainter.end();
        d->gridTile = tile;
        d->gridCell = cell;
        d->gridLight = light.rgba();
        d->gridDark = dark.rgba();
    }
    QBrush brush(d->gridTile);
    QTransform transform;
    // The brush is anchored at the picture's top-left corner and scaled by 1/dpr, so tile pixels
    // map one to one onto device pixels and the grid moves with the picture.
    transform.translate(snapped.left(), snapped.top());
    transform.scale(1 / dpr, 1 / dpr);
    brush.setTransform(transform);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->fillRect(area, brush);
    painter->restore();
}

void ImageView::paintImage(QPainter* painter)
{
    if (!hasImage())
        return;
    const QRectF source = d->sourceRect;
    // A source rectangle with no width or height, or with NaN values, draws nothing.
    if (!(source.width() > 0) || !(source.height() > 0))
        return;
    const qreal dpr = paintRatio(painter, this);
    const QRectF image = imageRect();
    const QPointF origin(snapToDevice(image.left(), dpr), snapToDevice(image.top(), dpr));
    // The part of the canvas that the picture covers, in widget coordinates.
    const QRectF target(origin.x() + source.x() * image.width(), origin.y() + source.y() * image.height(),
                        source.width() * image.width(), source.height() * image.height());
    const QRectF visible = target.intersected(QRectF(rect()));
    if (visible.isEmpty())
        return;

    const QImage& picture = d->image;
    // m is device pixels per picture pixel; below 1 the picture is shrunk.
    const double m = target.width() * dpr / picture.width();
    painter->save();

    if (m < 0.999999) {
        // Halve until one more halving would fall below the target size.
        const double targetDeviceWidth = target.width() * dpr;
        const QImage* from = &picture;
        // Copies of at least 64 by 64 are halved while the target is no wider than half the copy.
        // A picture 4000 wide shown 700 device pixels wide goes to 2000 and then 1000, and 1000 is
        // scaled smoothly to 700. Each copy is made once and kept in scaledCopies until the
        // picture changes.
        for (qsizetype level = 0; targetDeviceWidth <= from->width() / 2.0 && from->width() >= kMinHalvingSide &&
                                  from->height() >= kMinHalvingSide;
             ++level) {
            if (level >= d->scaledCopies.size())
                d->scaledCopies.append(halved(*from));
            from = &d->scaledCopies[level];
        }
        const QSize pixels(std::max(1, int(std::lround(target.width() * dpr))),
                           std::max(1, int(std::lround(target.height() * dpr))));
        const qint64 widgetPixels =
            std::max<qint64>(1, qint64(std::lround(width() * dpr)) * qint64(std::lround(height() * dpr)));
        // A scaled result of up to twice the widget's device area is made whole and cached. It is
        // rebuilt only when the copy, the size or the pixmap changes, and it is drawn without
        // smoothing because it is already at device size.
        if (qint64(pixels.width()) * pixels.height() <= 2 * widgetPixels) {
            if (d->cachedKey != from->cacheKey() || d->cachedSize != pixels || d->cachedPixmap.isNull()) {
                d->cachedPixmap =
                    QPixmap::fromImage(from->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                d->cachedPixmap.setDevicePixelRatio(dpr);
                d->cachedKey = from->cacheKey();
                d->cachedSize = pixels;
            }
            painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter->drawPixmap(target.topLeft(), d->cachedPixmap);
        } else {
            // Far too large to cache whole: only what shows is scaled.
            const double sx = from->width() / target.width();
            const double sy = from->height() / target.height();
            // The visible part of the target, mapped back into the copy's pixels.
            const QRectF part((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                              visible.width() * sx, visible.height() * sy);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(visible, *from, part);
        }
    } else {
        // Only the picture pixels that cover what shows are passed on.
        const double sx = picture.width() / target.width();
        const double sy = picture.height() / target.height();
        // The visible part is widened outward to whole picture pixels, and place maps that block
        // of pixels back, so pixel edges keep their true positions.
        const int left = std::clamp(int(std::floor((visible.left() - target.left()) * sx)), 0, picture.width() - 1);
        const int top = std::clamp(int(std::floor((visible.top() - target.top()) * sy)), 0, picture.height() - 1);
        const int right =
            std::max(left + 1, std::min(picture.width(), int(std::ceil((visible.right() - target.left()) * sx))));
        const int bottom =
            std::max(top + 1, std::min(picture.height(), int(std::ceil((visible.bottom() - target.top()) * sy))));
        const QRectF place(target.left() + left / sx, target.top() + top / sy, (right - left) / sx,
                           (bottom - top) / sy);
        // Beyond 200 % a full-resolution picture shows crisp pixels; a reduced one magnified past the view zoom
        // stays smooth.
        const double zoom = zoomRatio();
        // At 1:1 or below there is no smoothing. Above 1:1, a zoom beyond 200 % with m within 5 %
        // of the zoom, which means a full-resolution picture, shows hard pixels. For example, at
        // zoom 4, m 4 stays crisp, while a half-size picture with m 8 is smoothed.
        const bool smooth = m > 1.000001 && !(zoom > 2.000001 && m <= 1.05 * zoom);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter->drawImage(place, picture, QRect(left, top, right - left, bottom - top));
    }
    painter->restore();
}

void ImageView::paintSpinner(QPainter* painter)
{
    // A 22-pixel disc 8 pixels from the top-right corner, inside the area the timer repaints.
    const QRectF disc(width() - 30, 8, 22, 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::color(Theme::toastBackground));
    painter->drawEllipse(disc);

    const QRectF ring = disc.adjusted(5.5, 5.5, -5.5, -5.5);
    QColor track = Theme::color(Theme::toastText);
    track.setAlpha(70);
    QPen pen(track, 2, Qt::SolidLine, Qt::SquareCap);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(ring);

    pen.setColor(Theme::color(Theme::toastText));
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Angles are in sixteenths of a degree. The arc starts at 12 o'clock, moves back 30 degrees
    // per frame and spans 100 degrees clockwise.
    painter->drawArc(ring, (90 - 30 * d->spinnerFrame) * 16, -100 * 16);
}

} // namespace qv::ui
