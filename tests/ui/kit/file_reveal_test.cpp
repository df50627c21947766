/*
 * Checks the function that shows a file or folder in the desktop's file manager, with the launcher
 * hook swapped for a recorder in SetUp and cleared in TearDown. Each request carries the item's
 * URL and the URL of the folder holding it. A missing entry yields a request for its folder alone,
 * and a missing folder yields no request. While the scripted dialogs of the test support exist,
 * calls go to them as plain paths and the launcher is never reached.
 */
#include "support/ui_fixtures.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/file_reveal_p.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// Records what would be asked of the desktop instead of asking it.
class FileRevealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The lambda captures the fixture, so TearDown clears the hook before the fixture and its
        // list are destroyed.
        ui::revealLauncher() = [this](const ui::RevealRequest& request) { launched.append(request); };
    }
    void TearDown() override { ui::revealLauncher() = {}; }

    // Joins the name onto the temporary folder without checking that anything exists there.
    QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }

    static bool touch(const QString& file)
    {
        QFile out(file);
        return out.open(QIODevice::WriteOnly);
    }

    QTemporaryDir folder;
    QList<ui::RevealRequest> launched;
};

TEST_F(FileRevealTest, AnExistingFileIsShownSelectedInItsFolder)
{
    // Shell-looking names stay one URL of that very file.
    for (const QString& name : {QStringLiteral("clip.mov"), QStringLiteral("a;rm b.txt"), QStringLiteral("$(x) `y`")}) {
        SCOPED_TRACE(name.toStdString());
        // Cleared on each pass, so the count of one covers only this name.
        launched.clear();
        const QString file = path(name);
        ASSERT_TRUE(touch(file));
        ui::revealInExplorer(file);
        ASSERT_EQ(launched.size(), 1);
        const ui::RevealRequest& request = launched.first();
        EXPECT_TRUE(request.item.isLocalFile());
        EXPECT_EQ(request.item.toLocalFile(), file);
        EXPECT_EQ(request.folder.toLocalFile(), folder.path());
    }
}

TEST_F(FileRevealTest, AMissingEntryOpensItsFolderAndAMissingFolderNothing)
{
    ui::revealInExplorer(path(QStringLiteral("gone.mov")));
    ASSERT_EQ(launched.size(), 1);
    // An empty item URL means only the folder is asked for.
    EXPECT_TRUE(launched.first().item.isEmpty());
    EXPECT_EQ(launched.first().folder, QUrl::fromLocalFile(folder.path()));

    // Neither a path under a folder that does not exist nor an empty path records a request, so
    // the count stays at one.
    ui::revealInExplorer(path(QStringLiteral("no folder/gone.mov")));
    ui::revealInExplorer(QString());
    EXPECT_EQ(launched.size(), 1);
}

TEST_F(FileRevealTest, AnExistingFolderIsShownInItsParent)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("renders")));
    ui::revealInExplorer(path(QStringLiteral("renders")));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched.first().item, QUrl::fromLocalFile(path(QStringLiteral("renders"))));
    EXPECT_EQ(launched.first().folder, QUrl::fromLocalFile(folder.path()));
}

TEST_F(FileRevealTest, TheHookTakesThePathAndNothingElseHappens)
{
    test::ScriptedDialogs dialogs;
    const QString file = path(QStringLiteral("clip.mov"));
    ASSERT_TRUE(touch(file));
    ui::revealInExplorer(file);
    ui::revealInExplorer(path(QStringLiteral("no folder/gone.mov")));
    // The hook is given even the path under a missing folder, which the launcher would not have
    // been asked about.
    EXPECT_EQ(dialogs.revealed, (QStringList{file, path(QStringLiteral("no folder/gone.mov"))}));
    EXPECT_TRUE(launched.isEmpty());
}

} // namespace
