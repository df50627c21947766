#include "services/session.h"

#include "model/document/project.h"
#include "model/project_data.h"
#include "services/render_queue.h"
#include "services/session_p.h"
#include "services/settings.h"
#include "support/full_disk.h"
#include "support/media_fixtures.h"
#include "support/services_lock_checks.h"
#include "support/session_fixture.h"
#include "support/special_files.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>

using namespace qv::services;
using qv::test::ownPid;
namespace settings = qv::services::settings;

namespace {

// The session's own signals in arrival order, while the log lives.
struct SignalLog
{
    // Each connection uses the log's own context object as its receiver, so Qt drops them all when
    // the log is destroyed. The lambdas that capture this can then never run after the log is
    // gone. That is why a loop can make a fresh log for each case and see only that case's
    // signals.
    explicit SignalLog(Session& session)
    {
        QObject::connect(&session, &Session::projectOpened, &context, [this] { events << QStringLiteral("opened"); });
        QObject::connect(&session, &Session::filePathChanged, &context,
                         [this](const QString& path) { events << QStringLiteral("path ") + path; });
        QObject::connect(&session, &Session::modifiedChanged, &context, [this](bool modified) {
            events << (modified ? QStringLiteral("modified") : QStringLiteral("clean"));
        });
        QObject::connect(&session, &Session::saved, &context,
                         [this](const QString& path) { events << QStringLiteral("saved ") + path; });
        QObject::connect(&session, &Session::recentProjectsChanged, &context,
                         [this] { events << QStringLiteral("recent"); });
    }

    QObject context;
    // One entry per signal: "opened", "recent", "modified" or "clean", and "path <path>" or "saved
    // <path>" with the path the signal carried.
    QStringList events;
};

// An empty subclass that gives these tests their own suite name while they use SessionFixture's
// helpers.
class SessionFiles : public qv::test::SessionFixture
{
};

} // namespace

TEST_F(SessionFiles, ConstructionAppliesImportDefaultsAndStartsClean)
{
    // The import defaults are read when the session is constructed, so they must be set first. A
    // sequence rate of 24 is expected back as the frame rate 24/1.
    settings::setImportStillDuration(7.5);
    settings::setImportSequenceFps(24);
    Session session;
    const qv::model::ProjectSettings projectSettings = session.project()->snapshot()->settings;
    EXPECT_EQ(projectSettings.stillDuration, 7.5);
    EXPECT_EQ(projectSettings.sequenceFrameRate, (qv::model::FrameRate{24, 1}));
    EXPECT_FALSE(session.isModified());
    // A fresh project has a single "Open" history entry and is not modified.
    EXPECT_EQ(session.project()->historyLabels(), QStringList{QStringLiteral("Open")});
    EXPECT_TRUE(session.filePath().isEmpty());
    EXPECT_EQ(session.displayName(), QStringLiteral("Untitled"));
    EXPECT_TRUE(session.projectFolder().isEmpty());
    EXPECT_EQ(Session::projectFileFilter(), QStringLiteral("Frayline Projects (*.qvfray)"));
}

TEST_F(SessionFiles, SaveAsFormsTheTargetAndTakesItsLock)
{
    Session session;
    // A name of only blanks is refused before any path is formed. An empty name fails with status
    // 2 as well.
    EXPECT_EQ(session.saveAs(QStringLiteral("  ")).message, QStringLiteral("No file name was given."));
    EXPECT_EQ(session.saveAs(QString()).status, 2);

    const struct
    {
        QString given;
        QString written;
    } cases[] = {
        {path(QStringLiteral("w/shot")), path(QStringLiteral("w/shot.qvfray"))},
        {path(QStringLiteral("w/Loud.QVFRAY")), path(QStringLiteral("w/Loud.QVFRAY"))},
        {path(QStringLiteral("deep/new/folder/take.v2")), path(QStringLiteral("deep/new/folder/take.v2.qvfray"))},
        // Blanks at the ends belong to the name: trimming would write beside the file the user chose.
        {path(QStringLiteral("deep/new/folder/ take ")), path(QStringLiteral("deep/new/folder/ take .qvfray"))},
    };
    QString previous;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        // This removes empty parent folders left over from earlier runs, so saveAs has to create
        // the folder chain itself. ".qvfray" is appended when missing and matched without regard
        // to case, as "Loud.QVFRAY" shows. "take.v2" shows that another suffix is not treated as
        // the extension.
        QDir().rmpath(QFileInfo(c.written).absolutePath());
        SignalLog log(session);
        ASSERT_TRUE(session.saveAs(c.given).ok());
        EXPECT_EQ(session.filePath(), c.written);
        EXPECT_TRUE(QFileInfo::exists(c.written));
        EXPECT_EQ(lockHolder(c.written + QStringLiteral(".lock")), ownPid());
        if (!previous.isEmpty()) {
            // Each saveAs moves the lock: the previous target's lock file must be gone once the
            // new one is held.
            EXPECT_FALSE(QFileInfo::exists(previous + QStringLiteral(".lock"))) << "the old lock moves along";
        }
        EXPECT_EQ(Session::recentProjects().value(0), c.written);
        // A successful saveAs emits the recent-list change first, then the new path, then saved.
        EXPECT_EQ(log.events, (QStringList{QStringLiteral("recent"), QStringLiteral("path ") + c.written,
                                           QStringLiteral("saved ") + c.written}));
        previous = c.written;
    }
    // The display name is the file name without ".qvfray", with its blanks kept.
    EXPECT_EQ(session.displayName(), QStringLiteral(" take "));
    EXPECT_EQ(session.projectFolder(), path(QStringLiteral("deep/new/folder")));
}

// A session that is saved and then edited tries targets that cannot be written. One is a path
// under a regular file, so its folder cannot be made. The other is an existing folder that ends in
// ".qvfray".
TEST_F(SessionFiles, FailedWritesChangeNothing)
{
    Session session;
    const QString saved = path(QStringLiteral("w/Shot.qvfray"));
    ASSERT_TRUE(session.saveAs(saved).ok());
    edit(session);
    const QByteArray before = qv::test::readBytes(saved);

    ASSERT_TRUE(writeFile(path(QStringLiteral("plain.txt")), "x"));
    QDir().mkpath(path(QStringLiteral("taken.qvfray/inside")));
    const struct
    {
        QString target;
        QString message;
    } cases[] = {
        // As root a read-only folder is still writable; these refuse for everyone.
        {path(QStringLiteral("plain.txt/Shot.qvfray")), QStringLiteral("The folder cannot be created.")},
        {path(QStringLiteral("taken.qvfray")), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        SignalLog log(session);
        // Both calls run, in order, while the initializer list is built, before the loop body
        // checks them. Each message must begin with the target in native separators followed by ":
        // ".
        for (const OpResult& result : {session.saveAs(c.target), session.saveCopy(c.target)}) {
            EXPECT_EQ(result.status, 2);
            EXPECT_TRUE(result.message.startsWith(QDir::toNativeSeparators(c.target) + QStringLiteral(": ")))
                << result.message.toStdString();
            if (!c.message.isEmpty()) {
                EXPECT_TRUE(result.message.endsWith(c.message));
            }
        }
        // A failed write emits nothing. It also leaves the path, the unsaved state and the old
        // lock as they were, and takes no lock at the target.
        EXPECT_TRUE(log.events.isEmpty());
        EXPECT_EQ(session.filePath(), saved);
        EXPECT_TRUE(session.isModified());
        EXPECT_EQ(lockHolder(saved + QStringLiteral(".lock")), ownPid());
        EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral(".lock")));
    }
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// Expected numbering, traced from the table. A name with no trailing number gains " 02". A
// trailing number is raised by one and padded to at least two digits, so "Shot_v3" becomes
// "Shot_v04" while "Edit_009" keeps its three digits as "Edit_010". A number that fills the whole
// name, such as "2024", counts as no number. A width can grow, as "Cut 99" becomes "Cut 100". A
// name already taken on disk is skipped, so "Shot 02" goes to "Shot 04" when "Shot 03" exists. The
// dot in "a.b 7" is not read as an extension.
TEST_F(SessionFiles, IncrementAndSaveNumbersTheName)
{
    const struct
    {
        const char* from;
        const char* existing;
        const char* to;
    } cases[] = {
        {"Shot", nullptr, "Shot 02"},     {"Shot 02", nullptr, "Shot 03"},   {"Shot 02", "Shot 03", "Shot 04"},
        {"Shot_v3", nullptr, "Shot_v04"}, {"Edit_009", nullptr, "Edit_010"}, {"Take12", nullptr, "Take13"},
        {"2024", nullptr, "2024 02"},     {"Cut 99", nullptr, "Cut 100"},    {"a.b 7", nullptr, "a.b 08"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Each case gets its own folder, round1, round2 and so on, so one case's files cannot make
        // another skip a number.
        const QDir folder(QFileInfo(path(QStringLiteral("round%1/x").arg(++round))).absolutePath());
        Session session;
        ASSERT_TRUE(session.saveAs(folder.filePath(QLatin1String(c.from))).ok());
        if (c.existing) {
            ASSERT_TRUE(writeFile(folder.filePath(QLatin1String(c.existing) + QStringLiteral(".qvfray")), "{}"));
        }
        SignalLog log(session);
        ASSERT_TRUE(session.incrementAndSave().ok());
        EXPECT_EQ(QFileInfo(session.filePath()).fileName(), QLatin1String(c.to) + QStringLiteral(".qvfray"));
        EXPECT_TRUE(QFileInfo::exists(session.filePath()));
        EXPECT_EQ(log.events.last(), QStringLiteral("saved ") + session.filePath());
    }

    // An untitled session has no name to number or save to, so both calls are refused with the
    // same message.
    Session untitled;
    EXPECT_EQ(untitled.incrementAndSave().message, QStringLiteral("The project has no file name yet."));
    EXPECT_EQ(untitled.save().message, QStringLiteral("The project has no file name yet."));
}

TEST_F(SessionFiles, OpenRefusesWhatIsNoProjectAndKeepsThePrevious)
{
    Session session;
    const QString kept = path(QStringLiteral("kept.qvfray"));
    edit(session);
    // The edit before saving gives the kept project one composition. Every refused open below must
    // leave that count unchanged.
    ASSERT_TRUE(session.saveAs(kept).ok());

    const QString array = path(QStringLiteral("array.qvfray"));
    const QString number = path(QStringLiteral("number.qvfray"));
    const QString text = path(QStringLiteral("text.qvfray"));
    const QString null = path(QStringLiteral("null.qvfray"));
    const QString broken = path(QStringLiteral("broken.qvfray"));
    const QString cut = path(QStringLiteral("cut.qvfray"));
    const QString foreign = path(QStringLiteral("foreign.qvfray"));
    const QString missing = path(QStringLiteral("missing.qvfray"));
    ASSERT_TRUE(writeFile(array, "[]"));
    ASSERT_TRUE(writeFile(number, "1"));
    ASSERT_TRUE(writeFile(text, "\"x\""));
    ASSERT_TRUE(writeFile(null, "null"));
    ASSERT_TRUE(writeFile(broken, "{\"format\" 1"));
    ASSERT_TRUE(writeFile(cut, "{\"format\": "));
    ASSERT_TRUE(writeFile(foreign, "{\"format\": \"something else\", \"version\": 1}"));
    const QString fifo = path(QStringLiteral("fifo.qvfray"));
    ASSERT_TRUE(qv::test::makeFifo(fifo));
    // The watchdog reports at the end whether the FIFO was opened. Opening it would block this
    // test.
    qv::test::FifoWatchdog watchdog(fifo, 5);
    const QString folderPath = folder(QStringLiteral("folder.qvfray"));

    // This reproduces the parser's own error text, so the expectation follows Qt's wording rather
    // than a fixed string.
    const auto parseError = [](const QByteArray& bytes) {
        QJsonParseError error;
        QJsonDocument::fromJson(bytes, &error);
        return error.errorString();
    };
    // Valid JSON of the wrong shape: the parser has no error to tell.
    const auto notAnObject = [](const QString& file) {
        return QStringLiteral("%1 is not a Frayline project (the top level is not a JSON object).")
            .arg(QDir::toNativeSeparators(file));
    };
    // This gives the error QFile reports when the missing file is opened, which is the text the
    // session is expected to pass on.
    const auto openError = [](const QString& file) {
        QFile probe(file);
        return probe.open(QIODevice::ReadOnly) ? QString() : probe.errorString();
    };
    const struct
    {
        QString file;
        QString message;
    } cases[] = {
        {array, notAnObject(array)},
        {number, notAnObject(number)},
        {text, notAnObject(text)},
        {null, notAnObject(null)},
        {broken, QStringLiteral("%1 is not a Frayline project (%2).")
                     .arg(QDir::toNativeSeparators(broken), parseError("{\"format\" 1"))},
        // A file that ends inside its text was cut off.
        {cut, QStringLiteral("%1 is not a Frayline project (the file is damaged: it is cut off at byte 11).")
                  .arg(QDir::toNativeSeparators(cut))},
        {missing, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(missing), openError(missing))},
        {foreign, QString()},
        // Neither opened nor read: a FIFO would block and /dev/zero never ends.
        {fifo, QStringLiteral("%1 is not a regular file.").arg(fifo)},
        {QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero is not a regular file.")},
        {folderPath, QStringLiteral("%1 is a folder, not a file.").arg(folderPath)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        SignalLog log(session);
        const OpResult result = session.open(c.file);
        EXPECT_EQ(result.status, 2);
        // A foreign format is refused by the project reader, so the expected text is whatever the
        // project reports as its last error.
        EXPECT_EQ(result.message, c.message.isEmpty() ? session.project()->lastError() : c.message);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_TRUE(log.events.isEmpty());
        EXPECT_EQ(session.filePath(), kept);
        // None of the refusals may emit a signal, switch files, replace the loaded project, drop
        // the kept lock or create a lock beside the refused file.
        EXPECT_EQ(compositionCount(session), 1);
        EXPECT_EQ(lockHolder(kept + QStringLiteral(".lock")), ownPid());
        EXPECT_FALSE(QFileInfo::exists(c.file + QStringLiteral(".lock")));
    }
    EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened";
}

TEST_F(SessionFiles, OpenReadsWhatSaveWroteAndMovesTheLock)
{
    const QString first = path(QStringLiteral("a/First.qvfray"));
    const QString second = path(QStringLiteral("b/Second.qvfray"));
    {
        // The writer saves the same two-composition project to both paths. Its second saveAs moves
        // its lock to First. Leaving the block destroys the writer, which must release that lock.
        Session writer;
        edit(writer);
        edit(writer);
        ASSERT_TRUE(writer.saveAs(second).ok());
        ASSERT_TRUE(writer.saveAs(first).ok());
        EXPECT_FALSE(readObject(first).contains(QStringLiteral("renderQueue")))
            << "an empty render queue writes no key";
    }
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral(".lock")));

    Session session;
    ASSERT_TRUE(session.open(first).ok());
    EXPECT_EQ(lockHolder(first + QStringLiteral(".lock")), ownPid());
    SignalLog log(session);
    ASSERT_TRUE(session.open(second).ok());
    // Opening another file emits the recent-list change, then opened, then the new path. No
    // modified signal is expected, because the loaded project starts clean.
    EXPECT_EQ(log.events,
              (QStringList{QStringLiteral("recent"), QStringLiteral("opened"), QStringLiteral("path ") + second}));
    EXPECT_EQ(session.filePath(), second);
    EXPECT_EQ(compositionCount(session), 2);
    EXPECT_FALSE(session.isModified());
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral(".lock")));
    EXPECT_EQ(lockHolder(second + QStringLiteral(".lock")), ownPid());
    // The most recently opened file heads the recent list.
    EXPECT_EQ(Session::recentProjects().mid(0, 2), (QStringList{second, first}));
}

TEST_F(SessionFiles, RenderQueueKeyNeverReachesTheProjectReader)
{
    // A key the reader does not know would be kept and written back with the project.
    Session writer;
    const QString file = path(QStringLiteral("Queue.qvfray"));
    edit(writer);
    ASSERT_TRUE(writer.saveAs(file).ok());
    // The key is inserted once as an object and once as an array. Either way the open must
    // succeed, leave the queue empty and the project unmodified, and the next save must not write
    // the key back.
    for (const QJsonValue& queue : {QJsonValue(QJsonObject{{QStringLiteral("x"), 1}}), QJsonValue(QJsonArray())}) {
        QJsonObject object = readObject(file);
        object.insert(QStringLiteral("renderQueue"), queue);
        ASSERT_TRUE(writeFile(file, QJsonDocument(object).toJson()));

        Session session;
        const OpResult opened = session.open(file);
        ASSERT_TRUE(opened.ok()) << opened.message.toStdString();
        EXPECT_TRUE(session.renderQueue()->items().isEmpty());
        EXPECT_EQ(compositionCount(session), 1);
        EXPECT_FALSE(session.isModified());
        ASSERT_TRUE(session.save().ok());
        EXPECT_FALSE(readObject(file).contains(QStringLiteral("renderQueue")));
    }
}

TEST_F(SessionFiles, ModifiedStateFlipsOnceAndSaveSignalsCleanBeforeSaved)
{
    Session session;
    const QString file = path(QStringLiteral("Mod.qvfray"));
    ASSERT_TRUE(session.saveAs(file).ok());

    SignalLog log(session);
    // Two edits in a row emit "modified" only once, because the signal fires only when the state
    // changes.
    edit(session);
    edit(session);
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(log.events, QStringList{QStringLiteral("modified")});

    log.events.clear();
    ASSERT_TRUE(session.save().ok());
    // A save reports "clean" before "saved".
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("clean"), QStringLiteral("saved ") + file}));
    EXPECT_FALSE(session.isModified());

    // Undo past the save point is a change too, and redo back to it is clean again.
    log.events.clear();
    ASSERT_TRUE(session.project()->undo());
    ASSERT_TRUE(session.project()->redo());
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("modified"), QStringLiteral("clean")}));
}

TEST_F(SessionFiles, SaveCopyWritesAndChangesNothingElse)
{
    Session session;
    const QString file = path(QStringLiteral("Main.qvfray"));
    // The copy's name has no extension, so ".qvfray" is appended, as the paths checked below show.
    const QString copy = path(QStringLiteral("elsewhere/Copy"));
    ASSERT_TRUE(session.saveAs(file).ok());
    edit(session);
    const QStringList recent = Session::recentProjects();

    SignalLog log(session);
    ASSERT_TRUE(session.saveCopy(copy).ok());
    EXPECT_EQ(compositionCount(session), 1);
    EXPECT_EQ(readObject(copy + QStringLiteral(".qvfray")).value(QStringLiteral("format")).toString(),
              QStringLiteral("qvfray"));
    // A copy emits no signal. It keeps the session's path, unsaved state, recent list and lock,
    // and takes no lock at the copy.
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(session.filePath(), file);
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(Session::recentProjects(), recent);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".qvfray.lock")));
    EXPECT_EQ(lockHolder(file + QStringLiteral(".lock")), ownPid());
    EXPECT_EQ(session.saveCopy(QStringLiteral(" ")).message, QStringLiteral("No file name was given."));
}

TEST_F(SessionFiles, NewProjectStartsUntitledAndDropsTheLock)
{
    Session session;
    const QString file = path(QStringLiteral("Old.qvfray"));
    edit(session);
    ASSERT_TRUE(session.saveAs(file).ok());
    // The project is edited after its save, yet newProject below still succeeds.
    edit(session);

    // New-project defaults are read when newProject runs, so this later value of 3 is the one the
    // fresh project gets.
    settings::setImportStillDuration(3);
    SignalLog log(session);
    ASSERT_TRUE(session.newProject().ok());
    // The path signal carries an empty path, so its entry is "path " with nothing after it.
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("opened"), QStringLiteral("path "), QStringLiteral("clean")}));
    EXPECT_TRUE(session.filePath().isEmpty());
    EXPECT_EQ(compositionCount(session), 0);
    EXPECT_FALSE(session.isModified());
    EXPECT_TRUE(session.loadWarnings().isEmpty());
    EXPECT_EQ(session.project()->snapshot()->settings.stillDuration, 3.0);
    EXPECT_FALSE(session.project()->canUndo());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
}

TEST_F(SessionFiles, CloseReleasesTheLockAndRefusesEverything)
{
    Session session;
    const QString file = path(QStringLiteral("Closing.qvfray"));
    ASSERT_TRUE(session.saveAs(file).ok());
    edit(session);
    session.close();
    // A second close is accepted. The file path is still reported afterwards even though the lock
    // is gone.
    session.close();
    EXPECT_TRUE(session.isClosed());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
    EXPECT_EQ(session.filePath(), file);
    const QString closed = QStringLiteral("The session is closed.");
    // Every operation, including recovery, is refused with the same message and status 2, and none
    // of them takes the lock again.
    for (const OpResult& result : {session.save(), session.saveAs(file), session.saveCopy(file), session.open(file),
                                   session.newProject(), session.incrementAndSave(), session.autosaveNow(),
                                   session.recover(RecoveryItem{file, file, {}, QString(), QString()})}) {
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.message, closed);
    }
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
}

TEST_F(SessionFiles, AutosaveTimerFollowsTheSetting)
{
    // The console program turns auto-save off before it creates its session.
    settings::setAutosaveEnabled(false);
    Session session;
    // The timer is found by its object name, so renaming it inside Session would break this
    // lookup.
    auto* timer = session.findChild<QTimer*>(QStringLiteral("autosaveTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive());
    ASSERT_TRUE(session.newProject().ok());
    ASSERT_TRUE(session.saveAs(path(QStringLiteral("NoTimer.qvfray"))).ok());
    ASSERT_TRUE(session.open(session.filePath()).ok());
    // With auto-save off, neither opening nor saving starts the timer.
    EXPECT_FALSE(timer->isActive());

    settings::setAutosaveEnabled(true);
    settings::setAutosaveIntervalMinutes(3);
    session.applySettings();
    EXPECT_TRUE(timer->isActive());
    // Three minutes is 3 × 60 × 1000 = 180000 ms.
    EXPECT_EQ(timer->interval(), 180000);

    session.close();
    EXPECT_FALSE(timer->isActive());
    // After close, applySettings must not restart the timer, even though the setting is on.
    session.applySettings();
    EXPECT_FALSE(timer->isActive());
}

// The boundaries tested: Quarter is chosen up to 0.26, Third from 0.261 to 0.34, Half from 0.35 to
// 0.51, and Full from 0.52 on.
TEST(SessionThumbnails, ScaleChoosesTheCoarsestCoveringResolution)
{
    const struct
    {
        double scale;
        Resolution resolution;
    } cases[] = {
        {0.1, ResolutionQuarter}, {0.26, ResolutionQuarter}, {0.261, ResolutionThird}, {0.34, ResolutionThird},
        {0.35, ResolutionHalf},   {0.51, ResolutionHalf},    {0.52, ResolutionFull},   {1.0, ResolutionFull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thumbnailResolution(c.scale), c.resolution) << c.scale;
}

TEST_F(SessionFiles, AFullDiskFailsSavesWithItsReasonAndLosesNothing)
{
    qv::test::FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    Session session;
    const QString saved = disk.filePath(QStringLiteral("Shot.qvfray"));
    ASSERT_TRUE(session.saveAs(saved).ok());
    const QByteArray before = qv::test::readBytes(saved);
    edit(session);
    // The file is saved before the disk is filled, so its bytes can be compared afterwards.
    ASSERT_TRUE(disk.fill());

    const QString copy = disk.filePath(QStringLiteral("Copy.qvfray"));
    // The three calls run in order while the list is built. Each message is the target path as
    // given, followed by the system's reason.
    for (const auto& [result, target] : {std::pair{session.save(), saved}, std::pair{session.saveAs(copy), copy},
                                         std::pair{session.saveCopy(copy), copy}}) {
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.message, target + QStringLiteral(": No space left on device"));
    }
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(session.filePath(), saved);

    // An auto-save copy meets the same disk: a failure with the reason, and no empty copy left to recover from.
    QSignalSpy failed(&session, &Session::autosaveFailed);
    // autosaveNow only starts the copy. The failure arrives later through autosaveFailed, so the
    // test waits up to ten seconds for the signal.
    ASSERT_TRUE(session.autosaveNow().ok());
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed.first().first().toString().endsWith(QStringLiteral("No space left on device")))
        << failed.first().first().toString().toStdString();
    // A failed auto-save must leave no partial copy for recovery to find.
    EXPECT_TRUE(Session::listAutosaveCopies(Session::autosaveFolder(saved), QStringLiteral("Shot")).isEmpty());

    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(copy));
}
