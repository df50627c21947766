#pragma once

// The auto-save and lock tests' steps: waiting for a copy, listing copies, planting locks and processes whose ids
// run or have ended.
#include "services/session.h"
#include "support/session_fixture.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <vector>

namespace qv::test {

class SessionAutosaveFixture : public SessionFixture
{
protected:
    void TearDown() override
    {
        for (QProcess* process : children) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }

    // Starts one auto-save and waits for its answer; the copy's path, or empty when none was started or it failed.
    static QString autosaveAndWait(services::Session& session, QString* failure = nullptr)
    {
        QSignalSpy written(&session, &services::Session::autosaved);
        QSignalSpy failed(&session, &services::Session::autosaveFailed);
        const services::OpResult started = session.autosaveNow();
        if (!started.ok() || started.value == 0)
            return QString();
        QElapsedTimer clock;
        clock.start();
        while (written.isEmpty() && failed.isEmpty() && clock.elapsed() < 10000)
            written.wait(20);
        if (failure && !failed.isEmpty())
            *failure = failed.first().first().toString();
        return written.isEmpty() ? QString() : written.first().first().toString();
    }

    static QStringList copyNames(const QString& folder, const QString& name)
    {
        QStringList names;
        for (const services::AutosaveCopy& copy : services::Session::listAutosaveCopies(folder, name))
            names << QFileInfo(copy.path).fileName();
        return names;
    }

    static void setModified(const QString& path, const QDateTime& time)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    static void plantLock(const QString& lockPath, const QByteArray& firstLine)
    {
        ASSERT_TRUE(writeFile(lockPath, firstLine + "\n2026-01-01T00:00:00Z\n"));
    }

    // The id of a child that runs until the test ends.
    qint64 liveChild()
    {
        auto* process = new QProcess;
        children.push_back(process);
        process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        EXPECT_TRUE(process->waitForStarted(5000));
        return process->processId();
    }

    // The id of a child that has ended and been reaped.
    static qint64 deadChild()
    {
        QProcess process;
        process.start(QStringLiteral("true"), {});
        EXPECT_TRUE(process.waitForStarted(5000));
        const qint64 pid = process.processId();
        EXPECT_TRUE(process.waitForFinished(5000));
        return pid;
    }

    // Killed when the test ends, whatever it left running.
    std::vector<QProcess*> children;
};

} // namespace qv::test
