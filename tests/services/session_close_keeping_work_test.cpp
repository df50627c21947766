// Closing a session with no one to ask, as a logout ends the windowed program: unsaved work becomes an auto-save copy
// that the next start offers, and the locks go.
#include "services/session.h"

#include "services/settings.h"
#include "support/session_autosave_fixture.h"

#include <QDateTime>

using namespace qv::services;
namespace settings = qv::services::settings;

namespace {

class SessionClosingKeepsWork : public qv::test::SessionAutosaveFixture
{
};

} // namespace

TEST_F(SessionClosingKeepsWork, ANamedProjectsEditsAreOfferedAtTheNextStartAndItsLockGoes)
{
    // Auto-save off and a copy written before the last edit: the edit must still be kept, in a copy of its own.
    settings::setAutosaveEnabled(false);
    const QString file = path(QStringLiteral("k/Shot.qvfray"));
    const QString lock = file + QStringLiteral(".lock");
    const QString copies = QDir(environment.root()).filePath(QStringLiteral("k/Auto-Save"));
    {
        Session session;
        ASSERT_TRUE(session.saveAs(file).ok());
        edit(session);
        ASSERT_FALSE(autosaveAndWait(session).isEmpty());
        edit(session);
        setModified(file, QDateTime::currentDateTime().addSecs(-600));
        ASSERT_TRUE(QFileInfo::exists(lock));

        EXPECT_TRUE(session.closeKeepingUnsavedWork().ok());
        EXPECT_TRUE(session.isClosed());
        EXPECT_FALSE(QFileInfo::exists(lock));
        EXPECT_EQ(session.closeKeepingUnsavedWork().message, QStringLiteral("The session is closed."));
    }
    EXPECT_EQ(copyNames(copies, QStringLiteral("Shot")),
              (QStringList{QStringLiteral("Shot auto-save 1.qvfray"), QStringLiteral("Shot auto-save 2.qvfray")}));

    // Offered when the project is opened again, and at a start that opens nothing.
    const QList<RecoveryItem> found = Session::findRecoverableWork(file);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(QFileInfo(found[0].autosavePath).fileName(), QStringLiteral("Shot auto-save 2.qvfray"));
    EXPECT_EQ(Session::findRecoverableWork().size(), 1);
    Session next;
    ASSERT_TRUE(next.recover(found[0]).ok());
    EXPECT_EQ(compositionCount(next), 2);
    EXPECT_TRUE(next.isModified());
    EXPECT_EQ(lockHolder(lock), qv::test::ownPid());
}

TEST_F(SessionClosingKeepsWork, UntitledWorkStaysUnderItsLockWhichGoesStale)
{
    const QString lock = Session::untitledLockPath();
    Session session;
    edit(session);
    EXPECT_TRUE(session.closeKeepingUnsavedWork().ok());

    EXPECT_EQ(copyNames(Session::autosaveFolder(QString()), QStringLiteral("Untitled")),
              QStringList{QStringLiteral("Untitled auto-save 1.qvfray")});
    // Held no more by anyone: the next process finds it stale and offers the copy.
    EXPECT_EQ(lockHolder(lock), qv::test::ownPid());
    EXPECT_TRUE(Session::isLockStale(lock));
}

TEST_F(SessionClosingKeepsWork, WithNothingToKeepOrNoRoomForItTheSessionClosesAsCloseDoes)
{
    const struct
    {
        const char* why;
        bool edited;
        // A file where the auto-save folder would go.
        bool blocked;
        const char* error;
    } cases[] = {
        {"saved", false, false, ""},
        {"no room", true, true, "The folder cannot be created."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString file = path(QStringLiteral("%1/Shot.qvfray").arg(QLatin1String(c.why)));
        Session session;
        ASSERT_TRUE(session.saveAs(file).ok());
        if (c.edited)
            edit(session);
        if (c.blocked) {
            ASSERT_TRUE(writeFile(Session::autosaveFolder(file), "x"));
        }

        EXPECT_EQ(session.closeKeepingUnsavedWork().message, QLatin1String(c.error));
        EXPECT_TRUE(session.isClosed());
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
        EXPECT_TRUE(Session::findRecoverableWork(file).isEmpty());
        EXPECT_TRUE(settings::postponedRecovery(file).isEmpty());
    }
}
