#include "gallery/gallery_pages.h"

#include <QWidget>

namespace qv::test::gallery {

QWidget* sectionsPage()
{
    return new QWidget;
}

} // namespace qv::test::gallery
