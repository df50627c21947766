/*
 * ColorButton paints a colour swatch and, when clicked, opens a popup frame holding a ColorPicker.
 * Picker changes are applied live through pickerChanged: the first change emits editingStarted,
 * and each change emits colorChanged. An event filter on the frame maps Escape to reverting to the
 * colour from opening, and Return or Enter to keeping the change; any hide of the frame leads to
 * popupHidden. popupHidden clears m_frame and m_picker, which are set only while the popup is
 * open, records the colour as recent and emits editingFinished.
 */
#include "ui/kit/color_button.h"

#include "ui/kit/color_painting.h"
#include "ui/kit/color_picker.h"
#include "ui/kit/recent_colors.h"
#include "ui/kit/theme.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace qv::ui {

namespace {

// Two invalid colours count as equal; otherwise the comparison uses rgba(), so the same ARGB in
// different colour specs matches.
bool sameColor(const QColor& a, const QColor& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a.rgba() == b.rgba();
}

} // namespace

ColorButton::ColorButton(QWidget* parent) : ColorButton(QColor(Qt::white), parent) {}

ColorButton::ColorButton(const QColor& color, QWidget* parent) : QAbstractButton(parent), m_color(color)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Colour"));
    connect(this, &QAbstractButton::clicked, this, &ColorButton::openPopup);
    Theme::updateOnChange(this);
}

ColorButton::~ColorButton()
{
    // Without the filter first, the frame's hide during its deletion would reach a half-destroyed button.
    if (m_frame) {
        m_frame->removeEventFilter(this);
        delete m_frame.data();
    }
}

void ColorButton::setColor(const QColor& color)
{
    // An invalid colour is refused unless none is allowed; no signal is emitted, and an open
    // picker is kept in step.
    if ((!color.isValid() && !m_noneAllowed) || sameColor(color, m_color))
        return;
    m_color = color;
    if (m_picker)
        m_picker->setColor(color);
    update();
}

void ColorButton::setAlphaEnabled(bool enabled)
{
    m_alphaEnabled = enabled;
    if (m_picker)
        m_picker->setAlphaEnabled(enabled);
}

void ColorButton::setNoneAllowed(bool allowed)
{
    m_noneAllowed = allowed;
    if (m_picker)
        m_picker->setNoneAllowed(allowed);
}

void ColorButton::openPopup()
{
    // A second click while the popup is open does nothing.
    if (m_frame || !isEnabled())
        return;
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(1, 1, 1, 1);
    auto* picker = new ColorPicker(frame);
    box->addWidget(picker);
    picker->setAlphaEnabled(m_alphaEnabled);
    picker->setNoneAllowed(m_noneAllowed);
    picker->setRecentColors(recentColors().mid(0, recentColorLimit));
    picker->setColor(m_color);
    picker->setPreviousColor(m_color);

    // Saved so that Escape can restore the colour from before the popup opened.
    m_colorAtOpening = m_color;
    m_editActive = false;
    connect(picker, &ColorPicker::colorChanged, this, &ColorButton::pickerChanged);
    frame->installEventFilter(this);
    m_frame = frame;
    m_picker = picker;
    // Sized before positioning, so popupPosition works with the frame's real size.
    frame->adjustSize();

    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    // Uses the screen under the button's bottom-left, else the widget's screen; with neither, the
    // popup simply sits below the button.
    QScreen* screen = QGuiApplication::screenAt(button.bottomLeft());
    if (!screen)
        screen = this->screen();
    QPoint position = button.topLeft() + QPoint(0, height() + 2);
    if (screen)
        position = popupPosition(button, frame->size(), screen->availableGeometry());
    frame->move(position);
    frame->show();
    picker->setFocus(Qt::PopupFocusReason);
    update();
}

// Places the popup below the button, or above it if it would pass the screen's bottom. With bottom
// 1079, button top 1000, height 18 and popup height 300, 1020 + 300 overflows, so y becomes 1000 -
// 300 - 2 = 698. x is clamped so the popup's right edge stays on screen, with the left edge taking
// priority for popups wider than the screen; y never goes above the top.
QPoint ColorButton::popupPosition(const QRect& buttonGlobal, const QSize& popup, const QRect& available)
{
    QPoint p(buttonGlobal.left(), buttonGlobal.top() + buttonGlobal.height() + 2);
    if (available.bottom() < p.y() + popup.height())
        p.setY(buttonGlobal.top() - popup.height() - 2);
    p.setX(std::max(available.left(), std::min(p.x(), std::max(available.left(), available.right() - popup.width()))));
    p.setY(std::max(p.y(), available.top()));
    return p;
}

void ColorButton::pickerChanged(const QColor& color)
{
    if (!m_editActive) {
        m_editActive = true;
        emit editingStarted();
    }
    m_color = color;
    update();
    emit colorChanged(color);
}

void ColorButton::closePopup(bool keep)
{
    if (m_picker)
        m_picker->stopSampling();
    // A revert happens only if the picker changed something. It emits colorChanged with the old
    // colour so that listeners undo the live changes, and it comes before close(), so
    // editingFinished follows it.
    if (!keep && m_editActive && !sameColor(m_color, m_colorAtOpening)) {
        m_color = m_colorAtOpening;
        update();
        emit colorChanged(m_color);
    }
    if (m_frame)
        m_frame->close();
}

void ColorButton::popupHidden()
{
    if (m_picker)
        m_picker->stopSampling();
    // Removing the filter first keeps events sent during the frame's deletion from coming back
    // here.
    if (m_frame)
        m_frame->removeEventFilter(this);
    m_frame = nullptr;
    m_picker = nullptr;
    // Without any change there is no editingFinished and no recent entry; after an Escape, the
    // restored colour is what gets recorded.
    if (m_editActive) {
        m_editActive = false;
        addRecentColor(m_color);
        emit editingFinished();
    }
    update();
}

bool ColorButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_frame.data())
        return QAbstractButton::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            closePopup(key != Qt::Key_Escape);
            // Consuming the key keeps the picker and frame from also handling it.
            return true;
        }
    } else if (event->type() == QEvent::Hide) {
        popupHidden();
    }
    return QAbstractButton::eventFilter(watched, event);
}

QSize ColorButton::sizeHint() const
{
    return QSize(36, 18);
}

QSize ColorButton::minimumSizeHint() const
{
    return sizeHint();
}

void ColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintColorSwatch(&painter, rect(), m_color, isEnabled());
    // The focus frame also stays drawn while the popup is open and holds the focus.
    if (hasFocus() || isPopupOpen())
        paintFocusFrame(&painter, rect());
}

// Defined here: the guarded pointer converts only where the picker's type is complete.
ColorPicker* ColorButton::picker() const
{
    return m_picker;
}

} // namespace qv::ui
