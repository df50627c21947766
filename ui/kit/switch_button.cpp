/*
 * Draws a compact on/off toggle: a rounded track filled with the accent colour when checked, the
 * groove colour when unchecked, or the light border colour when disabled, plus a round knob that
 * sits at the right end when on and the left end when off. State and signals come entirely from
 * QAbstractButton, and repainting follows theme changes.
 */
#include "ui/kit/switch_button.h"

#include "ui/kit/theme.h"

#include <QPainter>

namespace qv::ui {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(true);
    // Tab focus only, so a mouse click toggles the switch without giving it focus and the bright
    // focus outline appears only through the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    Theme::updateOnChange(this);
}

QSize SwitchButton::sizeHint() const
{
    return {26, 16};
}

QSize SwitchButton::minimumSizeHint() const
{
    return sizeHint();
}

void SwitchButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // At the 26x16 hint the track becomes 23x11 at (1.5, 2.5), and the half-pixel offsets keep the
    // 1px outline sharp; radius 5.5 makes the ends fully round.
    const QRectF track = QRectF(rect()).adjusted(1.5, 2.5, -1.5, -2.5);
    const qreal radius = track.height() / 2;
    const QColor fill =
        !isEnabled() ? Theme::color(Theme::borderLight) : Theme::color(on ? Theme::accent : Theme::sliderGroove);
    painter.setPen(QPen(Theme::color(hasFocus() ? Theme::textBright : Theme::borderLight), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    // The knob is 3px smaller than the track and inset by 1.5px: d = 11 - 3 = 8, giving x = 24.5 -
    // 8 - 1.5 = 15 when on, 3 when off, and y = 4, which is centred vertically in the track.
    const qreal d = track.height() - 3;
    const qreal x = on ? track.right() - d - 1.5 : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(on ? Theme::accentText : Theme::textDim));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, d, d));
}

} // namespace qv::ui
