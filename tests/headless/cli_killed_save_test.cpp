#include "model/file/project_json.h"
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Some megabytes of project, so that each save spends a while writing and syncing its temporary file.
QString writeManySolidsProject(const QString& path)
{
    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"), QSize(64, 36), 1.0);
    for (qv::model::Id id = 2; id < 8000; ++id)
        builder.addSolid(id, QStringLiteral("Solid number %1 with a name long enough to weigh").arg(id), QSize(64, 36));
    return qv::test::writeText(path, qv::model::toJson(builder.snapshot(), QFileInfo(path).absolutePath(), 10))
               ? path
               : QString();
}

QStringList killedSaveEntries(const QDir& folder)
{
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Waits until the saver has a temporary file of its own naming that it has written at least `bytes` of, after
// `earlierSaves` such files came and went; its name, or empty when none came in time.
QString waitForTemporaryOfSave(QProcess& process, const QDir& folder, int earlierSaves, qint64 bytes)
{
    const QDeadlineTimer deadline(60000);
    QStringList seen;
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        for (const QString& name :
             folder.entryList({QStringLiteral(".big.qvfray.*.tmp")}, QDir::Files | QDir::Hidden)) {
            if (!seen.contains(name))
                seen << name;
            if (seen.size() > earlierSaves && QFileInfo(folder.filePath(name)).size() >= bytes)
                return name;
        }
        QThread::yieldCurrentThread();
    }
    return QString();
}

} // namespace

TEST(CliKilledSave, TheNextOpenRemovesTheTemporaryFileOfAKilledSave)
{
    const qv::test::TempEnvironment env;
    QTemporaryDir work;
    ASSERT_TRUE(env.isValid() && work.isValid());
    const QDir root(work.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("project")) && root.mkpath(QStringLiteral("scripts")));
    const QDir folder(root.filePath(QStringLiteral("project")));
    const QString project = writeManySolidsProject(folder.filePath(QStringLiteral("big.qvfray")));
    ASSERT_FALSE(project.isEmpty());

    QByteArray saves = "[";
    for (int i = 0; i < 400; ++i)
        saves += QByteArray(i ? ", " : "") + R"({"tool": "save_project"})";
    const QString saveScript = root.filePath(QStringLiteral("scripts/saves.json"));
    ASSERT_TRUE(qv::test::writeText(saveScript, saves + "]"));
    const QString infoScript = root.filePath(QStringLiteral("scripts/info.json"));
    ASSERT_TRUE(qv::test::writeText(infoScript, R"([{"tool": "project_info"}])"));

    const struct
    {
        int earlierSaves;
        // Of the project's size: at the start of the write, in its middle, and once written, while it syncs.
        double written;
    } moments[] = {{0, 0.0}, {1, 0.5}, {2, 1.0}, {3, 0.3}};

    int leftBehind = 0;
    for (const auto& moment : moments) {
        SCOPED_TRACE(std::to_string(moment.earlierSaves) + " saves, then " + std::to_string(moment.written));
        const qint64 size = QFileInfo(project).size();
        QProcess saver;
        saver.setProcessEnvironment(env.processEnvironment());
        qv::test::setDefaultSignalsInChild(saver);
        saver.start(QStringLiteral(FRAYLINE_CLI_PATH),
                    {QStringLiteral("run"), saveScript, QStringLiteral("--project"), project});
        ASSERT_TRUE(saver.waitForStarted());
        const QString temporary =
            waitForTemporaryOfSave(saver, folder, moment.earlierSaves, qint64(size * moment.written));
        ASSERT_EQ(::kill(pid_t(saver.processId()), SIGKILL), 0);
        ASSERT_TRUE(saver.waitForFinished(60000));
        ASSERT_FALSE(temporary.isEmpty()) << saver.readAllStandardError().toStdString();
        EXPECT_EQ(saver.exitStatus(), QProcess::CrashExit);

        const QStringList afterKill = killedSaveEntries(folder);
        if (afterKill.contains(temporary))
            ++leftBehind;
        // The killed process's lock names a process that has ended.
        EXPECT_TRUE(afterKill.contains(QStringLiteral("big.qvfray.lock"))) << afterKill.join(u' ').toStdString();

        const qv::test::CliRun opened = qv::test::runCli(
            {QStringLiteral("run"), infoScript, QStringLiteral("--project"), project}, env.processEnvironment());
        EXPECT_EQ(opened.exitCode, 0) << opened.err.toStdString();
        EXPECT_TRUE(opened.out.contains(QStringLiteral("project_info"))) << opened.out.toStdString();
        EXPECT_EQ(killedSaveEntries(folder), QStringList{QStringLiteral("big.qvfray")});
    }
    // Kills that all came after a rename would prove nothing.
    EXPECT_GT(leftBehind, 0);
}
