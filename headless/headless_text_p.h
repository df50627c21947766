// The headless tools' user texts, translatable in their own context.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qv::headless {

inline QString headlessText(const char* text)
{
    return QCoreApplication::translate("qv::headless", text);
}

} // namespace qv::headless
