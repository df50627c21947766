#include "app/main_window.h"
#include "app/startup.h"

#include "services/session.h"
#include "services/settings.h"

#include "support/qt_printers.h"
#include "support/services_lock_checks.h"
#include "support/session_autosave_fixture.h"
#include "support/temp_environment.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

#include <pwd.h>
#include <unistd.h>

using namespace qv::ui;

namespace {

// A folder with two projects (one in capitals), a picture, a folder named like a project, and a project whose name
// starts with a minus sign; the current folder while the object lives.
class ArgumentFolder
{
public:
    ArgumentFolder()
    {
        for (const char* name : {"b.qvfray", "A.QVFRAY", "still.png", "-x.qvfray"})
            QFile(m_dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.qvfray"));
        QDir::setCurrent(m_dir.path());
    }
    ~ArgumentFolder() { QDir::setCurrent(m_previous); }

    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private:
    QString m_previous = QDir::currentPath();
    QTemporaryDir m_dir;
};

QStringList args(std::initializer_list<const char*> words)
{
    QStringList list{QStringLiteral("/usr/bin/QuorvaneFrayline")};
    for (const char* word : words)
        list << QString::fromLatin1(word);
    return list;
}

} // namespace

TEST(StartupArguments, FirstProjectArgument)
{
    const ArgumentFolder folder;
    const struct
    {
        QStringList arguments;
        QString project;
    } cases[] = {
        {args({"-x.qvfray"}), QString()},
        {args({"-x.qvfray", "A.QVFRAY"}), folder.path("A.QVFRAY")},
        {args({"b.qvfray", "A.QVFRAY"}), folder.path("b.qvfray")},
        {args({"missing.qvfray", "still.png", "folder.qvfray", "A.QVFRAY"}), folder.path("A.QVFRAY")},
        {args({"still.png"}), QString()},
        {args({}), QString()},
        // The program path itself is never an argument.
        {QStringList{folder.path("b.qvfray")}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(firstProjectArgument(c.arguments), c.project);
    }
}

TEST(StartupArguments, ExistingNamesBecomeAbsoluteOthersStay)
{
    const ArgumentFolder folder;
    const QStringList sent =
        absoluteArguments(args({"b.qvfray", "-x.qvfray", "missing.qvfray", "folder.qvfray", "--flag", "./still.png"}));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("/usr/bin/QuorvaneFrayline"), folder.path("b.qvfray"),
                                 QStringLiteral("-x.qvfray"), QStringLiteral("missing.qvfray"),
                                 folder.path("folder.qvfray"), QStringLiteral("--flag"), folder.path("still.png")}));
}

TEST(StartupArguments, InstanceKeyNamesTheUserAndTheMode)
{
    const qv::test::InProcessEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    EXPECT_EQ(instanceKey(userName(), false), "QuorvaneFrayline-frayline-test");
    EXPECT_EQ(instanceKey(userName(), true), "QuorvaneFrayline-frayline-test-hermetic");

    qputenv("USERNAME", "");
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(userName(), QString::fromLocal8Bit(entry->pw_name));
}

TEST(StartupArguments, FirstActionRunsOnTheFirstTurnOfTheEventLoop)
{
    QStringList calls;
    const auto open = [&calls](const QString& path) { calls << QStringLiteral("open ") + path; };
    const auto recover = [&calls] { calls << QStringLiteral("recover"); };

    QObject window;
    queueFirstAction(&window, QStringLiteral("/p/a.qvfray"), open, recover);
    queueFirstAction(&window, QString(), open, recover);
    EXPECT_TRUE(calls.isEmpty());
    QV_WAIT_EQ(calls.size(), 2);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open /p/a.qvfray"), QStringLiteral("recover")}));

    // A window gone before the loop runs takes its first action with it.
    auto gone = std::make_unique<QObject>();
    queueFirstAction(gone.get(), QString(), open, recover);
    gone.reset();
    queueFirstAction(&window, QStringLiteral("/p/later.qvfray"), open, recover);
    QV_WAIT_EQ(calls.size(), 3);
    EXPECT_EQ(calls.last(), "open /p/later.qvfray");
}

namespace {

using qv::services::Session;

// The start after a crash: w/Shot.qvfray saved ten minutes ago with one composition, a newer auto-save copy with a
// second one, and the lock of a process that has ended.
class CrashedStartup : public qv::test::SessionAutosaveFixture
{
protected:
    void SetUp() override
    {
        SessionAutosaveFixture::SetUp();
        project = path(QStringLiteral("w/Shot.qvfray"));
        lock = project + QStringLiteral(".lock");
        {
            Session crashed;
            edit(crashed);
            ASSERT_TRUE(crashed.saveAs(project).ok());
            edit(crashed);
            copy = autosaveAndWait(crashed);
            ASSERT_FALSE(copy.isEmpty());
            crashed.close();
        }
        crashedPid = deadChild();
        restage();
    }
    void TearDown() override
    {
        window.reset();
        SessionAutosaveFixture::TearDown();
    }

    // A fresh window over the crash's leftovers, as the next start finds them.
    void restage()
    {
        window.reset();
        setModified(project, QDateTime::currentDateTime().addSecs(-600));
        plantLock(lock, QByteArray::number(crashedPid));
        window = std::make_unique<MainWindow>();
    }

    // Starts as a file manager's double-click does, with the project's path as the argument, and waits for the first
    // action to end.
    void startWithPath(const QString& argument)
    {
        bool done = false;
        queueFirstAction(
            window.get(), firstProjectArgument({QStringLiteral("/usr/bin/QuorvaneFrayline"), argument}),
            [this, &done](const QString& chosen) {
                window->openProject(chosen);
                done = true;
            },
            [this, &done] {
                window->offerRecovery();
                done = true;
            });
        QV_WAIT_EQ(done, true);
    }

    // Answers the next recovery offer with the button, noting what was offered and who held the lock meanwhile.
    void answerOffer(const char* button)
    {
        dialogs.answer([this, button](QDialog* dialog) {
            auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("recoveryList"));
            offeredNames.clear();
            for (int row = 0; list && row < list->topLevelItemCount(); ++row)
                offeredNames << list->topLevelItem(row)->text(0);
            holderWhileAsked = lockHolder(lock);
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            return dialog->result();
        });
    }

    Session& current() { return *window->sessionObject(); }

    QString project;
    QString lock;
    QString copy;
    qint64 crashedPid = 0;
    QStringList offeredNames;
    qint64 holderWhileAsked = 0;
    qv::test::ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(CrashedStartup, ThePathOnTheCommandLineIsOfferedItsNewerAutoSaveFirst)
{
    const struct
    {
        const char* button;
        int compositions;
        bool modified;
        // After this window closed: whether the next open offers the same copy again.
        bool offeredAgain;
    } cases[] = {
        {"recoveryOpen", 2, true, false},
        {"recoveryDiscard", 1, false, false},
        {"recoveryLater", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        restage();
        answerOffer(c.button);
        startWithPath(project);
        ASSERT_EQ(dialogs.dialogs.size(), 1);
        EXPECT_EQ(dialogs.dialogs.constLast().objectName, QStringLiteral("recoveryDialog"));
        EXPECT_EQ(offeredNames, QStringList{QStringLiteral("Shot")});
        EXPECT_EQ(holderWhileAsked, crashedPid) << "the stale lock stays until the user has chosen";

        EXPECT_EQ(current().filePath(), project);
        EXPECT_EQ(compositionCount(current()), c.compositions);
        EXPECT_EQ(current().isModified(), c.modified);
        EXPECT_EQ(lockHolder(lock), qv::test::ownPid());
        EXPECT_TRUE(QFileInfo::exists(copy)) << "no answer deletes the auto-save copy";

        current().close();
        const QList<qv::services::RecoveryItem> again = Session::findRecoverableWork(project);
        EXPECT_EQ(again.size(), c.offeredAgain ? 1 : 0);
        if (c.offeredAgain) {
            EXPECT_EQ(again.constFirst().autosavePath, copy);
            EXPECT_EQ(Session::findRecoverableWork().size(), 1) << "and at a start without a path";
        }
        dialogs.dialogs.clear();
    }
}

// A lock whose process still runs is another instance at work, not a crash: the file opens without an offer, and the
// other process keeps its lock.
TEST_F(CrashedStartup, ALiveHoldersProjectIsNotTakenForACrash)
{
    const qint64 live = liveChild();
    plantLock(lock, QByteArray::number(live));
    startWithPath(project);
    EXPECT_TRUE(dialogs.dialogs.isEmpty());
    EXPECT_EQ(current().filePath(), project);
    EXPECT_EQ(compositionCount(current()), 1);
    EXPECT_EQ(lockHolder(lock), live);
}

TEST_F(CrashedStartup, FileOpenAndOpenRecentOfferItToo)
{
    answerOffer("recoveryOpen");
    dialogs.choosePaths({project});
    window->findChild<QAction*>(QStringLiteral("app.openProject"))->trigger();
    EXPECT_EQ(offeredNames, QStringList{QStringLiteral("Shot")});
    EXPECT_EQ(compositionCount(current()), 2);
    EXPECT_EQ(holderWhileAsked, crashedPid);

    restage();
    ASSERT_EQ(qv::services::settings::recentProjects().value(0), project);
    answerOffer("recoveryOpen");
    auto* recent = window->findChild<QMenu*>(QStringLiteral("menu.File.Open Recent"));
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    window->findChild<QAction*>(QStringLiteral("app.recent.0"))->trigger();
    EXPECT_EQ(dialogs.dialogs.size(), 2);
    EXPECT_EQ(compositionCount(current()), 2);
    EXPECT_EQ(holderWhileAsked, crashedPid);
}

// Untitled work of an ended process, discarded at a start without a path: its copies stay in their folder, also when
// this process later makes its own folder and clears the ended ones away.
TEST_F(CrashedStartup, DiscardAllKeepsTheUntitledWorksCopies)
{
    const QString ended = QDir(Session::autosaveRootFolder()).filePath(QStringLiteral("unsaved-%1").arg(crashedPid));
    const QString untitledCopy = QDir(ended).filePath(QStringLiteral("Untitled auto-save 4.qvfray"));
    ASSERT_TRUE(writeFile(untitledCopy, "{}"));
    plantLock(QDir(ended).filePath(QStringLiteral("unsaved.lock")), QByteArray::number(crashedPid));

    answerOffer("recoveryDiscard");
    startWithPath(QString());
    EXPECT_EQ(offeredNames, (QStringList{QStringLiteral("Shot"), QStringLiteral("Untitled")}));
    EXPECT_TRUE(QFileInfo::exists(untitledCopy));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty()) << "discarded work is not offered again";

    Session untitled;
    edit(untitled);
    ASSERT_FALSE(autosaveAndWait(untitled).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(untitledCopy));
    EXPECT_TRUE(Session::findRecoverableWork().isEmpty());
}
