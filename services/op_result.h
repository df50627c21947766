// What a session, footage or render-queue operation answers.
#pragma once

#include <QString>
#include <QtGlobal>

namespace qv::services {

struct OpResult
{
    // 0 done, 2 failed.
    int status = 0;
    // The operation's number, such as the id of a task it started.
    qint64 value = 0;
    // Why it failed; empty when done.
    QString message;

    bool ok() const { return status == 0; }

    static OpResult done(qint64 value = 0) { return {0, value, {}}; }
    static OpResult failed(const QString& message) { return {2, 0, message}; }
};

} // namespace qv::services
