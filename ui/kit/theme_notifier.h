// ThemeNotifier: the process-wide signal that the applied theme changed.
#pragma once

#include <QObject>

namespace qv::ui {

class ThemeNotifier : public QObject
{
    Q_OBJECT
public:
    static ThemeNotifier* instance();

signals:
    void changed();

private:
    ThemeNotifier() = default;
};

} // namespace qv::ui
