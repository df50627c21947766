/*
 * Checks that the console program reports each warning met while loading or rendering a project
 * once on standard error, and still succeeds. Two helpers build small projects as JSON: a still
 * picture, and a layer whose opacity expression fails. Each test writes one into a temporary
 * folder, then damages it by deleting the picture, overwriting it with text, or corrupting
 * composition fields. expectWarnedOnce then runs render and frame through runCli and counts
 * matching lines. The remaining tests follow the same damage into the JSON answers of the run and
 * mcp commands.
 */
#include "model/document/project.h"
#include "model/file/project_json.h"
#include "model/layer.h"
#include "model/property.h"
#include "support/cli_process.h"
#include "support/headless_mcp_ping.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::test::CliRun;

namespace {

// A composition of one second showing a still picture, written to the folder as JSON.
QByteArray stillPictureProjectJson(const QString& folder, const QString& picture)
{
    qv::test::ProjectBuilder builder;
    qv::model::Item& footage =
        builder.addFootage(2, QStringLiteral("gone.png"), QSize(64, 36), 0.0, qv::model::FootageKindStill);
    // The footage points at a real file in the test folder, so a test can delete or overwrite that
    // file after the project is written.
    footage.footage.path = picture;
    builder.addComposition(1, QStringLiteral("Main"), QSize(64, 36), 1.0);
    // The layer has id 10 and shows item 2, the footage added above, inside composition 1.
    builder.addLayer(1, qv::test::makeTestLayer(qv::model::LayerTypeFootage, 10, 2, QStringLiteral("Picture")));
    return qv::model::toJson(builder.snapshot(), folder, 20);
}

// A composition of one second whose layer "Target" (id 6) has an opacity expression that fails on every frame.
QByteArray brokenExpressionProjectJson(const QString& folder)
{
    qv::test::ProjectBuilder builder;
    builder.addSolid(2, QStringLiteral("Red Solid"), QSize(64, 36), Qt::red);
    builder.addComposition(1, QStringLiteral("Main"), QSize(64, 36), 1.0);
    qv::model::Layer target = qv::test::makeTestLayer(qv::model::LayerTypeSolid, 6, 2, QStringLiteral("Target"));
    // The expression throws on each evaluation, so every rendered frame raises the same error; the
    // tests expect the program to report it only once.
    qv::model::findMutableProperty(target.transform, u"opacity")->expression =
        QStringLiteral("throw new Error(\"boom\")");
    builder.addLayer(1, target);
    return qv::model::toJson(builder.snapshot(), folder, 20);
}

// The warnings the loader gives for the file, as the console program meets them.
QStringList loadWarningsOf(const QString& path)
{
    QFile file(path);
    // Failures return a marker text instead of an empty list, so an unreadable or unloadable file
    // never looks like one that loaded without warnings.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    qv::model::Project project;
    QStringList warnings;
    // The file's own folder is passed, so relative footage paths are resolved against the
    // project's location.
    if (!project.loadFromJson(file.readAll(), &warnings, QFileInfo(path).absolutePath()))
        return {QStringLiteral("<not loaded>")};
    return warnings;
}

// Each test gets a fresh temporary folder; path() joins a file name onto it for inputs and outputs
// alike.
class CliWarningsTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return QDir(folder.path()).filePath(QString::fromUtf8(name)); }

    // render (a few frames) and frame of the project: both succeed, and every expected text is on standard error
    // exactly once, in a line of its own or after a "Warning: ".
    void expectWarnedOnce(const QString& project, const QStringList& expected) const
    {
        // Two commands cover both output paths: a render of frames 0 to 4, where a per-frame
        // warning would repeat five times unless collapsed, and a single frame at 0.5 seconds.
        const QList<QStringList> commands{
            {QStringLiteral("render"), project, QStringLiteral("--frames"), QStringLiteral("0-4"), QStringLiteral("-o"),
             path("out.mp4")},
            {QStringLiteral("frame"), project, QStringLiteral("--time"), QStringLiteral("0.5"), QStringLiteral("-o"),
             path("shot.png")},
        };
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.first().toStdString());
            const CliRun run = qv::test::runCli(args);
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            // An empty standard output means the command printed nothing of its result, even with
            // exit code 0.
            EXPECT_FALSE(run.out.isEmpty());
            // Blank lines are dropped, so they are neither matched nor counted as duplicates.
            const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString& text : expected)
                EXPECT_EQ(lines.filter(text).size(), 1) << text.toStdString() << "\n" << run.err.toStdString();
            // Apart from progress, no line comes twice.
            QStringList messages;
            for (const QString& line : lines) {
                // Lines indented by two spaces are treated as progress output and left out of the
                // duplicate check.
                if (!line.startsWith(QLatin1String("  ")))
                    messages << line;
            }
            // A set keeps one copy of each line, so any repeated message makes the set smaller
            // than the list.
            EXPECT_EQ(messages.size(), QSet<QString>(messages.begin(), messages.end()).size()) << run.err.toStdString();
        }
    }

    // The folder and everything written into it are removed when the fixture is destroyed; each
    // test first asserts it was created.
    QTemporaryDir folder;
};

} // namespace

TEST_F(CliWarningsTest, MissingFootageIsReportedOnceAndTheRenderStillSucceeds)
{
    ASSERT_TRUE(folder.isValid());
    const QString picture = path("gone.png");
    ASSERT_TRUE(qv::test::writeImage(picture, qv::test::testPicture(64, 36)));
    const QString project = path("missing.qvfray");
    ASSERT_TRUE(qv::test::writeText(project, stillPictureProjectJson(folder.path(), picture)));
    // Deleting the picture after the project is written leaves the project pointing at a file that
    // is gone.
    ASSERT_TRUE(QFile::remove(picture));

    expectWarnedOnce(project, {QStringLiteral("Footage \"gone.png\" is missing: showing the placeholder.")});
}

TEST_F(CliWarningsTest, RepairsMadeWhileLoadingAreReportedOnce)
{
    ASSERT_TRUE(folder.isValid());
    const QString picture = path("gone.png");
    ASSERT_TRUE(qv::test::writeImage(picture, qv::test::testPicture(64, 36)));
    // A valid project is parsed back and every composition item is corrupted: the width becomes
    // the text "NaN" and the frame rate [0, 1]. The loader must repair these, since loadWarningsOf
    // returns "<not loaded>" when loading fails.
    QJsonObject document = QJsonDocument::fromJson(stillPictureProjectJson(folder.path(), picture)).object();
    QJsonArray items = document.value(QLatin1String("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        if (!item.contains(QLatin1String("composition")))
            continue;
        QJsonObject composition = item.value(QLatin1String("composition")).toObject();
        composition.insert(QStringLiteral("width"), QStringLiteral("NaN"));
        composition.insert(QStringLiteral("frameRate"), QJsonArray{0, 1});
        item.insert(QStringLiteral("composition"), composition);
        items.replace(i, item);
    }
    document.insert(QStringLiteral("items"), items);
    const QString project = path("repaired.qvfray");
    ASSERT_TRUE(qv::test::writeText(project, QJsonDocument(document).toJson()));

    // The expected texts come from the loader itself, so the test checks the program repeats them
    // once without hard-coding their wording.
    const QStringList repairs = loadWarningsOf(project);
    // At least two repairs are expected, one for each corrupted field.
    ASSERT_GE(repairs.size(), 2) << repairs.join(u'\n').toStdString();
    expectWarnedOnce(project, repairs);
}

TEST_F(CliWarningsTest, FootageThatIsThereButCannotBeReadIsReportedUnreadableNotMissing)
{
    ASSERT_TRUE(folder.isValid());
    const QString picture = path("gone.png");
    ASSERT_TRUE(qv::test::writeImage(picture, qv::test::testPicture(64, 36)));
    const QString project = path("unreadable.qvfray");
    ASSERT_TRUE(qv::test::writeText(project, stillPictureProjectJson(folder.path(), picture)));
    // The file keeps its name but now holds text, so it exists yet cannot be decoded as a picture.
    ASSERT_TRUE(qv::test::writeText(picture, QByteArrayLiteral("a text file that lost its name")));

    // The expected text stops at "(" because the reason that follows depends on the image reader.
    expectWarnedOnce(project, {QStringLiteral("Footage \"gone.png\" cannot be read (")});
    const CliRun frame = qv::test::runCli({QStringLiteral("frame"), project, QStringLiteral("--time"),
                                           QStringLiteral("0"), QStringLiteral("-o"), path("again.png")});
    // A separate frame run makes sure an existing but undecodable file is never also called
    // missing.
    EXPECT_FALSE(frame.err.contains(QStringLiteral("is missing"))) << frame.err.toStdString();

    // The answers that list missing footage name it unreadable, with the reason, and keep "missing" for files gone.
    const QString script = path("info.json");
    ASSERT_TRUE(
        qv::test::writeText(script, QByteArrayLiteral(R"([{"tool": "project_info"}, {"tool": "list_items"}])")));
    // The script lists two tool calls, and each answer is printed as one line of JSON, hence
    // exactly two lines.
    const CliRun run = qv::test::runCli({QStringLiteral("run"), script, QStringLiteral("--project"), project});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(lines.at(0).toUtf8()).object().value("result").toObject();
    const QJsonObject counts = info.value(QLatin1String("items")).toObject();
    // The unreadable file is counted as unreadable, and the missing count is left out entirely
    // rather than set to zero.
    EXPECT_EQ(counts.value(QLatin1String("unreadableFootage")), QJsonValue(1)) << lines.at(0).toStdString();
    EXPECT_FALSE(counts.contains(QLatin1String("missingFootage")));
    const QByteArray listed = lines.at(1).toUtf8();
    const QJsonArray items =
        QJsonDocument::fromJson(listed).object().value("result").toObject().value("items").toArray();
    bool described = false;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value(QLatin1String("name")) != QJsonValue("gone.png"))
            continue;
        described = true;
        EXPECT_EQ(item.value(QLatin1String("unreadable")), QJsonValue(true));
        EXPECT_FALSE(item.value(QLatin1String("unreadableReason")).toString().isEmpty());
        EXPECT_FALSE(item.contains(QLatin1String("missing")));
    }
    // Without this flag, an item list that omitted the picture would pass every check in the loop.
    EXPECT_TRUE(described) << listed.toStdString();
}

TEST_F(CliWarningsTest, ExpressionErrorsNameTheLayerInRendersFramesAndMcpAnswers)
{
    ASSERT_TRUE(folder.isValid());
    const QString project = path("broken.qvfray");
    ASSERT_TRUE(qv::test::writeText(project, brokenExpressionProjectJson(folder.path())));
    // This is only the start of the warning; the expression's own message follows it, checked
    // below through "boom".
    const QString named = QStringLiteral("Warning: Expression error in layer \"Target\", transform.opacity: ");
    expectWarnedOnce(project, {named});

    // One tools/call request with id 1 renders up to 0.2 seconds into the test folder; the
    // trailing newline ends the single input line.
    const QByteArray call = qv::test::toolsCall(
        1, "render_video", QStringLiteral(R"({"output_path": "%1", "end": 0.2})").arg(path("mcp.mp4")).toUtf8());
    const CliRun run =
        qv::test::runCliWithInput({QStringLiteral("mcp"), QStringLiteral("--project"), project}, call + '\n');
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The tool's answer is JSON text inside content[0].text, so it is parsed a second time to
    // reach "warnings".
    const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8()).object().value("result").toObject();
    ASSERT_FALSE(result.contains(QLatin1String("isError"))) << run.out.toStdString();
    const QJsonObject answer =
        QJsonDocument::fromJson(result.value("content").toArray().at(0).toObject().value("text").toString().toUtf8())
            .object();
    const QJsonArray warnings = answer.value(QLatin1String("warnings")).toArray();
    // The expression fails on every rendered frame, yet the answer carries one warning.
    ASSERT_EQ(warnings.size(), 1) << run.out.toStdString();
    EXPECT_TRUE(warnings.at(0).toString().startsWith(named)) << warnings.at(0).toString().toStdString();
    EXPECT_TRUE(warnings.at(0).toString().contains(QLatin1String("boom")));
}
