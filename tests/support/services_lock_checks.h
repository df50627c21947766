#pragma once

// The holder a session's lock file must name when this test process took the lock.
#include <QCoreApplication>

namespace qv::test {

inline qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

} // namespace qv::test
