// The answer of a tool this build does not carry yet.
#pragma once

#include "headless/headless_text_p.h"
#include "headless/session.h"

namespace qv::headless {

inline Session::Result unavailableTool(const char* tool)
{
    return Session::Result::failure(headlessText("%1 is not available in this build.").arg(QLatin1String(tool)));
}

} // namespace qv::headless
