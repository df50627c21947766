#include "gallery/gallery_pages.h"

#include <QWidget>

namespace qv::test::gallery {

QWidget* valueFieldsPage()
{
    return new QWidget;
}

} // namespace qv::test::gallery
