/*
 * Tests the session's "import_footage" call: checks on arguments and paths that come before any
 * import, the description of imported items, finding a file already in the project, folder imports
 * as one undo step with per-file failures, refusing non-regular files without opening them,
 * numbered stills, and imports inside a batch. Each test creates files in its own temporary
 * folder, then calls import, which adds "paths" to any extra arguments and passes them to
 * session.call. Results are read through field, and the project's item count, undo state and
 * history labels show whether anything changed.
 */
#include "headless/session.h"
#include "model/document/project.h"
#include "model/project_data.h"
#include "support/footage_fixtures.h"
#include "support/headless_session.h"
#include "support/special_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qv::headless::Session;
using qv::test::jsonObject;

namespace {

// Fixture giving each test its own temporary folder; session, call and project() come from
// HeadlessSessionTest.
class ImportToolTest : public qv::test::HeadlessSessionTest
{
protected:
    // If the folder could not be made, every path below would point nowhere, so the test stops
    // first.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Names are relative to dir and may include subfolders such as "bin/a.png"; only the path is
    // built, nothing is created.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Copies more and then sets "paths", so a "paths" key in more is replaced. paths may be a
    // single string, an array or any other JSON value; the tests pass wrong types on purpose to
    // reach the error messages.
    Session::Result import(const QJsonValue& paths, const QJsonObject& more = {})
    {
        QJsonObject arguments = more;
        arguments.insert(QStringLiteral("paths"), paths);
        return session.call(QStringLiteral("import_footage"), arguments);
    }

    // Counts items in the project's current snapshot; a refused call must leave this unchanged.
    qsizetype itemCount() { return project().snapshot()->items.size(); }

    QTemporaryDir dir;
};

// Reads one key of a result's value; a missing key gives an undefined QJsonValue, which does not
// equal any number or string it is compared with.
QJsonValue field(const Session::Result& result, const char* key)
{
    return result.value.value(QLatin1String(key));
}

} // namespace

TEST_F(ImportToolTest, ArgumentsAndPathsAreCheckedBeforeAnythingIsImported)
{
    ASSERT_TRUE(qv::test::writeTestPng(path("a.png")));
    const QString exists = path("a.png");
    const QString gone1 = path("gone1.mov");
    const QString gone2 = path("gone2.png");
    const QString pathsMessage = QStringLiteral("\"paths\" is a list of file and folder paths.");
    const struct
    {
        QJsonValue paths;
        QJsonObject more;
        QString error;
    } cases[] = {
        // The element that is not text is refused before the missing file is looked for.
        {QJsonArray{gone1, 3}, {}, pathsMessage},
        {QJsonArray{}, {}, pathsMessage},
        {QJsonObject{{QStringLiteral("a"), exists}}, {}, pathsMessage},
        {QJsonArray{exists}, jsonObject(R"({"sequence": "yes"})"),
         QStringLiteral("\"sequence\" must be true or false.")},
        {QJsonArray{exists}, jsonObject(R"({"sequence": "yes", "frameRate": 500})"),
         QStringLiteral("\"frameRate\" must be between 1 and 240 frames per second")},
        {QJsonArray{exists}, jsonObject(R"({"frameRate": null})"),
         QStringLiteral("\"frameRate\" is a number such as 30 or 29.97, or [numerator, denominator]")},
        {QJsonArray{gone1, 3}, jsonObject(R"({"sequence": 1})"), pathsMessage},
        {QJsonArray{gone1, exists, gone2},
         {},
         QStringLiteral("Not found: %1, %2").arg(QDir::toNativeSeparators(gone1), QDir::toNativeSeparators(gone2))},
    };
    for (const auto& c : cases) {
        const Session::Result result = import(c.paths, c.more);
        // The paths are printed so a failing case can be told apart from the others.
        EXPECT_EQ(result.error, c.error) << qv::test::compactJson(c.paths).toStdString();
    }
    // All eight cases were refused with nothing added and no undo step, so every check runs before
    // the project is touched.
    EXPECT_EQ(itemCount(), 0);
    EXPECT_FALSE(project().canUndo());
}

TEST_F(ImportToolTest, ImportsOneTextPathAndDescribesTheItems)
{
    // Only the frame count is set; at the 30 fps the result reports, 15 frames give the 0.5 s
    // duration checked below.
    qv::test::VideoFixture fixture;
    fixture.frames = 15;
    QString error;
    ASSERT_TRUE(qv::test::writeVideo(path("clip.mp4"), fixture, &error)) << error.toStdString();

    // A bare string, not a list, is taken as a single path.
    const Session::Result result = import(path("clip.mp4"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(field(result, "imported"), 1);
    EXPECT_EQ(field(result, "summary"), QJsonValue("Imported 1 file."));
    EXPECT_FALSE(result.value.contains(QLatin1String("failed")));
    const QJsonArray items = field(result, "items").toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject clip = items.at(0).toObject();
    EXPECT_EQ(clip.value(QLatin1String("type")), QJsonValue("footage"));
    EXPECT_EQ(clip.value(QLatin1String("kind")), QJsonValue("video"));
    // Paths come back with native separators, so the expected value is converted the same way.
    EXPECT_EQ(clip.value(QLatin1String("path")), QJsonValue(QDir::toNativeSeparators(path("clip.mp4"))));
    EXPECT_EQ(clip.value(QLatin1String("width")), 64);
    EXPECT_EQ(clip.value(QLatin1String("frameRate")), 30);
    EXPECT_EQ(clip.value(QLatin1String("frames")), 15);
    EXPECT_EQ(clip.value(QLatin1String("duration")), 0.5);
    EXPECT_FALSE(clip.contains(QLatin1String("alreadyInProject")));
    EXPECT_EQ(project().undoText(), QStringLiteral("Import"));
    // Kept to show that the second import below adds no history step.
    const QStringList history = project().historyLabels();

    // The same file again (through another spelling of its path) is found, not imported twice.
    const Session::Result again = import(QJsonArray{dir.path() + QStringLiteral("/./clip.mp4")});
    ASSERT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_EQ(field(again, "imported"), 0);
    const QJsonArray present = field(again, "items").toArray();
    ASSERT_EQ(present.size(), 1);
    // The same id shows the second spelling resolved to the existing item instead of creating a
    // new one.
    EXPECT_EQ(present.at(0).toObject().value(QLatin1String("id")), clip.value(QLatin1String("id")));
    EXPECT_EQ(present.at(0).toObject().value(QLatin1String("alreadyInProject")), QJsonValue(true));
    EXPECT_EQ(field(again, "summary"), QJsonValue("Imported 0 files, 1 already in the project."));
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(project().historyLabels(), history);
}

TEST_F(ImportToolTest, AFolderIsOneUndoStepAndReportsTheFilesThatFailed)
{
    ASSERT_TRUE(qv::test::writeTestPng(path("bin/a.png")));
    ASSERT_TRUE(qv::test::writeTestPng(path("bin/deeper/b.png")));
    ASSERT_TRUE(qv::test::writeText(path("bin/broken.png"), "not a picture"));

    // The folder is searched recursively, so deeper/b.png counts. broken.png holds text, so it is
    // listed under "failed" and the call still succeeds.
    const Session::Result result = import(QJsonArray{path("bin")});
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(field(result, "imported"), 2);
    EXPECT_EQ(field(result, "items").toArray().size(), 2);
    const QJsonArray failed = field(result, "failed").toArray();
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).toObject().value(QLatin1String("path")),
              QJsonValue(QDir::toNativeSeparators(path("bin/broken.png"))));
    EXPECT_FALSE(failed.at(0).toObject().value(QLatin1String("reason")).toString().isEmpty());
    EXPECT_EQ(field(result, "summary"), QJsonValue("Imported 2 files, 1 failed."));
    EXPECT_EQ(itemCount(), 2);

    // One undo removes both imported files, which shows the folder import was a single "Import"
    // step.
    const Session::Result undone = call("undo");
    ASSERT_TRUE(undone.ok()) << undone.error.toStdString();
    EXPECT_EQ(undone.value.value(QLatin1String("undone")), QJsonArray{QStringLiteral("Import")});
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(ImportToolTest, NothingReadableFailsWithEachFileAndItsReason)
{
    ASSERT_TRUE(QDir().mkpath(path("bad")));
    ASSERT_TRUE(qv::test::writeText(path("bad/one.png"), "not a picture"));
    ASSERT_TRUE(qv::test::writeText(path("bad/two.jpg"), "not one either"));

    // When every file fails, the call itself fails. The error lists each file by name and then its
    // reason, joined by "; ", in the order one.png then two.jpg.
    const Session::Result result = import(QJsonArray{path("bad")});
    ASSERT_FALSE(result.ok());
    const QString prefix = QStringLiteral("Nothing was imported. ");
    ASSERT_TRUE(result.error.startsWith(prefix)) << result.error.toStdString();
    const QStringList parts = result.error.mid(prefix.size()).split(QStringLiteral("; "));
    ASSERT_EQ(parts.size(), 2) << result.error.toStdString();
    EXPECT_TRUE(parts.at(0).startsWith(QStringLiteral("one.png: "))) << result.error.toStdString();
    EXPECT_TRUE(parts.at(1).startsWith(QStringLiteral("two.jpg: "))) << result.error.toStdString();
    EXPECT_EQ(itemCount(), 0);
    EXPECT_FALSE(project().canUndo());

    // A folder with no footage at all says so through the summary.
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    // When no files are found, the error is the same prefix followed by the plain summary.
    EXPECT_EQ(import(path("empty")).error, QStringLiteral("Nothing was imported. Imported 0 files."));
}

TEST_F(ImportToolTest, WhatIsNoRegularFileIsRefusedUnopenedAndSaysWhatItIs)
{
    const QString fifo = path("pipe.mov");
    const QString numberedFifo = path("pipe_0001.png");
    const QString socket = path("socket.mov");
    const QString dangling = path("dangling.png");
    ASSERT_TRUE(qv::test::makeFifo(fifo));
    ASSERT_TRUE(qv::test::makeFifo(numberedFifo));
    // Creating a socket file may not be possible everywhere; that case is skipped below instead of
    // failing.
    const bool haveSocket = qv::test::makeSocketFile(socket);
    // A symlink whose target does not exist is reported as not found, not as a non-regular file.
    ASSERT_TRUE(QFile::link(path("gone.png"), dangling));
    // The first argument is the file name alone and the second is the full path; for /dev/zero the
    // name is "zero".
    const QString notRegular = QStringLiteral("Nothing was imported. %1: %2 is not a regular file.");
    const struct
    {
        QString path;
        QString error;
    } cases[] = {
        {fifo, notRegular.arg(QStringLiteral("pipe.mov"), fifo)},
        {numberedFifo, notRegular.arg(QStringLiteral("pipe_0001.png"), numberedFifo)},
        {QStringLiteral("/dev/zero"), notRegular.arg(QStringLiteral("zero"), QStringLiteral("/dev/zero"))},
        {socket, notRegular.arg(QStringLiteral("socket.mov"), socket)},
        {dangling, QStringLiteral("Not found: %1").arg(dangling)},
    };
    for (const auto& c : cases) {
        if (c.path == socket && !haveSocket)
            continue;
        SCOPED_TRACE(c.path.toStdString());
        // The watchdog reports through finish whether anything opened the path during the import;
        // opening a FIFO with no writer could block the import.
        qv::test::FifoWatchdog watchdog(c.path, 5);
        EXPECT_EQ(import(c.path).error, c.error);
        EXPECT_TRUE(watchdog.finish()) << "the import opened the FIFO";
    }
    EXPECT_EQ(itemCount(), 0);

    // Beside a readable file the FIFO is one failed entry with its reason.
    ASSERT_TRUE(qv::test::writeTestPng(path("a.png")));
    qv::test::FifoWatchdog watchdog(fifo, 5);
    const Session::Result mixed = import(QJsonArray{path("a.png"), fifo});
    // Mixed with a readable file, the FIFO must still stay unopened.
    EXPECT_TRUE(watchdog.finish());
    ASSERT_TRUE(mixed.ok()) << mixed.error.toStdString();
    EXPECT_EQ(field(mixed, "imported").toInt(), 1);
    EXPECT_EQ(
        field(mixed, "failed").toArray(),
        (QJsonArray{QJsonObject{{QStringLiteral("path"), fifo},
                                {QStringLiteral("reason"), QStringLiteral("%1 is not a regular file.").arg(fifo)}}}));
}

TEST_F(ImportToolTest, NumberedStillsFollowTheSequenceSwitchAndFrameRate)
{
    // Writes shot_0001.png to shot_0003.png; the number is padded to four digits with '0'.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(
            qv::test::writeTestPng(dir.filePath(QStringLiteral("shots/shot_%1.png").arg(i, 4, 10, QLatin1Char('0')))));

    // By default the three numbered stills merge into one sequence item, here at the requested 12
    // fps with 3 frames.
    const Session::Result merged = import(path("shots"), jsonObject(R"({"frameRate": 12})"));
    ASSERT_TRUE(merged.ok()) << merged.error.toStdString();
    const QJsonArray items = field(merged, "items").toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.at(0).toObject().value(QLatin1String("kind")), QJsonValue("sequence"));
    EXPECT_EQ(items.at(0).toObject().value(QLatin1String("frameRate")), 12);
    EXPECT_EQ(items.at(0).toObject().value(QLatin1String("frames")), 3);

    // A new project drops the merged item, so the same files are imported again instead of being
    // found as already present.
    ASSERT_TRUE(call("new_project").ok());
    // With "sequence" set to false, each still becomes its own item, giving 3.
    const Session::Result separate = import(path("shots"), jsonObject(R"({"sequence": false})"));
    ASSERT_TRUE(separate.ok()) << separate.error.toStdString();
    EXPECT_EQ(field(separate, "imported"), 3);
}

TEST_F(ImportToolTest, InsideABatchTheImportIsPartOfTheBatchStep)
{
    ASSERT_TRUE(qv::test::writeTestPng(path("a.png")));
    const QStringList history = project().historyLabels();
    Session::Result inside;
    // The lambda returns the import's error so that the batch can fail with it.
    const Session::Result batch = session.batch(QStringLiteral("Bring In"), [&] {
        inside = import(path("a.png"));
        return inside.error;
    });
    ASSERT_TRUE(batch.ok()) << batch.error.toStdString();
    EXPECT_EQ(field(inside, "imported"), 1);
    // Exactly one history step is added, labelled with the batch name; the import's own "Import"
    // step does not appear separately.
    EXPECT_EQ(project().historyLabels(), history + QStringList{QStringLiteral("Bring In")});
}
