/*
 * Keeps one function-local static list; adding a colour removes any entry with equal RGBA, puts it
 * first and trims the tail to recentColorLimit.
 */
#include "ui/kit/recent_colors.h"

namespace qv::ui {

QList<QColor>& recentColors()
{
    static QList<QColor> colors;
    return colors;
}

void addRecentColor(const QColor& color)
{
    if (!color.isValid())
        return;
    QList<QColor>& colors = recentColors();
    const QRgb rgba = color.rgba();
    colors.removeIf([rgba](const QColor& c) { return c.rgba() == rgba; });
    colors.prepend(color);
    while (colors.size() > recentColorLimit)
        colors.removeLast();
}

} // namespace qv::ui
