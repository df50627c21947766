/*
 * Tests two MCP servers working on one project file. A "run" script first builds and saves the
 * project, then two conversations started with "mcp", a and b, send tools/call requests one line
 * at a time through askSharedProject and read one answer line back. The checks follow a fixed
 * order: a opens and b opens with a warning naming a's process, which is taken from the ".lock"
 * file; a renames and saves first; after that, b's save to the same file is refused. The test then
 * checks that the file keeps a's rename only, that a script run on the file gives the same
 * warning, and that b can still save elsewhere.
 */
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::test::CliConversation;
using qv::test::CliRun;

namespace {

// The exact text b's save must answer with, both with and without naming the project path.
const QString kChangedOnDisk = QStringLiteral("The project file was changed by another program since it was opened. "
                                              "Save it under another name, or open it again.");

// One MCP tool call as the line a client writes.
QByteArray sharedProjectCall(int id, const char* tool, const QJsonObject& arguments)
{
    // A JSON-RPC 2.0 request; it is written compact with a newline because each request goes to
    // the server as one line.
    const QJsonObject request{
        {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
        {QStringLiteral("id"), id},
        {QStringLiteral("method"), QStringLiteral("tools/call")},
        {QStringLiteral("params"),
         QJsonObject{{QStringLiteral("name"), QString::fromLatin1(tool)}, {QStringLiteral("arguments"), arguments}}}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// error defaults to true, so a server that sends no answer line counts as a failed call with empty
// text.
struct SharedProjectAnswer
{
    bool error = true;
    QString text;
    // text holds the tool's own JSON answer, so object parses it; text that is not JSON gives an
    // empty object.
    QJsonObject object() const { return QJsonDocument::fromJson(text.toUtf8()).object(); }
};

SharedProjectAnswer askSharedProject(CliConversation& client, int id, const char* tool, const QJsonObject& arguments)
{
    client.write(sharedProjectCall(id, tool, arguments));
    const std::optional<QByteArray> line = client.readLine();
    if (!line)
        return {};
    // Takes result.isError and the text of the first content item; if a field is missing, the
    // answer reads as not an error with empty text.
    const QJsonObject result = QJsonDocument::fromJson(*line).object().value(QStringLiteral("result")).toObject();
    return {
        result.value(QStringLiteral("isError")).toBool(),
        result.value(QStringLiteral("content")).toArray().at(0).toObject().value(QStringLiteral("text")).toString()};
}

QJsonObject renameLayer(const char* layer, const char* name)
{
    // Arguments for modify_layers that rename one layer of the composition "Main".
    return QJsonObject{{QStringLiteral("comp"), QStringLiteral("Main")},
                       {QStringLiteral("layers"),
                        QJsonArray{QJsonObject{{QStringLiteral("layer"), layer}, {QStringLiteral("name"), name}}}}};
}

} // namespace

TEST(CliSharedProject, TwoServersOnOneFileTheSecondSaveIsRefusedAndTheFirstKeepsItsRename)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = QDir(work.path()).filePath(QStringLiteral("lock.qvfray"));
    const QString create = QDir(work.path()).filePath(QStringLiteral("create.json"));
    // Builds a 64 x 36 composition "Main" with two solids, "Left" and "Right", and saves it to the
    // project path given with --project.
    ASSERT_TRUE(qv::test::writeText(
        create, R"([{"tool": "create_composition", "arguments": {"name": "Main", "width": 64, "height": 36}},
{"tool": "add_layers", "arguments": {"comp": "Main", "layers": [{"type": "solid", "name": "Left"},
                                                                {"type": "solid", "name": "Right"}]}},
{"tool": "save_project"}])"));
    const CliRun created = qv::test::runCli({QStringLiteral("run"), create, QStringLiteral("--project"), project});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();

    const QJsonObject open{{QStringLiteral("path"), project}};
    CliConversation a({QStringLiteral("mcp")});
    const SharedProjectAnswer openedByA = askSharedProject(a, 1, "open_project", open);
    ASSERT_FALSE(openedByA.error) << openedByA.text.toStdString();
    // The first opener gets no warnings field at all.
    EXPECT_FALSE(openedByA.object().contains(QStringLiteral("warnings")));
    QFile lock(project + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    // The first line of the lock file next to the project holds a's process, which b's warning
    // must name.
    const QString holderOfA = QString::fromLatin1(lock.readLine().trimmed());
    lock.close();

    // The second opener is told who else has the file, and still opens it.
    CliConversation b({QStringLiteral("mcp")});
    const SharedProjectAnswer openedByB = askSharedProject(b, 1, "open_project", open);
    ASSERT_FALSE(openedByB.error) << openedByB.text.toStdString();
    const QString warning = QStringLiteral("%1 is also open in another program (process %2); if that program saves "
                                           "it first, save this one under another name.")
                                .arg(QDir::toNativeSeparators(project), holderOfA);
    EXPECT_EQ(openedByB.object().value(QStringLiteral("warnings")), QJsonValue(QJsonArray{warning}));

    // a's rename and save must come before b's save, so that the file on disk has changed since b
    // opened it.
    ASSERT_FALSE(askSharedProject(a, 2, "modify_layers", renameLayer("Left", "Left by A")).error);
    const SharedProjectAnswer savedByA = askSharedProject(a, 3, "save_project", {});
    ASSERT_FALSE(savedByA.error) << savedByA.text.toStdString();
    ASSERT_FALSE(askSharedProject(b, 2, "modify_layers", renameLayer("Right", "Right by B")).error);
    const SharedProjectAnswer savedByB = askSharedProject(b, 3, "save_project", {});
    EXPECT_TRUE(savedByB.error);
    EXPECT_EQ(savedByB.text, kChangedOnDisk);
    // Naming the same file does not get around it.
    const SharedProjectAnswer savedAsByB = askSharedProject(b, 4, "save_project", open);
    // Passing the opened path explicitly is refused with the same message as a plain save.
    EXPECT_EQ(savedAsByB.text, kChangedOnDisk);

    // Only a's rename reached the file; b's refused saves wrote nothing.
    const QByteArray onDisk = qv::test::readBytes(project);
    EXPECT_TRUE(onDisk.contains("Left by A"));
    EXPECT_FALSE(onDisk.contains("Right by B"));

    // A script run on the file while A has it says so before its steps.
    const QString info = QDir(work.path()).filePath(QStringLiteral("info.json"));
    ASSERT_TRUE(qv::test::writeText(info, R"([{"tool": "project_info"}])"));
    const CliRun script = qv::test::runCli({QStringLiteral("run"), info, QStringLiteral("--project"), project});
    EXPECT_EQ(script.exitCode, 0);
    // The script still exits with 0; its only standard error output is the same warning a second
    // opener gets.
    EXPECT_EQ(script.err, warning + QLatin1Char('\n'));

    // B keeps its edit and can put it elsewhere.
    const QString elsewhere = QDir(work.path()).filePath(QStringLiteral("lock b.qvfray"));
    const SharedProjectAnswer savedElsewhere =
        askSharedProject(b, 5, "save_project", QJsonObject{{QStringLiteral("path"), elsewhere}});
    EXPECT_FALSE(savedElsewhere.error) << savedElsewhere.text.toStdString();
    EXPECT_TRUE(qv::test::readBytes(elsewhere).contains("Right by B"));

    // Closing standard input ends each server, which must then exit with 0.
    a.closeInput();
    b.closeInput();
    EXPECT_EQ(a.finish().exitCode, 0);
    EXPECT_EQ(b.finish().exitCode, 0);
}
