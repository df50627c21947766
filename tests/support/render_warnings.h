#pragma once

// The renderer's warnings, word for word.
#include <QString>

namespace qv::test {

inline QString missingFootage(const QString& name)
{
    return QStringLiteral("Footage \"%1\" is missing: showing the placeholder.").arg(name);
}

// seconds: the footage time of the first frame that cannot be decoded, as the message writes it ("2.43").
inline QString undecodableFootage(const QString& name, const QString& seconds)
{
    return QStringLiteral("Footage \"%1\" could not be decoded from %2 s; the placeholder is shown there.")
        .arg(name, seconds);
}

} // namespace qv::test
