#include "gallery/gallery_pages.h"

#include <QWidget>

namespace qv::test::gallery {

QWidget* feedbackPage()
{
    return new QWidget;
}

} // namespace qv::test::gallery
