// The headless tools' user texts, translatable in their own context.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace qv::headless {

inline QString headlessText(const char* text)
{
    return QCoreApplication::translate("qv::headless", text);
}

// A render that a cancel or a stop ended, in render_video and in the pictures alike.
inline QString renderCancelledText()
{
    return headlessText("The render was cancelled; nothing was written.");
}

} // namespace qv::headless
