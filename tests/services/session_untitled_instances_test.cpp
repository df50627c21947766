/*
 * Tests auto-save of untitled work across processes. Each process writes its copies into its own
 * "unsaved-<pid>" folder, or "unsaved-<pid>-N" when that name is taken, under the auto-save root,
 * and holds an "unsaved.lock" there. The first test starts this same program again as a child,
 * with an environment variable and a gtest filter, so only SessionUntitledChild runs. That child
 * writes a copy, prints its path and waits on its input while the parent checks pruning and
 * recovery. The tests check that pruning stays in a process's own folder and that recoverable work
 * is offered only when its lock holder is gone. They also check that discarding touches only
 * unheld locks inside auto-save folders, and that a new session clears the folders of ended
 * processes that hold nothing.
 */
#include "services/session.h"

#include "services/settings.h"
#include "support/services_lock_checks.h"
#include "support/session_autosave_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <iostream>
#include <string>

using namespace qv::services;
using qv::test::ownPid;
namespace settings = qv::services::settings;

namespace {

// Set for this test program when it runs again as a child that holds untitled work.
constexpr char kUntitledChildVariable[] = "FRAYLINE_TEST_UNTITLED_CHILD";
// The child's line with its copy's path.
constexpr char kUntitledChildCopyLine[] = "untitled child copy: ";

class SessionUntitledInstances : public qv::test::SessionAutosaveFixture
{
protected:
    // This test program again, in this test's environment, running only the child case at the end of this file.
    QProcess* startUntitledChild()
    {
        // The process is added to the fixture's children list.
        auto* process = new QProcess;
        children.push_back(process);
        // The child inherits this environment plus the variable without which its test skips
        // itself.
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QString::fromLatin1(kUntitledChildVariable), QStringLiteral("1"));
        process->setProcessEnvironment(variables);
        // The filter restricts the child run to the child case, so it does not rerun these tests
        // recursively.
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=SessionUntitledChild.*")});
        return process;
    }

    // The path of the copy the child wrote; empty when it ended or said nothing within a minute.
    static QString waitForChildCopy(QProcess& process)
    {
        // The child gets ten seconds to start and one minute overall to print its line. Output
        // before the prefixed line is skipped.
        const QByteArray prefix(kUntitledChildCopyLine);
        const QDeadlineTimer deadline(60000);
        if (!process.waitForStarted(10000))
            return QString();
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith(prefix))
                    return QString::fromUtf8(line.mid(prefix.size()));
            }
            if (process.state() == QProcess::NotRunning)
                return QString();
            // The wait is clamped to at least 1 ms. An expired deadline gives 0, and QProcess
            // treats -1 as no time limit, so clamping keeps each wait bounded and the loop
            // rechecks the deadline.
            process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        return QString();
    }

    static QStringList untitledCopies(const QString& folder) { return copyNames(folder, QStringLiteral("Untitled")); }

    static QString untitledCopy(const QString& folder, int number)
    {
        // Copy names end in a running number: "Untitled auto-save 1.qvfray", then 2, and so on.
        return QDir(folder).filePath(QStringLiteral("Untitled auto-save %1.qvfray").arg(number));
    }
};

} // namespace

TEST_F(SessionUntitledInstances, AnotherProcesssWorkIsNeitherPrunedNorOfferedUntilItIsGone)
{
    // Only one copy is kept per folder, so after three auto-saves only copy 3 should remain in
    // this process's folder.
    settings::setAutosaveCopies(1);
    QProcess* child = startUntitledChild();
    const QString childCopy = waitForChildCopy(*child);
    ASSERT_FALSE(childCopy.isEmpty()) << child->readAllStandardError().toStdString();
    const QString childFolder = QFileInfo(childCopy).absolutePath();
    const QString childLock = QDir(childFolder).filePath(QStringLiteral("unsaved.lock"));
    EXPECT_EQ(childFolder,
              QDir(Session::autosaveRootFolder()).filePath(QStringLiteral("unsaved-%1").arg(child->processId())));
    // The child's folder is named after its own process id, and its lock names that id.
    EXPECT_EQ(lockHolder(childLock), child->processId());

    Session session;
    for (int i = 0; i < 3; ++i) {
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
    }
    const QString own = Session::autosaveFolder(QString());
    EXPECT_NE(own, childFolder);
    EXPECT_EQ(untitledCopies(own), QStringList{QStringLiteral("Untitled auto-save 3.qvfray")});
    EXPECT_TRUE(QFileInfo::exists(childCopy)) << "pruning stays in this process's folder";
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty()) << "the child still runs";
    // While the child holds its lock, discarding its work removes neither the copy nor the lock.
    Session::discardRecovery({QString(), childCopy, QDateTime(), QStringLiteral("Untitled"), childLock});
    EXPECT_TRUE(QFileInfo::exists(childCopy));
    EXPECT_TRUE(QFileInfo::exists(childLock));

    // Killed outright, as by a crash: its lock stays behind.
    child->kill();
    // kill ends the child without cleanup, so its lock file is left naming a process that no
    // longer runs. That is what makes its work recoverable.
    ASSERT_TRUE(child->waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(childLock));
    const QList<RecoveryItem> found = Session::findRecoverableWork();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].projectPath.isEmpty());
    EXPECT_EQ(found[0].autosavePath, childCopy);
    EXPECT_EQ(found[0].lockPath, childLock);
    EXPECT_EQ(found[0].displayName, QStringLiteral("Untitled"));

    Session taker;
    ASSERT_TRUE(taker.recover(found[0]).ok());
    EXPECT_EQ(compositionCount(taker), 2) << "the child's work";
    // Recovery writes the child's work into this process's folder as the next number, 4, after
    // this process's copy 3. Then it removes the child's folder.
    EXPECT_EQ(untitledCopies(own), (QStringList{QStringLiteral("Untitled auto-save 3.qvfray"),
                                                QStringLiteral("Untitled auto-save 4.qvfray")}))
        << "its copy is this process's now";
    EXPECT_FALSE(QFileInfo::exists(childFolder));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty());
}

TEST_F(SessionUntitledInstances, AFolderLeftUnderThisProcesssIdIsNeitherAdoptedNorPruned)
{
    // With one copy kept, the two auto-saves below must leave only copy 2 in the new folder.
    settings::setAutosaveCopies(1);
    const QString chosen = Session::autosaveFolder(QString());
    ASSERT_EQ(QFileInfo(chosen).fileName(), QStringLiteral("unsaved-%1").arg(ownPid()));
    // An ended process that had our id leaves its folder there before ours is made.
    const QString leftLock = QDir(chosen).filePath(QStringLiteral("unsaved.lock"));
    // The folder for this process's id already holds a lock naming this id and two copies, all
    // made before any Session exists.
    plantLock(leftLock, QByteArray::number(ownPid()));
    for (int n = 1; n <= 2; ++n)
        ASSERT_TRUE(writeFile(untitledCopy(chosen, n), "{}"));

    Session session;
    for (int i = 0; i < 2; ++i) {
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
    }
    const QString own = Session::autosaveFolder(QString());
    // The taken name makes the session fall back to the "-2" folder, and the untitled lock moves
    // there.
    EXPECT_EQ(QFileInfo(own).fileName(), QStringLiteral("unsaved-%1-2").arg(ownPid()));
    EXPECT_EQ(Session::untitledLockPath(), QDir(own).filePath(QStringLiteral("unsaved.lock")));
    EXPECT_EQ(lockHolder(Session::untitledLockPath()), ownPid());
    EXPECT_EQ(untitledCopies(own), QStringList{QStringLiteral("Untitled auto-save 2.qvfray")});
    EXPECT_EQ(untitledCopies(chosen).size(), 2);

    const QList<RecoveryItem> found = Session::findRecoverableWork();
    // The lock names this process's id, but this process never held it, so its newest copy is
    // offered for recovery.
    ASSERT_EQ(found.size(), 1) << "the lock names our id, but we never held it";
    EXPECT_EQ(found[0].autosavePath, untitledCopy(chosen, 2));
    EXPECT_EQ(found[0].lockPath, leftLock);

    // Discarded: no longer offered, and the copies stay in their folder.
    Session::discardRecovery(found[0]);
    // Discarding removes only the lock. The copies stay, but without a lock they are no longer
    // offered.
    EXPECT_FALSE(QFileInfo::exists(leftLock));
    EXPECT_EQ(untitledCopies(chosen).size(), 2);
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty());
    // Our own work is held: discarding it does nothing.
    Session::discardRecovery(
        {QString(), untitledCopy(own, 2), QDateTime(), QStringLiteral("Untitled"), Session::untitledLockPath()});
    EXPECT_EQ(untitledCopies(own).size(), 1);
    EXPECT_EQ(lockHolder(Session::untitledLockPath()), ownPid());

    // Nor is anything cleared outside the folders untitled work is written to.
    const QString elsewhere = folder(QStringLiteral("elsewhere"));
    const QString strayLock = QDir(elsewhere).filePath(QStringLiteral("unsaved.lock"));
    // This lock names an ended process, but it lies outside the auto-save folders, so discarding
    // must leave it and its copy alone.
    plantLock(strayLock, QByteArray::number(deadChild()));
    ASSERT_TRUE(writeFile(untitledCopy(elsewhere, 1), "{}"));
    Session::discardRecovery(
        {QString(), untitledCopy(elsewhere, 1), QDateTime(), QStringLiteral("Untitled"), strayLock});
    EXPECT_TRUE(QFileInfo::exists(strayLock));
    EXPECT_TRUE(QFileInfo::exists(untitledCopy(elsewhere, 1)));
}

TEST_F(SessionUntitledInstances, FoldersOfEndedProcessesGoWhenThisProcessMakesItsOwn)
{
    const QString root = Session::autosaveRootFolder();
    // The fixture supplies the id of an ended process and of a running one.
    const qint64 dead = deadChild();
    const qint64 live = liveChild();
    const struct
    {
        const char* why;
        qint64 maker;
        int number;
        // 0: no lock.
        qint64 holder;
        bool copies;
        bool otherFile;
        bool keepsCopies;
        // The user let its work go when it was offered.
        bool discarded = false;
    } cases[] = {
        {"closed its work, then ended", dead, 1, 0, true, false, false},
        {"ended before its first copy", dead, 2, dead, false, false, false},
        {"left work to recover", dead, 3, dead, true, false, true},
        {"holds a file this system did not write", dead, 4, 0, true, true, false},
        {"ended, and its id is ours now", ownPid(), 1, 0, true, false, false},
        {"may have just made its folder", live, 1, 0, true, false, true},
        {"runs", live, 2, live, true, false, true},
        {"left work the user discarded", dead, 5, dead, true, false, true, true},
    };
    // The first folder of a process has no suffix; later ones end in "-N".
    const auto folderOf = [&](qint64 maker, int number) {
        const QString name = QStringLiteral("unsaved-%1").arg(maker);
        return QDir(root).filePath(number == 1 ? name : name + QStringLiteral("-%1").arg(number));
    };
    for (const auto& c : cases) {
        // Each folder is planted through the fixture's folder helper, which takes a path relative
        // to environment.root().
        const QString planted = folder(QDir(environment.root()).relativeFilePath(folderOf(c.maker, c.number)));
        if (c.holder != 0)
            plantLock(QDir(planted).filePath(QStringLiteral("unsaved.lock")), QByteArray::number(c.holder));
        if (c.copies) {
            ASSERT_TRUE(writeFile(untitledCopy(planted, 1), "{}"));
        }
        if (c.otherFile) {
            ASSERT_TRUE(writeFile(QDir(planted).filePath(QStringLiteral("notes.txt")), "mine"));
        }
        // A discarded case loses its lock before the session starts, so its copies remain but hold
        // nothing.
        if (c.discarded) {
            const QString lock = QDir(planted).filePath(QStringLiteral("unsaved.lock"));
            Session::discardRecovery(
                {QString(), untitledCopy(planted, 1), QDateTime(), QStringLiteral("Untitled"), lock});
            ASSERT_FALSE(QFileInfo::exists(lock));
        }
    }
    // Earlier versions' copies without a lock are left as they are.
    ASSERT_TRUE(writeFile(untitledCopy(root, 1), "{}"));

    // Making this session's first auto-save folder is what triggers the clearing checked below.
    // Expected: copies survive only where a lock holder's work waits, a live process may own the
    // folder, or the user discarded it. The folder itself also stays when it holds a file that is
    // not a copy.
    Session session;
    edit(session);
    ASSERT_FALSE(autosaveAndWait(session).isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString planted = folderOf(c.maker, c.number);
        EXPECT_EQ(QFileInfo::exists(untitledCopy(planted, 1)), c.keepsCopies);
        EXPECT_EQ(QFileInfo::exists(planted), c.keepsCopies || c.otherFile);
    }
    // A copy directly in the root, with no lock beside it, is never removed.
    EXPECT_TRUE(QFileInfo::exists(untitledCopy(root, 1)));
    EXPECT_EQ(untitledCopies(Session::autosaveFolder(QString())).size(), 1);
}

// The child of the first test above; skipped in any other run.
TEST(SessionUntitledChild, HoldsItsUntitledWorkUntilItsInputEnds)
{
    // Without the variable this case skips, so ordinary runs of the program pass over it.
    if (!qEnvironmentVariableIsSet(kUntitledChildVariable))
        GTEST_SKIP() << "runs only as another test's child process";
    qv::test::adoptInheritedEnvironment();
    Session session;
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(session.project()->newComposition(qv::model::CompSettings(), 0), 0);
    QSignalSpy written(&session, &Session::autosaved);
    ASSERT_TRUE(session.autosaveNow().ok());
    ASSERT_TRUE(written.wait(30000));
    // The copy's path from the autosaved signal is printed with the prefix the parent scans for.
    // It is flushed at once, because the parent reads it through a pipe while the child is still
    // running.
    std::printf("%s%s\n", kUntitledChildCopyLine, written.first().first().toString().toUtf8().constData());
    std::fflush(stdout);
    std::string line;
    // Blocking on input keeps the session, its copy and its lock alive until the parent closes the
    // input or kills this process.
    std::getline(std::cin, line);
}
