#include "gallery/gallery_pages.h"

#include <QLabel>

namespace qv::test::gallery {

// Placeholder until the page's widgets exist.
QWidget* imagesPage()
{
    auto* label = new QLabel(QStringLiteral("imagesPage"));
    label->setMinimumSize(300, 200);
    label->setStyleSheet(QStringLiteral("background: palette(highlight);"));
    return label;
}

} // namespace qv::test::gallery
