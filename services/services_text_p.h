// The services' user texts, translatable in their own context.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qv::services {

inline QString serviceText(const char* text)
{
    return QCoreApplication::translate("qv::services", text);
}

} // namespace qv::services
