/*
 * Turns pointer positions and arrow keys into a hue (the direction from the wheel's centre) and an
 * amount (the distance from it), and takes luminance from a SliderRow laid out below the wheel.
 * Every change passes through normalized(), and only a real difference reaches m_value and
 * wheelChanged. Changes are grouped into edits bracketed by editingStarted and editingFinished: a
 * drag, a slider edit or a burst of keys each owns the edit until it ends, and m_finishTimer
 * closes a key burst. The wheel's pixels are cached in m_wheelImage and rebuilt only when the
 * pixel size or the theme changes.
 */
#include "ui/kit/color_wheel_widget.h"

#include "core/parallel_rows.h"
#include "ui/kit/edit_grouping_p.h"
#include "ui/kit/pointer_loss.h"
#include "ui/kit/slider_row.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::ui {

namespace {

// Shared by wheelRect, the size hints and layoutSlider, so changing one moves the wheel, the title
// and the slider together.
constexpr int kMargin = 4;
constexpr int kTitleHeight = 16;
// A press this far outside the disc still grabs the wheel.
constexpr double kGrabSlack = 4;
constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

// Example: 12.36 becomes 123.6, rounds to 124, and returns 12.4.
double roundToTenth(double x)
{
    return std::round(x * 10) / 10;
}

// Wrapped into [0, 360) and rounded to a tenth: 359.96 is 0, not 360.
// Amount clamped and rounded; luminance only clamped, as the slider rounds its own.
ColorWheel normalized(double hue, double amount, double luminance)
{
    // fmod keeps the sign of its first argument: -30 stays -30 and becomes 330 on the next line,
    // and 725 becomes 5.
    double wrapped = std::fmod(hue, 360);
    if (wrapped < 0)
        wrapped += 360;
    // Adding zero turns -0 (a press straight right of the centre) into 0.
    wrapped = roundToTenth(wrapped) + 0.0;
    if (wrapped >= 360)
        wrapped = 0;
    // Example: an amount of 150 becomes 100, and -3 becomes 0.
    return {wrapped, roundToTenth(std::clamp(amount, 0.0, 100.0)), std::clamp(luminance, -100.0, 100.0)};
}

// Counter-clockwise from the right in [0, 360), as the screen's y axis points down.
double hueOf(double dx, double dy)
{
    // Negating dy makes "up" positive. A point straight above the centre (dy = -1, dx = 0) gives
    // atan2(1, 0) = 90, and one straight below gives -90, which becomes 270.
    double hue = std::atan2(-dy, dx) * kDegreesPerRadian;
    if (hue < 0)
        hue += 360;
    return hue;
}

// HSV with hue in degrees, saturation and value in 0..1, to 8-bit channels.
inline void hsvToRgb(double hue, double saturation, double value, int& r, int& g, int& b)
{
    // Worked example at hue 90 with saturation 1 and value 1: h6 = 1.5, sector 1, f = 0.5, q =
    // 0.5. Case 1 then gives red 128 (lround(127.5)), green 255 and blue 0.
    const double h6 = hue / 60;
    const double sector = std::floor(h6);
    const double f = h6 - sector;
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * f);
    const double t = value * (1 - saturation * (1 - f));
    double red = value, green = t, blue = p;
    // The modulo maps a hue of exactly 360 (sector 6) back to sector 0, the red case.
    switch (int(sector) % 6) {
    case 0:
        break;
    case 1:
        red = q, green = value, blue = p;
        break;
    case 2:
        red = p, green = value, blue = t;
        break;
    case 3:
        red = p, green = q, blue = value;
        break;
    case 4:
        red = t, green = p, blue = value;
        break;
    default:
        red = value, green = p, blue = q;
        break;
    }
    r = int(std::lround(red * 255));
    g = int(std::lround(green * 255));
    b = int(std::lround(blue * 255));
}

} // namespace

ColorWheelWidget::ColorWheelWidget(QWidget* parent)
    : QWidget(parent), m_slider(new SliderRow(tr("Luminance"), this)), m_finishTimer(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("Colour wheel"));

    m_slider->setToolTip(tr("Luminance"));
    m_slider->setLabelWidth(0);
    m_slider->setValueWidth(30);
    m_slider->setRange(-100, 100);
    m_slider->setShowPlusSign(true);

    // Single-shot: each arrow key restarts it, so a key burst closes kEditTimeoutMs after its last
    // key.
    m_finishTimer->setSingleShot(true);
    m_finishTimer->setInterval(kEditTimeoutMs);
    // The flag is set before beginEdit, so that any finishEditing call during the slider edit
    // leaves the edit open.
    connect(m_slider, &SliderRow::editingStarted, this, [this] {
        m_sliderEditing = true;
        beginEdit();
    });
    // Luminance from the slider is stored as is, without normalized(); only the slider's own range
    // bounds it.
    connect(m_slider, &SliderRow::valueChanged, this, [this](double value) {
        m_value.luminance = value;
        emit wheelChanged(m_value);
    });
    // The flag is cleared first; otherwise finishEditing would still see the slider as owning the
    // edit and would not close it.
    connect(m_slider, &SliderRow::editingFinished, this, [this] {
        m_sliderEditing = false;
        finishEditing();
    });
    connect(m_finishTimer, &QTimer::timeout, this, &ColorWheelWidget::finishEditing);
    // Dropping the image leaves its width at 0, which never equals the side computed in
    // paintEvent, so the next paint rebuilds the wheel in the new theme.
    connect(Theme::notifier(), &ThemeNotifier::changed, this, [this] {
        m_wheelImage = QImage();
        update();
    });
    layoutSlider();
}

ColorWheelWidget::~ColorWheelWidget()
{
    // The slider outlives this part of the widget: its end (on the hide of a wheel that is a window) must not call
    // back into it.
    disconnect(m_slider, nullptr, this, nullptr);
}

// Returns early on the same title, which skips a geometry update and a repaint.
void ColorWheelWidget::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title.isEmpty() ? tr("Colour wheel") : title);
    // A title adds kTitleHeight to both size hints and to the wheel's top.
    updateGeometry();
    update();
}

// Non-finite input would pass through fmod and clamp as NaN, so it is rejected before
// normalization. No edit opens here.
void ColorWheelWidget::setWheel(const ColorWheel& wheel)
{
    if (!std::isfinite(wheel.hue) || !std::isfinite(wheel.amount) || !std::isfinite(wheel.luminance))
        return;
    m_value = normalized(wheel.hue, wheel.amount, wheel.luminance);
    m_slider->setValue(m_value.luminance);
    update();
}

void ColorWheelWidget::setLuminanceVisible(bool visible)
{
    m_slider->setVisible(visible);
    layoutSlider();
    updateGeometry();
    update();
}

int ColorWheelWidget::sliderHeight() const
{
    return m_slider->sizeHint().height();
}

QRect ColorWheelWidget::wheelRect() const
{
    // Example: 120x140 with no title and a visible slider 20 high gives sliderSpace 24, top 4,
    // available area 112x108 and side 108, so the rect is (6, 4, 108, 108).
    const int sliderSpace = m_slider->isVisibleTo(this) ? sliderHeight() + 4 : 0;
    const int top = m_title.isEmpty() ? kMargin : kMargin + kTitleHeight;
    const int availableWidth = width() - 2 * kMargin;
    const int availableHeight = height() - top - sliderSpace - kMargin;
    // The side never falls below 16, so on a widget smaller than that the rect extends past its
    // edges.
    const int side = std::max(std::min(availableWidth, availableHeight), 16);
    return QRect(kMargin + (availableWidth - side) / 2, top + std::max((availableHeight - side) / 2, 0), side, side);
}

QSize ColorWheelWidget::sizeHint() const
{
    const int titleSpace = m_title.isEmpty() ? 0 : kTitleHeight;
    // 104 is a 96-pixel wheel plus two margins. A visible slider adds its own height plus the
    // 4-pixel gap that wheelRect leaves.
    const int height = m_slider->isVisibleTo(this) ? sliderHeight() + 108 : 104;
    return QSize(104, height + titleSpace);
}

QSize ColorWheelWidget::minimumSizeHint() const
{
    const int titleSpace = m_title.isEmpty() ? 0 : kTitleHeight;
    const int height = m_slider->isVisibleTo(this) ? sliderHeight() + 68 : 64;
    return QSize(64, height + titleSpace);
}

void ColorWheelWidget::layoutSlider()
{
    // A hidden slider keeps its old geometry. Its width never drops below 40 even when the widget
    // is narrower.
    if (!m_slider->isVisibleTo(this))
        return;
    const int h = sliderHeight();
    m_slider->setGeometry(kMargin, height() - h - kMargin, std::max(width() - 2 * kMargin, 40), h);
}

// Calling this again while an edit is open emits nothing, so one drag or key burst reports a
// single editingStarted.
void ColorWheelWidget::beginEdit()
{
    if (m_editing)
        return;
    m_editing = true;
    emit editingStarted();
}

// The timer is stopped even when the edit stays open, so a pending timeout cannot fire later.
void ColorWheelWidget::finishEditing()
{
    m_finishTimer->stop();
    // A drag or a slider edit in progress owns the edit; their own ends close it.
    if (!m_editing || m_sliderEditing || m_dragging)
        return;
    m_editing = false;
    emit editingFinished();
}

// An unchanged result opens no edit and emits nothing. When something does change, editingStarted
// comes before the first wheelChanged.
void ColorWheelWidget::applyWheel(double hue, double amount, double luminance)
{
    const ColorWheel next = normalized(hue, amount, luminance);
    if (next == m_value)
        return;
    beginEdit();
    m_value = next;
    m_slider->setValue(next.luminance);
    update();
    emit wheelChanged(m_value);
}

// Offsets are measured in wheel radii. A press on the right edge gives dx = 1, dy = 0, hue 0 and
// amount 100, and presses inside the grab slack clamp to 100. Shift keeps the hue so only the
// amount moves; Ctrl keeps the amount so only the hue moves. Shift wins when both are held.
void ColorWheelWidget::setFromPoint(QPointF point, Qt::KeyboardModifiers modifiers)
{
    const QRectF square = wheelRect();
    const QPointF centre = square.center();
    const double radius = square.width() / 2;
    const double dx = (point.x() - centre.x()) / radius;
    const double dy = (point.y() - centre.y()) / radius;
    const double distance = std::hypot(dx, dy);
    double hue = distance == 0 ? 0 : hueOf(dx, dy);
    double amount = std::min(distance, 1.0) * 100;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (modifiers & Qt::ShiftModifier)
        hue = m_value.hue;
    else if (ctrl)
        amount = m_value.amount;
    // At the centre there is no direction: the hue the user chose before is kept.
    if (amount == 0 && !ctrl)
        hue = m_value.hue;
    applyWheel(hue, amount, m_value.luminance);
}

QImage ColorWheelWidget::renderWheelImage(int side)
{
    const int n = std::max(1, side);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // a is both the centre and the radius in pixels. reach adds half a pixel for the antialiased
    // rim.
    const double a = n / 2.0;
    const double reach = a + 0.5;
    core::parallelRows(n, [=](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            auto* row = reinterpret_cast<QRgb*>(bits + i * stride);
            const double dy = i + 0.5 - a;
            // When span is not positive, the row lies wholly above or below the disc and stays
            // transparent.
            const double span = reach * reach - dy * dy;
            if (span <= 0)
                continue;
            // Only the columns the disc can cover; the rest stays transparent.
            const double halfWidth = std::sqrt(span);
            const int first = std::max(0, int(std::floor(a - halfWidth - 0.5)));
            const int last = std::min(n - 1, int(std::ceil(a + halfWidth - 0.5)));
            const double dy2 = dy * dy;
            for (int j = first; j <= last; ++j) {
                const double dx = j + 0.5 - a;
                // Plain sqrt: the terms are small, hypot's overflow care costs a third of the loop.
                const double distance = std::sqrt(dx * dx + dy2);
                // Coverage is an antialiased edge: a pixel centre at distance a - 0.5 is fully
                // opaque, one at a is half covered (alpha 128), and one at a + 0.5 is empty.
                const double coverage = std::clamp(a - distance + 0.5, 0.0, 1.0);
                if (coverage <= 0)
                    continue;
                int r = 0, g = 0, b = 0;
                hsvToRgb(hueOf(dx, dy), std::min(distance / a, 1.0) * 0.85, 0.82, r, g, b);
                // The image format is premultiplied, so the colour channels are scaled by the
                // coverage alpha.
                row[j] = qPremultiply(qRgba(r, g, b, int(std::lround(coverage * 255))));
            }
        }
    });
    return image;
}

bool ColorWheelWidget::event(QEvent* event)
{
    if (losesPointer(event, this)) {
        // No release will come: the drag keeps what it changed as one edit. A slider edit ends through the slider.
        m_dragging = false;
        finishEditing();
    }
    return QWidget::event(event);
}

void ColorWheelWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QRectF square = wheelRect();
    // A press outside the disc plus its slack starts nothing, but is still accepted.
    if (QLineF(square.center(), event->position()).length() <= square.width() / 2 + kGrabSlack) {
        // m_dragging is still false at this point, so an open key-burst edit closes here and the
        // drag then starts an edit of its own.
        finishEditing();
        m_dragging = true;
        setFromPoint(event->position(), event->modifiers());
    }
    event->accept();
}

void ColorWheelWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        setFromPoint(event->position(), event->modifiers());
    event->accept();
}

void ColorWheelWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        finishEditing();
    }
    event->accept();
}

void ColorWheelWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click outside the wheel's square, or with another button, goes to QWidget.
    if (event->button() != Qt::LeftButton || !QRectF(wheelRect()).contains(event->position())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The double-click's press has already started a drag. It is ended and closed here, and then
    // the reset to (0, 0, 0) is applied and closed as an edit of its own. If the wheel is already
    // at zero, applyWheel changes nothing and opens no edit.
    m_dragging = false;
    finishEditing();
    applyWheel(0, 0, 0);
    finishEditing();
    event->accept();
}

void ColorWheelWidget::keyPressEvent(QKeyEvent* event)
{
    // Shift makes each key move ten times as far: 10 degrees or 10 percent.
    const double step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    double hue = m_value.hue;
    double amount = m_value.amount;
    switch (event->key()) {
    // Left raises the hue, which turns the puck counter-clockwise. normalized() wraps the result,
    // so Right from 0 gives 359.
    case Qt::Key_Left:
        hue += step;
        break;
    case Qt::Key_Right:
        hue -= step;
        break;
    case Qt::Key_Up:
        amount += step;
        break;
    case Qt::Key_Down:
        amount -= step;
        break;
    // Backspace and Delete reset the wheel as a double-click does.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        finishEditing();
        applyWheel(0, 0, 0);
        finishEditing();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // When the key changes nothing, for example Up at amount 100, no edit is open and the timer is
    // not started.
    applyWheel(hue, amount, m_value.luminance);
    if (m_editing)
        m_finishTimer->start();
    event->accept();
}

// Losing focus closes a key burst at once instead of waiting for the timer, and repaints so the
// focus frame goes away.
void ColorWheelWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_finishTimer->stop();
    finishEditing();
    update();
}

void ColorWheelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSlider();
}

void ColorWheelWidget::paintEvent(QPaintEvent*)
{
    const QRect square = wheelRect();
    const qreal ratio = devicePixelRatioF();
    // The cache is keyed on the side in device pixels, so moving to a screen with a different
    // pixel ratio also rebuilds the wheel.
    const int side = std::max(1, int(std::lround(square.width() * ratio)));
    if (m_wheelImage.width() != side) {
        m_wheelImage = renderWheelImage(side);
        ++m_wheelBuilds;
    }

    QPainter painter(this);
    const bool enabled = isEnabled();
    if (!m_title.isEmpty()) {
        const QFont font = Theme::smallFont();
        painter.setFont(font);
        painter.setPen(Theme::color(enabled ? Theme::textDim : Theme::textDisabled));
        // The title is elided to the widget's width, and its colour follows the enabled state.
        const QString elided = QFontMetrics(font).elidedText(m_title, Qt::ElideRight, width());
        painter.drawText(QRect(0, kMargin, width(), kTitleHeight), Qt::AlignHCenter | Qt::AlignTop, elided);
    }

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the wheel image is dimmed. Opacity is reset right after, so the frame and puck keep
    // full opacity.
    if (!enabled)
        painter.setOpacity(0.35);
    painter.drawImage(QRectF(square), m_wheelImage);
    painter.setOpacity(1);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    if (hasFocus())
        painter.setPen(QPen(Theme::color(Theme::accent), 1.5));
    else
        painter.setPen(QPen(Theme::color(Theme::border), 1));
    // The inset keeps a 1-pixel pen inside the square.
    const QRectF disc = QRectF(square).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawEllipse(disc);

    const QPointF centre = QRectF(square).center();
    const double radius = square.width() / 2.0;
    // Example: hue 90, amount 50 and radius 50 give reach 25 and theta π/2, so the puck sits 25
    // pixels straight above the centre, because screen y points down.
    const double reach = std::clamp(m_value.amount / 100, 0.0, 1.0) * radius;
    const double theta = m_value.hue / kDegreesPerRadian;
    const QPointF puck(centre.x() + std::cos(theta) * reach, centre.y() - std::sin(theta) * reach);

    QColor guide = Theme::color(Theme::border);
    guide.setAlpha(170);
    painter.setPen(QPen(guide, 1));
    painter.drawLine(centre - QPointF(3, 0), centre + QPointF(3, 0));
    painter.drawLine(centre - QPointF(0, 3), centre + QPointF(0, 3));
    // The spoke is drawn only for a non-zero amount; at the centre only the cross remains.
    if (m_value.amount > 0)
        painter.drawLine(centre, puck);

    painter.setPen(QPen(Theme::color(Theme::border), 1));
    painter.setBrush(Theme::color(enabled ? Theme::accentText : Theme::textDisabled));
    painter.drawEllipse(puck, 4.0, 4.0);
}

} // namespace qv::ui
