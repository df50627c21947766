// The media layer's user texts, all translated in one context.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qv::media::detail {

inline QString tr(const char* text)
{
    return QCoreApplication::translate("qv::media", text);
}

} // namespace qv::media::detail
