/*
 * Checks that a session refuses to save over its project file when the file on disk differs from
 * what the session last opened or wrote, and accepts outside writes that leave the content as it
 * was. Two sessions on one file show the refusal for save, saveAs and saveCopy onto that path. A
 * table of outside changes shows which ones count as a change. SaveAs and incrementAndSave show
 * that the watched file follows the session's current path. The last test checks the warning given
 * when the lock file names another running process or another session of this process.
 */
#include "services/session.h"

#include "model/document/project.h"
#include "support/media_fixtures.h"
#include "support/services_lock_checks.h"
#include "support/session_autosave_fixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <functional>

using namespace qv::services;
using qv::test::readBytes;

namespace {

// The exact text every refused save returns; the tests compare it whole.
const QString kChangedElsewhere = QStringLiteral("The project file was changed by another program since it was "
                                                 "opened. Save it under another name, or open it again.");

class SessionFileChanges : public qv::test::SessionAutosaveFixture
{
};

} // namespace

TEST_F(SessionFileChanges, TwoSessionsOnOneFileTheSecondSaveIsRefusedAndWritesNothing)
{
    const QString file = path(QStringLiteral("shared/lock.qvfray"));
    {
        Session creator;
        ASSERT_TRUE(creator.saveAs(file).ok());
    }
    Session a;
    Session b;
    ASSERT_TRUE(a.open(file).ok());
    ASSERT_TRUE(b.open(file).ok());

    // a saves first, so b's view of the file is now out of date, and b's two edits are work that a
    // refusal must not lose.
    edit(a);
    ASSERT_TRUE(a.save().ok());
    // Kept to prove that b's refused attempts leave the file byte for byte as a wrote it.
    const QByteArray saved = readBytes(file);
    edit(b);
    edit(b);

    // Every way of writing over the file this session opened is refused; the first saver's work stays.
    for (const auto& [label, attempt] : std::initializer_list<std::pair<const char*, std::function<OpResult()>>>{
             {"save", [&] { return b.save(); }},
             {"save as the same file", [&] { return b.saveAs(file); }},
             {"a copy onto the same file", [&] { return b.saveCopy(file); }},
         }) {
        SCOPED_TRACE(label);
        const OpResult result = attempt();
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.message, kChangedElsewhere);
        EXPECT_TRUE(readBytes(file) == saved) << "the first saver's file was written over";
        // A refusal keeps the session on its file and keeps its edits marked unsaved.
        EXPECT_EQ(b.filePath(), file);
        EXPECT_TRUE(b.isModified());
    }

    // Under another name nothing is lost, and that file is then the session's own.
    const QString other = path(QStringLiteral("shared/lock b.qvfray"));
    ASSERT_TRUE(b.saveAs(other).ok());
    // Both of b's edits survived the refusals. Once b has written the new file itself, its later
    // save there passes.
    EXPECT_EQ(compositionCount(b), 2);
    edit(b);
    EXPECT_TRUE(b.save().ok());

    // The first session saves again and again over its own writes; the opener of the newest state saves as well.
    edit(a);
    // a's own writes are not outside changes, so its repeated saves pass.
    EXPECT_TRUE(a.save().ok());
    edit(a);
    EXPECT_TRUE(a.save().ok());
    // b reopens the newest state and saves on top of it. After that, a's view is the stale one,
    // and a's next save is refused.
    ASSERT_TRUE(b.open(file).ok());
    edit(b);
    EXPECT_TRUE(b.save().ok());
    EXPECT_EQ(compositionCount(b), 4);
    edit(a);
    EXPECT_EQ(a.save().message, kChangedElsewhere);
}

TEST_F(SessionFileChanges, WhatCountsAsAChangeOnDisk)
{
    const QString file = path(QStringLiteral("Changes.qvfray"));
    const struct
    {
        const char* label;
        // What another program does to the file between the session's open and its save.
        std::function<void(const QString&)> meanwhile;
        bool refused;
    } cases[] = {
        {"nothing", [](const QString&) {}, false},
        {"the same bytes written again later",
         [](const QString& f) {
             const QByteArray bytes = readBytes(f);
             ASSERT_TRUE(writeFile(f, bytes));
             setModified(f, QDateTime::currentDateTimeUtc().addSecs(60));
         },
         false},
        {"deleted", [](const QString& f) { ASSERT_TRUE(QFile::remove(f)); }, false},
        // Same size and time: only the bytes tell.
        {"one byte changed within the clock's tick",
         [](const QString& f) {
             const QDateTime time = QFileInfo(f).lastModified();
             QByteArray bytes = readBytes(f);
             const qsizetype brace = bytes.lastIndexOf('}');
             ASSERT_GT(brace, 0);
             // Flips the byte before the last brace between a space and a newline, keeping the
             // size. Restoring the old time leaves only the content to show the change.
             bytes[brace - 1] = bytes[brace - 1] == ' ' ? '\n' : ' ';
             ASSERT_TRUE(writeFile(f, bytes));
             setModified(f, time);
         },
         true},
        {"replaced by a longer file", [](const QString& f) { ASSERT_TRUE(writeFile(f, readBytes(f) + "\n")); }, true},
        {"replaced by a folder",
         [](const QString& f) {
             // A folder at the path is refused. No file is read there, so the before bytes are
             // empty.
             ASSERT_TRUE(QFile::remove(f));
             ASSERT_TRUE(QDir().mkpath(f));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the previous case left at the path, whether a folder or a file.
        QDir(file).removeRecursively();
        QFile::remove(file);
        {
            Session creator;
            // One edit by the creator plus one by the session means an accepted save must reopen
            // with 2 compositions.
            edit(creator);
            ASSERT_TRUE(creator.saveAs(file).ok());
        }
        Session session;
        ASSERT_TRUE(session.open(file).ok());
        edit(session);
        c.meanwhile(file);
        // A failed ASSERT inside the lambda only leaves the lambda, so the fatal failure is
        // checked here to stop the test.
        if (::testing::Test::HasFatalFailure())
            return;
        // The bytes to compare after a refusal; these are empty when the path is a folder or
        // missing.
        const QByteArray before = QFileInfo(file).isFile() ? readBytes(file) : QByteArray();
        const OpResult result = session.save();
        if (c.refused) {
            EXPECT_EQ(result.message, kChangedElsewhere);
            EXPECT_TRUE((QFileInfo(file).isFile() ? readBytes(file) : QByteArray()) == before)
                << "the file was written";
            EXPECT_TRUE(session.isModified());
        } else {
            ASSERT_TRUE(result.ok()) << result.message.toStdString();
            Session reader;
            ASSERT_TRUE(reader.open(file).ok());
            EXPECT_EQ(compositionCount(reader), 2);
        }
    }
    // Removes the folder left by the last case.
    QDir(file).removeRecursively();
}

TEST_F(SessionFileChanges, SavingAsANewFileWatchesThatFileFromThenOn)
{
    Session session;
    const QString file = path(QStringLiteral("New.qvfray"));
    ASSERT_TRUE(session.saveAs(file).ok());
    edit(session);
    // Appending a newline changes the size of the file saveAs wrote, so the next save is refused.
    ASSERT_TRUE(writeFile(file, readBytes(file) + "\n"));
    EXPECT_EQ(session.save().message, kChangedElsewhere);

    // A numbered save is a new file again.
    ASSERT_TRUE(session.incrementAndSave().ok());
    const QString numbered = session.filePath();
    // incrementAndSave moved the session to New 02. The check now watches that file, so changing
    // it refuses the next save.
    EXPECT_EQ(QFileInfo(numbered).fileName(), QStringLiteral("New 02.qvfray"));
    edit(session);
    ASSERT_TRUE(writeFile(numbered, readBytes(numbered) + "\n"));
    EXPECT_EQ(session.save().message, kChangedElsewhere);
}

TEST_F(SessionFileChanges, OpeningAProjectAnotherRunningProcessHoldsWarnsAndStillOpens)
{
    const QString file = path(QStringLiteral("Held.qvfray"));
    const QString lock = file + QStringLiteral(".lock");
    {
        Session creator;
        ASSERT_TRUE(creator.saveAs(file).ok());
    }
    // The pid of a running child; the expected warning names it.
    const qint64 live = liveChild();
    const struct
    {
        const char* label;
        QByteArray holder;
        bool warns;
    } cases[] = {
        {"a running process", QByteArray::number(live), true},
        {"an ended process", QByteArray::number(deadChild()), false},
        {"no number", "nobody", false},
        {"this process, held by no session", QByteArray::number(qv::test::ownPid()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case writes its lock content before a fresh session opens the file.
        plantLock(lock, c.holder);
        Session session;
        ASSERT_TRUE(session.open(file).ok());
        EXPECT_EQ(session.filePath(), file);
        if (c.warns) {
            const QString warning =
                QStringLiteral("%1 is also open in another program (process %2); if that program saves it first, "
                               "save this one under another name.")
                    .arg(file)
                    .arg(live);
            // The warning is also the first load warning, and the lock held by a running process
            // is not taken over.
            EXPECT_EQ(session.lockWarning(), warning);
            EXPECT_EQ(session.loadWarnings().value(0), warning);
            EXPECT_EQ(lockHolder(lock), live) << "the running holder keeps its lock";
        } else {
            EXPECT_TRUE(session.lockWarning().isEmpty());
            EXPECT_TRUE(session.loadWarnings().isEmpty());
            // Otherwise the opener writes this process's pid into the lock.
            EXPECT_EQ(lockHolder(lock), qv::test::ownPid());
        }
    }

    // Another session of this process that holds the project is another holder too; opening it again is not.
    Session first;
    ASSERT_TRUE(first.open(file).ok());
    EXPECT_TRUE(first.lockWarning().isEmpty());
    // A second session of this process is warned about the first. The first reopening its own file
    // is not warned, and once second moves to a new project its warning is empty.
    Session second;
    ASSERT_TRUE(second.open(file).ok());
    EXPECT_FALSE(second.lockWarning().isEmpty());
    ASSERT_TRUE(first.open(file).ok());
    EXPECT_TRUE(first.lockWarning().isEmpty());
    ASSERT_TRUE(second.newProject().ok());
    EXPECT_TRUE(second.lockWarning().isEmpty());
}
