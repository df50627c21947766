// The render queue's user texts, translatable in the services' context.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qv::services {

inline QString renderText(const char* text)
{
    return QCoreApplication::translate("qv::services", text);
}

} // namespace qv::services
