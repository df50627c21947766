/*
 * Paints the whole strip in the theme's panel header colour and repaints it when the theme
 * changes.
 */
#include "ui/viewer/viewer_strip.h"

#include "ui/kit/theme.h"

#include <QPainter>

namespace qv::ui {

Strip::Strip(QWidget* parent) : QWidget(parent)
{
    Theme::updateOnChange(this);
}

void Strip::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::color(Theme::panelHeader));
}

} // namespace qv::ui
