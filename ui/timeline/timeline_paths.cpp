#include "ui/timeline/timeline_paths.h"

namespace qv::ui::Timeline {

int pathKind(const QString& path)
{
    if (path == QLatin1String("transform"))
        return 10;
    if (path == QLatin1String("masks"))
        return 8;
    if (path == QLatin1String("effects"))
        return 9;
    if (path == QLatin1String("contents"))
        return 6;
    if (path == QLatin1String("text"))
        return 7;
    if (path == QLatin1String("audio"))
        return 11;
    if (path.contains(QLatin1String("/selectors/")))
        return 5;
    if (path.startsWith(QLatin1String("text.animators/")))
        return 4;
    if (path.startsWith(QLatin1String("masks/")))
        return 1;
    if (path.startsWith(QLatin1String("effects/")))
        return 2;
    if (path.startsWith(QLatin1String("contents/")))
        return 3;
    return 0;
}

} // namespace qv::ui::Timeline
