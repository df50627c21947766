#include "ui/kit/theme_notifier.h"

namespace qv::ui {

ThemeNotifier* ThemeNotifier::instance()
{
    // Lives until the process ends, so widgets may connect to it at any time.
    static ThemeNotifier* notifier = new ThemeNotifier;
    return notifier;
}

} // namespace qv::ui
