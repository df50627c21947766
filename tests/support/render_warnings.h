#pragma once

// The renderer's warnings, word for word.
#include <QString>

namespace qv::test {

inline QString missingFootage(const QString& name)
{
    return QStringLiteral("Footage \"%1\" is missing: showing the placeholder.").arg(name);
}

} // namespace qv::test
