#include "gallery/gallery_pages.h"

#include <QLabel>

namespace qv::test::gallery {

// Placeholder until the page's widgets exist.
QWidget* colorsPage()
{
    auto* label = new QLabel(QStringLiteral("colorsPage"));
    label->setMinimumSize(300, 200);
    label->setStyleSheet(QStringLiteral("background: palette(highlight);"));
    return label;
}

} // namespace qv::test::gallery
