/*
 * Checks the clean-up of temporary files that an interrupted save leaves beside a project and in
 * its Auto-Save folder. The fixture plants names that match the writer's pattern for p.qvfray and
 * its copies, along with near-miss names, a folder, a symlink and a temporary held under flock;
 * expectOnly then checks which of them remain. Opening removes the matching leftovers unless the
 * lock names a running process. Saving, and saving under a new name, clean beside the file being
 * written.
 */
#include "services/session.h"

#include "support/media_fixtures.h"
#include "support/qt_printers.h"
#include "support/session_autosave_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace qv::services;

namespace {

class SessionLeftOverTemporaries : public qv::test::SessionAutosaveFixture
{
protected:
    // Left by killed saves of p.qvfray and of its auto-save copies: these go.
    const QStringList killedSaves = {
        QStringLiteral(".p.qvfray.k3x9.tmp"),
        QStringLiteral(".p.qvfray.0.tmp"),
        QStringLiteral("Auto-Save/.p auto-save 1.qvfray.zz.tmp"),
    };
    // Other projects' files, names that merely resemble the writer's, and what no writer makes: these stay.
    const QStringList others = {
        QStringLiteral(".q.qvfray.k3x9.tmp"),         QStringLiteral(".p.qvfray..tmp"),
        QStringLiteral(".p.qvfray.K3X9.tmp"),         QStringLiteral(".p.qvfray.k3-9.tmp"),
        QStringLiteral(".p.qvfray.k3x9.tmp.bak"),     QStringLiteral(".p.qvfray.k3x9.tmpx"),
        QStringLiteral("p.qvfray.k3x9.tmp"),          QStringLiteral(".p.qvfray.tmp"),
        QStringLiteral(".pp.qvfray.k3x9.tmp"),        QStringLiteral("Auto-Save/.q auto-save 1.qvfray.zz.tmp"),
        QStringLiteral("Auto-Save/.p.qvfray.zz.tmp"),
    };
    // These names match the pattern but are not regular files: a folder, and a symlink to
    // outside.txt. Both must be kept, and so must the link's target.
    const QString folderLike = QStringLiteral(".p.qvfray.d1r.tmp");
    const QString linkLike = QStringLiteral(".p.qvfray.l1nk.tmp");
    // Open and locked by a writer that still runs.
    const QString inProgress = QStringLiteral(".p.qvfray.h31d.tmp");

    // Every planted temporary holds "partial". outside.txt is the link target, whose content is
    // checked after opening.
    void plantTemporaries(const QDir& folder)
    {
        for (const QString& name : killedSaves + others + QStringList{inProgress})
            ASSERT_TRUE(writeFile(folder.filePath(name), "partial")) << name.toStdString();
        ASSERT_TRUE(folder.mkpath(folderLike));
        ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("outside.txt")), "kept"));
        ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("outside.txt")), folder.filePath(linkLike)));
    }

    // Every name that must still be there.
    QStringList keptNames() const
    {
        return others + QStringList{folderLike, linkLike, inProgress, QStringLiteral("outside.txt")};
    }

    void expectOnly(const QDir& folder, const QStringList& present, const QStringList& gone)
    {
        for (const QString& name : present)
            EXPECT_TRUE(QFileInfo(folder.filePath(name)).exists() || QFileInfo(folder.filePath(name)).isSymLink())
                << "removed: " << name.toStdString();
        for (const QString& name : gone)
            EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << "still there: " << name.toStdString();
    }
};

} // namespace

TEST_F(SessionLeftOverTemporaries, OpeningRemovesOnlyKilledSavesOfItsOwnNameUnlessALiveProcessHoldsTheLock)
{
    enum class Holder { None, Ended, Running };
    const struct
    {
        const char* label;
        Holder holder;
    } cases[] = {{"no lock", Holder::None},
                 {"lock of an ended process", Holder::Ended},
                 {"lock of a running process", Holder::Running}};

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder, named by the enum value, so the plantings of different
        // cases don't mix.
        const QString file = path(QStringLiteral("%1/p.qvfray").arg(int(c.holder)));
        {
            Session creator;
            ASSERT_TRUE(creator.saveAs(file).ok());
        }
        const QDir folder = QFileInfo(file).absoluteDir();
        plantTemporaries(folder);
        // Held open under an exclusive flock during the open. Its name matches the pattern, yet it
        // must be kept.
        const int held = ::open(QFile::encodeName(folder.filePath(inProgress)).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        if (c.holder == Holder::Ended)
            plantLock(file + QStringLiteral(".lock"), QByteArray::number(deadChild()));
        if (c.holder == Holder::Running)
            plantLock(file + QStringLiteral(".lock"), QByteArray::number(liveChild()));

        Session session;
        ASSERT_TRUE(session.open(file).ok());
        // With a running holder, nothing is removed, not even the killed saves.
        if (c.holder == Holder::Running)
            expectOnly(folder, killedSaves + keptNames(), {});
        else
            expectOnly(folder, keptNames(), killedSaves);
        ::close(held);
        EXPECT_EQ(qv::test::readBytes(folder.filePath(QStringLiteral("outside.txt"))), QByteArray("kept"));
    }
}

TEST_F(SessionLeftOverTemporaries, SavingRemovesWhatAKilledSaveLeftSinceTheOpen)
{
    const QString file = path(QStringLiteral("saved/p.qvfray"));
    Session session;
    ASSERT_TRUE(session.saveAs(file).ok());
    const QDir folder = QFileInfo(file).absoluteDir();
    // An auto-save copy exists: the killed one was writing the copy after it.
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("Auto-Save/p auto-save 1.qvfray")), "{}"));
    // Planted after saveAs, so only the next save can remove them.
    const QStringList killed = {QStringLiteral(".p.qvfray.a1.tmp"),
                                QStringLiteral("Auto-Save/.p auto-save 2.qvfray.b2.tmp")};
    for (const QString& name : killed)
        ASSERT_TRUE(writeFile(folder.filePath(name), "partial"));

    edit(session);
    ASSERT_TRUE(session.save().ok());
    expectOnly(folder, {QStringLiteral("p.qvfray"), QStringLiteral("Auto-Save/p auto-save 1.qvfray")}, killed);

    // Saved under a new name, the project cleans beside that name too.
    const QString other = path(QStringLiteral("saved/r.qvfray"));
    // A leftover for r.qvfray, which saveAs onto r must remove.
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral(".r.qvfray.c3.tmp")), "partial"));
    ASSERT_TRUE(session.saveAs(other).ok());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral(".r.qvfray.c3.tmp"))));
}
