/*
 * Turns a RenderStatus value into its display name through serviceText; values outside the table
 * give an empty string.
 */
#include "services/render_item.h"

#include "services/services_text_p.h"

#include <iterator>

namespace qv::services {

QString renderStatusName(int status)
{
    // Indexed by status value, so the order must follow the RenderStatus declaration.
    static constexpr const char* kNames[] = {
        QT_TRANSLATE_NOOP("qv::services", "Queued"),  QT_TRANSLATE_NOOP("qv::services", "Rendering"),
        QT_TRANSLATE_NOOP("qv::services", "Done"),    QT_TRANSLATE_NOOP("qv::services", "Failed"),
        QT_TRANSLATE_NOOP("qv::services", "Stopped"), QT_TRANSLATE_NOOP("qv::services", "Needs Output"),
        QT_TRANSLATE_NOOP("qv::services", "Skipped"),
    };
    if (status < 0 || status >= int(std::size(kNames)))
        return {};
    return serviceText(kNames[status]);
}

} // namespace qv::services
