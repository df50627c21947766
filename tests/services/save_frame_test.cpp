/*
 * Exercises RenderQueue::saveFrame from start to finish. Each test builds its project through the
 * SaveFrame fixture and starts a save. It then checks either the refusal that saveFrame returns at
 * once or the frameSaved signal, whose three arguments are the path, a success flag and a message.
 * Written files are read back with QImageReader to check format, size and pixels, and TaskManager
 * signals show the task that carried the save. Other tests shut the queue down mid-render, or aim
 * the output at the project file, a FIFO or a full disk, and check that the older file on disk
 * survives.
 */
#include "services/render_queue.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "services/preview_engine.h"
#include "services/task_manager.h"
#include "support/full_disk.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace qv::services;
using qv::model::Id;

namespace {

// Pure blue, so an opaque corner must read blue above 230 and red under 25, the opposite of the
// red solid in the middle.
const QColor kBackground(0, 0, 255);

// A 64 x 36 composition on blue, with a red solid over its middle half: the corners are transparent.
class SaveFrame : public ::testing::Test
{
protected:
    // Each test gets a fresh project; comp keeps the id that every saveFrame call in these tests
    // is given.
    SaveFrame()
    {
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Still");
        settings.size = QSize(64, 36);
        settings.duration = 1.0;
        settings.background = kBackground;
        comp = project.newComposition(settings);
        // The solid is 32 wide, half of 64. The tests rely on the default LayerPlacement putting
        // it over the middle, so pixel (32, 18) is red and column 0 is not covered.
        project.addSolidLayer(comp, QStringLiteral("Red"), QSize(32, 36), Qt::red, qv::model::LayerPlacement());
    }

    // Names may hold subfolders, such as new/folder/frame.jpeg, and saveFrame is expected to
    // create them.
    QString path(const QString& name) const { return environment.root() + QLatin1Char('/') + name; }

    // Starts a save and waits for its answer; the arguments of frameSaved.
    QList<QVariant> save(const QString& file, bool alpha, Resolution resolution = ResolutionFull)
    {
        // The spy is connected before saveFrame is called, so no emission after the call is
        // missed.
        QSignalSpy saved(&queue, &RenderQueue::frameSaved);
        const OpResult started = queue.saveFrame(comp, 0.0, file, alpha, resolution);
        EXPECT_TRUE(started.ok()) << started.message.toStdString();
        // A refusal, or no answer within ten seconds, gives an empty list; callers turn that into
        // a failure with their size check of 3.
        if (!started.ok() || !saved.wait(10000))
            return {};
        // Only the first emission counts.
        return saved.first();
    }

    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    TaskManager tasks;
    // PreviewEngine and RenderQueue are declared after the project and task manager whose
    // addresses they take, so those exist first and are destroyed after them.
    PreviewEngine preview{&project, nullptr};
    RenderQueue queue{&project, nullptr, &preview, &tasks};
    Id comp = 0;
};

} // namespace

TEST_F(SaveFrame, WritesTheFormatOfTheSuffixWithAlphaOnlyWhereItFits)
{
    // Each row gives the file, whether alpha was asked for, the resolution, the format
    // QImageReader should detect, the pixel size and whether corner (0, 0) should be transparent.
    // Alpha survives only in PNG and TIFF when asked for, and JPEG drops it. The suffix picks the
    // format regardless of case, as upper.JPG shows. From 64 x 36, Half gives 32 x 18, Quarter 16
    // x 9, and Auto stays full size here.
    const struct
    {
        const char* name;
        bool alpha;
        Resolution resolution;
        const char* format;
        QSize size;
        bool transparentCorner;
    } cases[] = {
        {"alpha.png", true, ResolutionFull, "png", {64, 36}, true},
        {"opaque.png", false, ResolutionFull, "png", {64, 36}, false},
        {"upper.JPG", true, ResolutionFull, "jpeg", {64, 36}, false},
        {"half.tiff", true, ResolutionHalf, "tiff", {32, 18}, true},
        {"auto.tif", false, ResolutionAuto, "tiff", {64, 36}, false},
        {"new/folder/frame.jpeg", false, ResolutionQuarter, "jpeg", {16, 9}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name));
        const QList<QVariant> answer = save(file, c.alpha, c.resolution);
        ASSERT_EQ(answer.size(), 3);
        EXPECT_EQ(answer.at(0).toString(), file);
        EXPECT_TRUE(answer.at(1).toBool()) << answer.at(2).toString().toStdString();
        EXPECT_TRUE(answer.at(2).toString().isEmpty());

        QImageReader reader(file);
        // QImageReader detects the format from the bytes, so this checks what was really written,
        // not just the name.
        EXPECT_EQ(reader.format(), QByteArray(c.format));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), c.size);
        const QColor corner = image.pixelColor(0, 0);
        // Integer halves give (32, 18) at full size, (16, 9) at half and (8, 4) at quarter, each
        // inside the scaled solid.
        const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
        // The loose thresholds leave room for JPEG's lossy colours.
        EXPECT_GT(middle.red(), 230);
        EXPECT_LT(middle.blue(), 25);
        if (c.transparentCorner) {
            EXPECT_EQ(corner.alpha(), 0);
        } else {
            // Without alpha, the corner must be opaque background blue and the image must carry no
            // alpha channel at all.
            EXPECT_FALSE(image.hasAlphaChannel());
            EXPECT_GT(corner.blue(), 230);
            EXPECT_LT(corner.red(), 25);
        }
    }
}

TEST_F(SaveFrame, RefusalsAndFailuresComeWithTheirMessagesAndLeaveNoFile)
{
    // An unknown composition id is refused at once; only its message is compared.
    EXPECT_EQ(queue.saveFrame(4242, 0.0, path(QStringLiteral("a.png")), false, ResolutionFull).message,
              QStringLiteral("The composition does not exist."));

    // A plain file stands where a folder is needed, so creating plain-file/inside must fail.
    QFile blocker(path(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // a.png.tmp shows that the last suffix decides. A missing suffix and an unsupported one are
    // refused with the same message.
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"a.png.tmp", "Frames are saved as PNG, JPEG or TIFF."},
        {"no-suffix", "Frames are saved as PNG, JPEG or TIFF."},
        {"a.bmp", "Frames are saved as PNG, JPEG or TIFF."},
        {"plain-file/inside/a.png", "The folder cannot be created."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name));
        // save() expects saveFrame to accept these names, so each refusal must arrive later
        // through frameSaved with a false flag.
        const QList<QVariant> answer = save(file, false);
        ASSERT_EQ(answer.size(), 3);
        EXPECT_FALSE(answer.at(1).toBool());
        EXPECT_EQ(answer.at(2).toString(), QString::fromUtf8(c.message));
        // No file, partial or whole, may be left at the target path.
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

TEST_F(SaveFrame, ReportsThroughATaskAndRendersTheSnapshotItStartedWith)
{
    QSignalSpy finished(&tasks, &TaskManager::taskFinished);
    QSignalSpy saved(&queue, &RenderQueue::frameSaved);
    const QString file = path(QStringLiteral("kept.png"));
    // Time 0.5 lies inside the 1-second composition. The value returned is the task id, matched
    // against the finished TaskInfo below.
    const OpResult started = queue.saveFrame(comp, 0.5, file, false, ResolutionFull);
    ASSERT_TRUE(started.ok());
    EXPECT_GT(started.value, 0);
    // Deleting the composition straight after the start must not stop the save; the render works
    // from the project as it was when saveFrame was called.
    ASSERT_TRUE(project.deleteItems({comp}, true).ok);

    ASSERT_TRUE(saved.wait(10000));
    EXPECT_TRUE(saved.first().at(1).toBool());
    EXPECT_TRUE(QFileInfo::exists(file));
    // The task may have finished before the frame was reported, so the count is checked before
    // waiting.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    const TaskInfo task = finished.first().first().value<TaskInfo>();
    EXPECT_EQ(quint64(started.value), task.id);
    EXPECT_EQ(task.title, QStringLiteral("Saving frame"));
    EXPECT_EQ(task.state, TaskState::Done);
    EXPECT_FALSE(task.cancellable);
}

TEST_F(SaveFrame, ClosingDuringASaveCancelsItAndKeepsTheOldFile)
{
    // Large enough that the render is still going when the session closes.
    qv::model::CompSettings settings;
    settings.name = QStringLiteral("Big");
    settings.size = QSize(2000, 2000);
    const Id big = project.newComposition(settings);
    for (int i = 0; i < 3; ++i)
        project.addSolidLayer(big, QStringLiteral("S%1").arg(i), QSize(2000, 2000), Qt::green, {});

    const QString file = path(QStringLiteral("existing.png"));
    // An older file with known bytes, which a cancelled save must leave untouched.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    QSignalSpy saved(&queue, &RenderQueue::frameSaved);
    QSignalSpy finished(&tasks, &TaskManager::taskFinished);
    ASSERT_TRUE(queue.saveFrame(big, 0.0, file, true, ResolutionFull).ok());
    // Shutdown follows the start with no event loop run in between.
    queue.shutdown();

    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_EQ(finished.first().first().value<TaskInfo>().message, QStringLiteral("Cancelled."));
    // A short pause gives any late frameSaved a chance to arrive before checking that none did.
    QTest::qWait(20);
    EXPECT_EQ(saved.count(), 0);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // Listing hidden files too and filtering on "existing" catches any temporary file left beside
    // the target; only the original may remain.
    EXPECT_EQ(QDir(environment.root()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("existing")),
              QStringList{QStringLiteral("existing.png")});
}

TEST_F(SaveFrame, RefusesToReplaceTheProjectFile)
{
    const QString projectFile = path(QStringLiteral("scene.png"));
    QFile file(projectFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();
    // alias.png is a symlink to the project file, so the refusal has to compare the files
    // resolved, not their names.
    ASSERT_TRUE(QFile::link(projectFile, path(QStringLiteral("alias.png"))));
    queue.setProjectPath(projectFile);

    for (const QString& name : {QStringLiteral("scene.png"), QStringLiteral("alias.png")}) {
        const OpResult started = queue.saveFrame(comp, 0.0, path(name), false, ResolutionFull);
        EXPECT_FALSE(started.ok()) << name.toStdString();
        // The message shows the path as given, in native separators, so the alias is reported
        // under its own name.
        EXPECT_EQ(started.message, QStringLiteral("The output %1 is the project file itself; choose another name.")
                                       .arg(QDir::toNativeSeparators(path(name))));
    }
    // The project file must still hold its original two bytes.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{}"));
}

TEST_F(SaveFrame, RefusesAFifoAndLeavesItInPlace)
{
    const QString fifo = path(QStringLiteral("pipe.png"));
    // A named pipe with a .png name must be refused when the save starts, before any render.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const OpResult started = queue.saveFrame(comp, 0.0, fifo, false, ResolutionFull);
    EXPECT_FALSE(started.ok());
    EXPECT_EQ(
        started.message,
        QStringLiteral("The frame could not be written to %1: not a regular file").arg(QDir::toNativeSeparators(fifo)));
    struct stat info;
    // lstat does not follow links, so this checks that the path itself is still a FIFO afterwards.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SaveFrame, AFullDiskFailsWithItsReasonAndKeepsTheOlderFrame)
{
    qv::test::FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    const QString file = disk.filePath(QStringLiteral("still.png"));
    // A first save on free space gives the older frame to compare against.
    ASSERT_EQ(save(file, false).value(1).toBool(), true);
    const QByteArray before = qv::test::readBytes(file);
    ASSERT_TRUE(disk.fill());

    const QList<QVariant> answer = save(file, true);
    ASSERT_EQ(answer.size(), 3);
    EXPECT_FALSE(answer.at(1).toBool());
    // The message is the system's error text for the failed write.
    EXPECT_EQ(answer.at(2).toString(), QStringLiteral("No space left on device"));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    // Only the filler and the old frame remain; the failed write left no temporary file behind.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".filler"), QStringLiteral("still.png")}));
}
