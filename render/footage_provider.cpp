/*
 * Gives footage that cannot be shown the compositing module's colour bars at the requested size.
 */
#include "render/footage_provider.h"

#include "render/compositing.h"

#include <QSize>

namespace qv::render {

core::FrameBuffer footagePlaceholder(const QSize& size)
{
    return detail::colorBars(size);
}

} // namespace qv::render
