#include "services/footage_manager.h"

#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "support/footage_fixtures.h"
#include "support/wait_conditions.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv::services;
using qv::model::Id;
using qv::model::ItemFootage;

namespace {

// Turns a readable file into one whose header no reader recognises.
enum class UnreadableDamage { Empty, RandomBytes, TextInside, HeaderZeroed, CutToFewBytes };

struct UnreadableCase
{
    const char* label;
    const char* fileName;
    UnreadableDamage damage;
};

QByteArray unreadableBytes(const QByteArray& original, UnreadableDamage damage)
{
    switch (damage) {
    case UnreadableDamage::Empty:
        return {};
    case UnreadableDamage::RandomBytes: {
        QRandomGenerator random(20261216);
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    }
    case UnreadableDamage::TextInside:
        return QByteArrayLiteral("These are notes about the shoot, saved under the wrong name.\n");
    case UnreadableDamage::HeaderZeroed: {
        QByteArray bytes = original;
        bytes.replace(0, 32, QByteArray(32, '\0'));
        return bytes;
    }
    case UnreadableDamage::CutToFewBytes:
        return original.left(12);
    }
    return {};
}

bool overwriteFootageFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class FootageUnreadableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    Id importOne(const QString& file)
    {
        ImportOptions options;
        options.sequences = false;
        const ImportReport report = manager.importFilesBlocking({file}, options);
        EXPECT_EQ(report.imported.size(), 1) << file.toStdString();
        project.clearUndoHistory();
        project.markClean();
        return report.imported.isEmpty() ? 0 : report.imported.first().itemId;
    }

    ItemFootage footageOf(Id id) const
    {
        const qv::model::Item* item = project.snapshot().itemById(id);
        return item ? item->footage : ItemFootage();
    }

    // What a project opening does: the status check, then the console program's wait for its header check.
    void checkStatus()
    {
        manager.updateFootageStatus(false);
        manager.waitForFootageChecks();
    }

    QTemporaryDir dir;
    qv::model::Project project;
    FootageManager manager{&project, nullptr};
};

TEST_F(FootageUnreadableTest, PresentFilesWithoutAReadableHeaderAreUnreadableNotMissingUntilRestored)
{
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    QString error;
    ASSERT_TRUE(qv::test::writeVideo(video, {}, &error)) << error.toStdString();
    ASSERT_TRUE(qv::test::writeTestPng(dir.filePath(QStringLiteral("still.png")), 16, 16));

    const UnreadableCase cases[] = {
        {"empty file", "clip.mp4", UnreadableDamage::Empty},
        {"random bytes", "clip.mp4", UnreadableDamage::RandomBytes},
        {"text file named .mp4", "clip.mp4", UnreadableDamage::TextInside},
        {"video cut to a few bytes", "clip.mp4", UnreadableDamage::CutToFewBytes},
        {"PNG with its header destroyed", "still.png", UnreadableDamage::HeaderZeroed},
    };
    int index = 0;
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A file of its own per case, so the items of earlier cases stay readable.
        const QString path = dir.filePath(QStringLiteral("%1-%2").arg(++index).arg(QLatin1String(c.fileName)));
        const QByteArray original = qv::test::readBytes(dir.filePath(QLatin1String(c.fileName)));
        ASSERT_TRUE(overwriteFootageFile(path, original));
        const Id id = importOne(path);
        ASSERT_NE(id, 0);

        // A readable file is neither missing nor unreadable.
        checkStatus();
        EXPECT_FALSE(footageOf(id).missing);
        EXPECT_TRUE(footageOf(id).unreadable.isEmpty()) << footageOf(id).unreadable.toStdString();
        EXPECT_TRUE(manager.unreadableFootage().isEmpty());

        ASSERT_TRUE(overwriteFootageFile(path, unreadableBytes(original, c.damage)));
        checkStatus();
        EXPECT_FALSE(footageOf(id).missing);
        EXPECT_FALSE(footageOf(id).unreadable.isEmpty());
        EXPECT_EQ(manager.unreadableFootage(), QList<Id>{id});
        EXPECT_TRUE(manager.missingFootage().isEmpty());
        // A fact about the disk: no undo step, the project stays clean and its file never holds it.
        EXPECT_FALSE(project.canUndo());
        EXPECT_TRUE(project.isClean());
        EXPECT_FALSE(project.saveToJson(dir.path()).contains("unreadable"));

        ASSERT_TRUE(overwriteFootageFile(path, original));
        checkStatus();
        EXPECT_TRUE(footageOf(id).unreadable.isEmpty());
        EXPECT_TRUE(manager.unreadableFootage().isEmpty());
    }
}

TEST_F(FootageUnreadableTest, WindowLearnsOfAnUnreadableFileFromTheBackgroundCheckAndAFileGoneIsMissingInstead)
{
    const QString path = dir.filePath(QStringLiteral("still.png"));
    ASSERT_TRUE(qv::test::writeTestPng(path));
    const Id id = importOne(path);
    ASSERT_TRUE(overwriteFootageFile(path, QByteArrayLiteral("not a picture")));

    QSignalSpy changed(&manager, &FootageManager::missingFootageChanged);
    manager.updateFootageStatus(false);
    QV_WAIT_EQ(manager.unreadableFootage(), QList<Id>{id});
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(project.isClean());

    // Reloading a file still unreadable keeps it marked; once the file is gone it is missing, and only that.
    EXPECT_FALSE(manager.reload(id).ok());
    EXPECT_EQ(manager.unreadableFootage(), QList<Id>{id});
    ASSERT_TRUE(QFile::remove(path));
    checkStatus();
    EXPECT_TRUE(footageOf(id).missing);
    EXPECT_TRUE(footageOf(id).unreadable.isEmpty());
    EXPECT_TRUE(manager.unreadableFootage().isEmpty());
    EXPECT_EQ(manager.missingFootage(), QList<Id>{id});
}

TEST_F(FootageUnreadableTest, ReloadMarksAFileThatStoppedReadingAndClearsItOnceItReadsAgain)
{
    const QString path = dir.filePath(QStringLiteral("still.png"));
    ASSERT_TRUE(qv::test::writeTestPng(path));
    const QByteArray original = qv::test::readBytes(path);
    const Id id = importOne(path);

    ASSERT_TRUE(overwriteFootageFile(path, QByteArray()));
    const OpResult failed = manager.reload(id);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(footageOf(id).unreadable, failed.message);
    EXPECT_FALSE(project.canUndo());

    ASSERT_TRUE(overwriteFootageFile(path, original));
    ASSERT_TRUE(manager.reload(id).ok());
    EXPECT_TRUE(footageOf(id).unreadable.isEmpty());
}

} // namespace
