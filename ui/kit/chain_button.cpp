/*
 * ChainButton is a checkable button that paints a chain icon when checked and a broken-chain icon
 * when not, with a dotted accent frame when it has focus. Its tooltip and accessible name are
 * translated in the ScrubVector context.
 */
#include "ui/kit/chain_button.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QCoreApplication>
#include <QPainter>

namespace qv::ui {

ScrubVector::ChainButton::ChainButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    const QString name = QCoreApplication::translate("qv::ui::ScrubVector", "Constrain proportions");
    setToolTip(name);
    setAccessibleName(name);
    Theme::updateOnChange(this);
}

QSize ScrubVector::ChainButton::sizeHint() const
{
    return QSize(16, 18);
}

void ScrubVector::ChainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // Full text colour only when the button is both checked and enabled; otherwise the icon is
    // drawn dimmed.
    const QColor ink = Theme::color(isEnabled() && on ? Theme::text : Theme::textDisabled);
    // A 14-pixel icon square centred in the button.
    const QRectF iconRect(QPointF(width() / 2.0 - 7, height() / 2.0 - 7), QSizeF(14, 14));
    Theme::paintIcon(&painter, iconRect, on ? QStringLiteral("chain") : QStringLiteral("chain-off"), ink);
    if (hasFocus()) {
        // Antialiasing is off so the dotted 1-pixel frame stays crisp; the -1 adjustment keeps its
        // right and bottom edges inside the widget.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Theme::color(Theme::accent), 1, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

} // namespace qv::ui
