/*
 * Tests Session's auto-save and crash recovery. Copies go beside a named project in an Auto-Save
 * folder, or into a per-process folder for untitled work, and are numbered and pruned to a set
 * count. A lock file holding a process id marks a project in use, and isLockStale, writeLockFile,
 * releaseLock and removeStaleLock read and change who holds it. findRecoverableWork pairs a stale
 * lock with a copy newer than the project file, and recover, discardRecovery and postponeRecovery
 * act on each item it returns. Helpers from SessionAutosaveFixture edit sessions, wait for
 * auto-saves and plant or read locks.
 */
#include "services/session.h"

#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/settings.h"
#include "services/task_manager.h"
#include "support/services_lock_checks.h"
#include "support/session_autosave_fixture.h"

#include <QJsonArray>

#include <functional>

using namespace qv::services;
using qv::test::ownPid;
namespace settings = qv::services::settings;

namespace {

// This empty subclass gives these tests their own suite name over the shared fixture.
class SessionAutosave : public qv::test::SessionAutosaveFixture
{
};

} // namespace

TEST_F(SessionAutosave, CopiesAreNumberedNextToTheProjectAndNotRepeated)
{
    Session session;
    const QString file = path(QStringLiteral("w/Shot.qvfray"));
    // Copies go in an Auto-Save folder next to the project file.
    const QString copies = QDir(environment.root()).filePath(QStringLiteral("w/Auto-Save"));
    ASSERT_TRUE(session.saveAs(file).ok());
    EXPECT_EQ(Session::autosaveFolder(file), copies);

    QSignalSpy added(session.taskManager(), &TaskManager::taskAdded);
    EXPECT_EQ(session.autosaveNow().value, 0) << "an unmodified project has nothing to save";
    EXPECT_TRUE(added.isEmpty());

    edit(session);
    QSignalSpy finished(session.taskManager(), &TaskManager::taskFinished);
    // Numbering starts at 1, and the copy is named after the project's base name.
    EXPECT_EQ(autosaveAndWait(session), QDir(copies).filePath(QStringLiteral("Shot auto-save 1.qvfray")));
    ASSERT_EQ(added.size(), 1);
    const TaskInfo task = added.first().first().value<TaskInfo>();
    EXPECT_EQ(task.title, QStringLiteral("Auto-saving"));
    EXPECT_FALSE(task.cancellable);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(2000));
    EXPECT_EQ(finished.first().first().value<TaskInfo>().state, TaskState::Done);

    const QJsonObject copy = readObject(QDir(copies).filePath(QStringLiteral("Shot auto-save 1.qvfray")));
    EXPECT_EQ(copy.value(QStringLiteral("format")).toString(), QStringLiteral("qvfray"));
    EXPECT_FALSE(copy.contains(QStringLiteral("nextId")));
    EXPECT_TRUE(session.isModified()) << "a copy is no save";

    EXPECT_EQ(session.autosaveNow().value, 0) << "nothing changed since the copy";
    // Saving, then editing and undoing, brings the project back to its saved state, so no second
    // copy is written.
    ASSERT_TRUE(session.save().ok());
    edit(session);
    ASSERT_TRUE(session.project()->undo());
    EXPECT_EQ(session.autosaveNow().value, 0) << "back at the saved state";
    EXPECT_EQ(copyNames(copies, QStringLiteral("Shot")), QStringList{QStringLiteral("Shot auto-save 1.qvfray")});
    EXPECT_EQ(added.size(), 1);
}

TEST_F(SessionAutosave, PruningKeepsTheNewestByNumber)
{
    // Only two copies are kept: after four auto-saves numbered 1 to 4, copies 1 and 2 are pruned.
    settings::setAutosaveCopies(2);
    Session session;
    const QString copies = folder(QStringLiteral("p/Auto-Save"));
    ASSERT_TRUE(session.saveAs(path(QStringLiteral("p/Shot.qvfray"))).ok());
    for (int i = 0; i < 4; ++i) {
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
    }
    EXPECT_EQ(copyNames(copies, QStringLiteral("Shot")),
              (QStringList{QStringLiteral("Shot auto-save 3.qvfray"), QStringLiteral("Shot auto-save 4.qvfray")}));

    // Numbers compare as integers: 10 is the newest of 1, 2 and 10.
    const QString other = folder(QStringLiteral("q/Auto-Save"));
    for (const char* name : {"Take auto-save 1.qvfray", "Take auto-save 2.qvfray", "Take auto-save 10.qvfray"})
        ASSERT_TRUE(writeFile(QDir(other).filePath(QLatin1String(name)), "{}"));
    ASSERT_TRUE(session.saveAs(path(QStringLiteral("q/Take.qvfray"))).ok());
    edit(session);
    // The next number is the highest plus one, 10 + 1 = 11, and keeping two leaves 10 and 11.
    EXPECT_EQ(autosaveAndWait(session), QDir(other).filePath(QStringLiteral("Take auto-save 11.qvfray")));
    EXPECT_EQ(copyNames(other, QStringLiteral("Take")),
              (QStringList{QStringLiteral("Take auto-save 10.qvfray"), QStringLiteral("Take auto-save 11.qvfray")}));
}

TEST_F(SessionAutosave, ListingTakesOnlyThisProjectsCopies)
{
    const QString copies = folder(QStringLiteral("l/Auto-Save"));
    // Only names of the form base, " auto-save ", a non-negative integer and ".qvfray" count, with
    // base and suffix matched case for case. So 5 and 12 pass. 5b, an empty or negative number,
    // .txt, a trailing .bak, lower-case shot, upper-case QVFRAY and Shots are all skipped.
    const char* names[] = {
        "Shot auto-save 5.qvfray",     "Shot auto-save 12.qvfray", "Shot auto-save 5b.qvfray",
        "Shot auto-save 5.txt",        "Shot auto-save .qvfray",   "Shot auto-save -1.qvfray",
        "shot auto-save 7.qvfray",     "Shot auto-save 8.QVFRAY",  "Shots auto-save 2.qvfray",
        "Shot auto-save 3.qvfray.bak",
    };
    for (const char* name : names)
        ASSERT_TRUE(writeFile(QDir(copies).filePath(QLatin1String(name)), "{}"));
    // A folder with a valid name is skipped too; only files count.
    QDir(copies).mkpath(QStringLiteral("Shot auto-save 9.qvfray"));

    const QList<AutosaveCopy> found = Session::listAutosaveCopies(copies, QStringLiteral("Shot"));
    // The list comes back sorted by number, 5 before 12, even though 12 sorts first as text.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].number, 5);
    EXPECT_EQ(found[1].number, 12);
    EXPECT_EQ(found[1].path, QDir(copies).filePath(QStringLiteral("Shot auto-save 12.qvfray")));
    // Listing by "shot" finds only the lower-case copy, so the base match is case-sensitive.
    EXPECT_EQ(copyNames(copies, QStringLiteral("shot")), QStringList{QStringLiteral("shot auto-save 7.qvfray")});
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(Session::listAutosaveCopies(path(QStringLiteral("nowhere")), QStringLiteral("Shot")).isEmpty());
}

TEST_F(SessionAutosave, NamesDifferingInCaseKeepTheirOwnCopies)
{
    // One copy is kept. The three lower-case "shot" copies must survive Shot's pruning, and Shot
    // numbers from 1 of its own, so its second copy, 2, is the one kept.
    settings::setAutosaveCopies(1);
    const QString copies = folder(QStringLiteral("c/Auto-Save"));
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(writeFile(QDir(copies).filePath(QStringLiteral("shot auto-save %1.qvfray").arg(i)), "{}"));
    Session session;
    ASSERT_TRUE(session.saveAs(path(QStringLiteral("c/Shot.qvfray"))).ok());
    for (int i = 0; i < 2; ++i) {
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
    }
    EXPECT_EQ(copyNames(copies, QStringLiteral("Shot")), QStringList{QStringLiteral("Shot auto-save 2.qvfray")});
    EXPECT_EQ(copyNames(copies, QStringLiteral("shot")).size(), 3);
}

TEST_F(SessionAutosave, UntitledWorkGoesToThisProcesssFolderUnderItsOwnLock)
{
    // The root lies under the test environment, and each process's untitled copies get an
    // unsaved-pid folder inside it.
    const QString root = Session::autosaveRootFolder();
    EXPECT_TRUE(root.startsWith(environment.root())) << root.toStdString();
    EXPECT_EQ(QFileInfo(root).fileName(), QStringLiteral("Auto-Save"));
    const QString copies = Session::autosaveFolder(QString());
    EXPECT_EQ(copies, QDir(root).filePath(QStringLiteral("unsaved-%1").arg(ownPid())));
    const QString lock = Session::untitledLockPath();
    EXPECT_EQ(lock, QDir(copies).filePath(QStringLiteral("unsaved.lock")));

    {
        Session session;
        edit(session);
        EXPECT_EQ(autosaveAndWait(session), QDir(copies).filePath(QStringLiteral("Untitled auto-save 1.qvfray")));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        EXPECT_FALSE(QFileInfo(copies).permissions() & others) << "the folder is private";
        EXPECT_EQ(lockHolder(lock), ownPid());
        EXPECT_FALSE(Session::isLockStale(lock));
        // Closing the session must remove the untitled lock.
        session.close();
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
    {
        // Saving under a name gives the untitled lock up.
        Session session;
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
        ASSERT_TRUE(QFileInfo::exists(lock));
        ASSERT_TRUE(session.saveAs(path(QStringLiteral("Named.qvfray"))).ok());
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
    {
        Session session;
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
        // Starting a new project also lets the untitled lock go.
        ASSERT_TRUE(session.newProject().ok());
        EXPECT_FALSE(QFileInfo::exists(lock));
    }
    EXPECT_EQ(copyNames(copies, QStringLiteral("Untitled")).size(), 3) << "the process keeps its folder while it runs";
    // Untitled copies go only into the process folder, never directly into the root.
    EXPECT_TRUE(copyNames(root, QStringLiteral("Untitled")).isEmpty());
}

TEST_F(SessionAutosave, FailureIsReportedAndTriedAgain)
{
    Session session;
    ASSERT_TRUE(session.saveAs(path(QStringLiteral("f/Shot.qvfray"))).ok());
    // A file where the folder should be.
    ASSERT_TRUE(writeFile(path(QStringLiteral("f/Auto-Save")), "x"));
    edit(session);
    QSignalSpy finished(session.taskManager(), &TaskManager::taskFinished);
    QString failure;
    // A failed auto-save yields an empty path and passes its message out through the pointer.
    EXPECT_TRUE(autosaveAndWait(session, &failure).isEmpty());
    EXPECT_EQ(failure, QStringLiteral("The folder cannot be created."));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(2000));
    EXPECT_EQ(finished.first().first().value<TaskInfo>().state, TaskState::Failed);

    // Once the blocking file is gone, the next try succeeds and still gets number 1, so the failed
    // attempt used up no number.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("f/Auto-Save"))));
    EXPECT_EQ(QFileInfo(autosaveAndWait(session)).fileName(), QStringLiteral("Shot auto-save 1.qvfray"));
}

TEST_F(SessionAutosave, CopiesKeepFootagePathsRelativeToTheProject)
{
    const QString clip = path(QStringLiteral("proj/media/clip.png"));
    ASSERT_TRUE(writeFile(clip, "not really a picture"));
    {
        Session session;
        ASSERT_TRUE(session.saveAs(path(QStringLiteral("proj/Shot.qvfray"))).ok());
        qv::model::ItemFootage footage;
        footage.kind = qv::model::FootageKindStill;
        footage.path = clip;
        footage.width = 4;
        footage.height = 4;
        // The footage lies in media/ below the project folder.
        ASSERT_NE(session.project()->importFootage(footage, QStringLiteral("clip"), 0), 0);
        const QString copy = autosaveAndWait(session);
        ASSERT_FALSE(copy.isEmpty());
        // The stored relative path is taken from the project file, not from the Auto-Save folder,
        // so it reads media/clip.png.
        const QJsonObject item = readObject(copy).value(QStringLiteral("items")).toArray().first().toObject();
        EXPECT_EQ(item.value(QStringLiteral("footage")).toObject().value(QStringLiteral("relativePath")).toString(),
                  QStringLiteral("media/clip.png"));
    }
    // The whole folder moves; the recovered project finds its footage beside it, as an opened one would.
    ASSERT_TRUE(QDir().rename(path(QStringLiteral("proj")), path(QStringLiteral("moved"))));
    const QString moved = path(QStringLiteral("moved/Shot.qvfray"));
    Session session;
    // A RecoveryItem built by hand from the project path, the copy path, an empty time, the
    // display name and the lock path.
    const OpResult recovered = session.recover({moved, path(QStringLiteral("moved/Auto-Save/Shot auto-save 1.qvfray")),
                                                QDateTime(), QStringLiteral("Shot"), moved + QStringLiteral(".lock")});
    ASSERT_TRUE(recovered.ok()) << recovered.message.toStdString();
    const auto& items = session.project()->snapshot()->items;
    ASSERT_EQ(items.size(), 1);
    // The relative path resolves against the project's new place.
    EXPECT_EQ(items.first()->footage.path, path(QStringLiteral("moved/media/clip.png")));
}

TEST_F(SessionAutosave, StaleMeansNoRunningProcessHoldsTheLock)
{
    const QString lock = path(QStringLiteral("locks/Shot.qvfray.lock"));
    EXPECT_FALSE(Session::isLockStale(lock)) << "no lock at all";

    // A lock is stale unless it names a running process other than this one. A dead child, this
    // process's own id when planted rather than held, text, zero, a negative number, an id beyond
    // 32 bits and an empty file all count as stale.
    const struct
    {
        QByteArray content;
        bool stale;
    } cases[] = {
        {QByteArray::number(liveChild()), false},
        {QByteArray::number(deadChild()), true},
        {QByteArray::number(ownPid()), true},
        {"not a number", true},
        {"0", true},
        {"-7", true},
        {"4294967297", true},
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        plantLock(lock, c.content);
        EXPECT_EQ(Session::isLockStale(lock), c.stale);
        // removeStaleLock takes the project path, which is the lock path without its
        // five-character ".lock".
        Session::removeStaleLock(lock.chopped(5));
        EXPECT_EQ(QFileInfo::exists(lock), !c.stale) << "only a stale lock is removed";
    }

    // A lock of this process is never stale while it is held, and stale once it is let go.
    EXPECT_TRUE(Session::writeLockFile(lock));
    EXPECT_EQ(lockHolder(lock), ownPid());
    EXPECT_FALSE(Session::isLockStale(lock));
    // With false, releaseLock ends the hold but keeps the file, which then reads as stale. With
    // true it also deletes the file, and a second delete returns false.
    EXPECT_TRUE(Session::releaseLock(lock, false));
    EXPECT_TRUE(Session::isLockStale(lock));
    EXPECT_TRUE(Session::writeLockFile(lock));
    EXPECT_TRUE(Session::releaseLock(lock, true));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_FALSE(Session::releaseLock(lock, true));
}

TEST_F(SessionAutosave, ALockTwoSessionsHoldGoesWithTheLastOne)
{
    const QString file = path(QStringLiteral("two/Shot.qvfray"));
    {
        Session writer;
        ASSERT_TRUE(writer.saveAs(file).ok());
    }
    // In each case two sessions in one process take the same lock. Closing the first must keep it,
    // and closing the second removes it.
    const struct
    {
        const char* name;
        QString lock;
        std::function<void(Session&)> take;
    } cases[] = {
        {"named", file + QStringLiteral(".lock"), [&](Session& session) { ASSERT_TRUE(session.open(file).ok()); }},
        // Every auto-save of untitled work takes its lock again; one close still lets it go.
        {"untitled", Session::untitledLockPath(),
         [](Session& session) {
             for (int i = 0; i < 2; ++i) {
                 edit(session);
                 ASSERT_FALSE(autosaveAndWait(session).isEmpty());
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session first;
        Session second;
        c.take(first);
        c.take(second);
        first.close();
        EXPECT_EQ(lockHolder(c.lock), ownPid()) << "the second session still holds it";
        EXPECT_FALSE(Session::isLockStale(c.lock));
        second.close();
        EXPECT_FALSE(QFileInfo::exists(c.lock));
    }
}

TEST_F(SessionAutosave, ALiveHoldersLockIsNeitherTakenNorDeleted)
{
    const QString file = path(QStringLiteral("shared/Shot.qvfray"));
    const QString lock = file + QStringLiteral(".lock");
    {
        Session writer;
        ASSERT_TRUE(writer.saveAs(file).ok());
    }
    const QByteArray holder = QByteArray::number(liveChild());
    // A running process other than this one holds the lock before the project is opened.
    plantLock(lock, holder);
    {
        Session session;
        // Opening still succeeds, but the lock keeps the other holder's id; neither saving nor
        // starting a new project removes it.
        ASSERT_TRUE(session.open(file).ok());
        EXPECT_EQ(QByteArray::number(lockHolder(lock)), holder);
        edit(session);
        ASSERT_TRUE(session.save().ok());
        ASSERT_TRUE(session.newProject().ok());
    }
    EXPECT_EQ(QByteArray::number(lockHolder(lock)), holder);

    // A crashed holder's lock is taken over.
    plantLock(lock, QByteArray::number(deadChild()));
    Session session;
    ASSERT_TRUE(session.open(file).ok());
    EXPECT_EQ(lockHolder(lock), ownPid());
}

TEST_F(SessionAutosave, APlantedSymlinkIsReplacedNotWrittenThrough)
{
    const QString file = path(QStringLiteral("sym/Shot.qvfray"));
    const QString lock = file + QStringLiteral(".lock");
    const QString victim = path(QStringLiteral("victim.txt"));
    {
        Session writer;
        ASSERT_TRUE(writer.saveAs(file).ok());
    }
    // The lock path becomes a symlink, first to a file that starts with a live process id, then to
    // a path that does not exist.
    for (const QString& target : {victim, path(QStringLiteral("dangling"))}) {
        SCOPED_TRACE(target.toStdString());
        if (target == victim) {
            ASSERT_TRUE(writeFile(victim, QByteArray::number(liveChild()) + "\nkeep me\n"));
        }
        ASSERT_TRUE(QFile::link(target, lock));
        {
            Session session;
            ASSERT_TRUE(session.open(file).ok());
            // Opening must replace the link with a regular lock file of this process, not write
            // through it.
            EXPECT_FALSE(QFileInfo(lock).isSymLink());
            EXPECT_EQ(lockHolder(lock), ownPid());
        }
        EXPECT_FALSE(QFileInfo::exists(lock));
        // The dangling target must never be created.
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dangling"))));
    }
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The file the link pointed to keeps its own text.
    EXPECT_TRUE(kept.readAll().endsWith("\nkeep me\n"));
}

TEST_F(SessionAutosave, RecoverableWorkNeedsAStaleLockAndANewerCopy)
{
    const QString file = path(QStringLiteral("r/Shot.qvfray"));
    const QString lock = file + QStringLiteral(".lock");
    const QString copy = path(QStringLiteral("r/Auto-Save/Shot auto-save 1.qvfray"));
    {
        Session writer;
        edit(writer);
        ASSERT_TRUE(writer.saveAs(file).ok());
        edit(writer);
        ASSERT_EQ(autosaveAndWait(writer), copy);
    }
    // The file is dated ten minutes back and the copy one minute back, so the copy is the newer
    // one.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    setModified(file, now.addSecs(-600));
    setModified(copy, now.addSecs(-60));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty()) << "no lock: the project was closed properly";

    plantLock(lock, QByteArray::number(liveChild()));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty()) << "its holder still runs";

    plantLock(lock, QByteArray::number(deadChild()));
    const QList<RecoveryItem> found = Session::findRecoverableWork();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].projectPath, file);
    EXPECT_EQ(found[0].autosavePath, copy);
    EXPECT_EQ(found[0].displayName, QStringLiteral("Shot"));
    EXPECT_EQ(found[0].autosaveTime, QFileInfo(copy).lastModified());

    // At 15 minutes back the copy is older than the file's 10 and is no longer offered.
    setModified(copy, now.addSecs(-900));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty()) << "the copy is older than the file";
    setModified(copy, now.addSecs(-60));

    Session session;
    QStringList events;
    QObject::connect(&session, &Session::recentProjectsChanged, [&] { events << QStringLiteral("recent"); });
    QObject::connect(&session, &Session::projectOpened, [&] { events << QStringLiteral("opened"); });
    QObject::connect(&session, &Session::filePathChanged, [&](const QString& p) { events << p; });
    QObject::connect(&session, &Session::modifiedChanged,
                     [&](bool m) { events << (m ? QStringLiteral("modified") : QStringLiteral("clean")); });
    // recover takes the lock over and reopens under the project's own path, left modified so that
    // the copy's content still needs saving.
    ASSERT_TRUE(session.recover(found[0]).ok());
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("recent"), QStringLiteral("opened"), file, QStringLiteral("modified")}));
    EXPECT_EQ(session.filePath(), file);
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(compositionCount(session), 2) << "the copy's content, not the file's";
    EXPECT_EQ(lockHolder(lock), ownPid());
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty()) << "held by this process now";
    ASSERT_TRUE(session.save().ok());
    EXPECT_FALSE(session.isModified());
}

// Earlier versions kept every process's untitled copies in the root under one lock; what a crash left there is found,
// taken over and cleared like a process folder's work, but the root stays.
TEST_F(SessionAutosave, UntitledWorkOfEarlierVersionsIsRecoveredWithoutATimeCheck)
{
    const QString root = Session::autosaveRootFolder();
    const QString lock = QDir(root).filePath(QStringLiteral("unsaved.lock"));
    const QString copy = QDir(root).filePath(QStringLiteral("Untitled auto-save 2.qvfray"));
    {
        Session writer;
        edit(writer);
        ASSERT_TRUE(QFile::copy(autosaveAndWait(writer), copy));
    }
    ASSERT_TRUE(writeFile(QDir(root).filePath(QStringLiteral("Untitled auto-save 1.qvfray")), "{}"));
    plantLock(lock, QByteArray::number(deadChild()));
    // Dated five years back, yet still found: no project file exists here to compare times with.
    setModified(copy, QDateTime::currentDateTimeUtc().addYears(-5));
    const QList<RecoveryItem> found = Session::findRecoverableWork();
    ASSERT_EQ(found.size(), 1) << "the own folder's copy is no work left behind";
    EXPECT_TRUE(found[0].projectPath.isEmpty());
    EXPECT_EQ(found[0].displayName, QStringLiteral("Untitled"));
    EXPECT_EQ(found[0].autosavePath, copy);
    EXPECT_EQ(found[0].lockPath, lock);

    Session session;
    ASSERT_TRUE(session.recover(found[0]).ok());
    EXPECT_TRUE(session.filePath().isEmpty());
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(compositionCount(session), 1);
    EXPECT_EQ(lockHolder(Session::untitledLockPath()), ownPid());
    // Recovering untitled work adds nothing to recent projects.
    EXPECT_TRUE(Session::recentProjects().isEmpty());
    // The copy moved under this process's lock; the root's lock and older copies went with the old owner.
    const QString own = Session::autosaveFolder(QString());
    // Both root copies move into this process's folder and keep their numbers.
    EXPECT_EQ(copyNames(own, QStringLiteral("Untitled")), (QStringList{QStringLiteral("Untitled auto-save 1.qvfray"),
                                                                       QStringLiteral("Untitled auto-save 2.qvfray")}));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(copyNames(root, QStringLiteral("Untitled")).isEmpty());
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty());

    // Discarding instead ends the offer, only while the lock stays stale, and keeps the copy where it is.
    session.close();
    ASSERT_TRUE(writeFile(copy, "{}"));
    const qint64 live = liveChild();
    plantLock(lock, QByteArray::number(live));
    // With a live holder, discarding leaves the lock alone. Once the holder is dead, discarding
    // removes the lock and ends the offer, but keeps the copy.
    Session::discardRecovery(found[0]);
    EXPECT_EQ(lockHolder(lock), live);
    plantLock(lock, QByteArray::number(deadChild()));
    Session::discardRecovery(found[0]);
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty());
}

// Opening one project looks for its own work only. An offer the user put off while opening the file anyway stands
// after the lock is gone, for the very copy offered, until the file is saved over it or the copy is gone.
TEST_F(SessionAutosave, OneProjectsWorkAndAnOfferPutOff)
{
    const QString file = path(QStringLiteral("p/Shot.qvfray"));
    const QString other = path(QStringLiteral("p/Other.qvfray"));
    QString copy;
    // Other is handled first, so copy ends up as Shot's copy. Each project is backdated ten
    // minutes and gets a lock naming a dead process, which makes two offers.
    for (const QString& project : {other, file}) {
        Session writer;
        edit(writer);
        ASSERT_TRUE(writer.saveAs(project).ok());
        edit(writer);
        copy = autosaveAndWait(writer);
        ASSERT_FALSE(copy.isEmpty());
        writer.close();
        setModified(project, QDateTime::currentDateTime().addSecs(-600));
        plantLock(project + QStringLiteral(".lock"), QByteArray::number(deadChild()));
    }
    EXPECT_EQ(Session::findRecoverableWork().size(), 2);
    // With a path given, only that project's work is found; a missing file or an empty path finds
    // none.
    EXPECT_TRUE(Session::findRecoverableWork(path(QStringLiteral("p/Missing.qvfray"))).isEmpty());
    EXPECT_TRUE(Session::findRecoverableWork(QString()).isEmpty());
    const QList<RecoveryItem> found = Session::findRecoverableWork(file);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].projectPath, file);
    EXPECT_EQ(found[0].autosavePath, copy);
    EXPECT_EQ(found[0].lockPath, file + QStringLiteral(".lock"));

    // Not now: the file opens, later copies are written and the window closes without saving.
    Session::postponeRecovery(found[0]);
    {
        Session opener;
        ASSERT_TRUE(opener.open(file).ok());
        EXPECT_TRUE(Session::findRecoverableWork(file).isEmpty()) << "held by this process";
        edit(opener);
        ASSERT_FALSE(autosaveAndWait(opener).isEmpty());
    }
    // The opener's close removed the lock, yet the put-off offer still stands.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
    QList<RecoveryItem> again = Session::findRecoverableWork(file);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].autosavePath, copy) << "the copy the crash left, not the later session's";

    const QString copyPath = copy;
    const struct
    {
        const char* why;
        std::function<void()> step;
    } endings[] = {
        {"discarded", [&] { Session::discardRecovery(again[0]); }},
        {"saved over",
         [&] {
             Session saver;
             ASSERT_TRUE(saver.open(file).ok());
             ASSERT_TRUE(saver.save().ok());
         }},
        {"its copy gone", [&] { ASSERT_TRUE(QFile::remove(copyPath)); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.why);
        // Before each ending the file is backdated and the offer put off again, so exactly one
        // offer stands just before the step.
        setModified(file, QDateTime::currentDateTime().addSecs(-600));
        Session::postponeRecovery(again[0]);
        ASSERT_EQ(Session::findRecoverableWork(file).size(), 1);
        ending.step();
        EXPECT_TRUE(Session::findRecoverableWork(file).isEmpty());
        // Each ending also clears the stored postponement for the file.
        EXPECT_TRUE(settings::postponedRecovery(file).isEmpty());
    }
}
