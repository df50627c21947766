/*
 * Runs the console program against a project on a disk with no free blocks, as set up by FullDisk
 * and gated by QV_REQUIRE_FULL_DISK. Script saves, picture outputs, frames and renders must exit
 * with 1 and give "No space left on device" on standard error. Afterwards the disk must hold only
 * the untouched project and the filler. A last test points the settings folder at the full disk
 * and expects one error line, while the save itself still succeeds on a writable folder.
 */
#include "support/cli_process.h"
#include "support/full_disk.h"
#include "support/media_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::test::CliRun;
using qv::test::FullDisk;
using qv::test::runCli;

namespace {

// The example project's folder is fixed at build time through FRAYLINE_EXAMPLES_DIR.
const QString kFullDiskExample = QStringLiteral(FRAYLINE_EXAMPLES_DIR "/title.qvfray");

QStringList fullDiskEntries(const FullDisk& disk)
{
    // Hidden and system entries are listed too, so a leftover dot-named temporary or lock would
    // show, and sorting by name keeps the comparison with a fixed list stable.
    return QDir(disk.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The example project on a disk with no block left, and the script folder beside the test's own files.
struct FullDiskProject
{
    FullDisk disk;
    QString project;
    QByteArray before;

    // The copy and the snapshot of its bytes must come before fill, because nothing new can be
    // written once the disk is full; false means either the copy or the fill failed.
    bool prepare()
    {
        project = disk.filePath(QStringLiteral("p.qvfray"));
        if (!QFile::copy(kFullDiskExample, project))
            return false;
        before = qv::test::readBytes(project);
        return disk.fill();
    }

    // Only the project, unchanged, and the filler: no output, no temporary, no lock.
    void expectNothingWritten(const std::string& label) const
    {
        // In name order ".filler" sorts before "p.qvfray".
        EXPECT_EQ(fullDiskEntries(disk), (QStringList{QStringLiteral(".filler"), QStringLiteral("p.qvfray")})) << label;
        EXPECT_EQ(qv::test::readBytes(project), before) << label;
    }
};

// Scripts go to a folder off the full disk, and each case truncates and reuses the same
// script.json; a failed write is ignored and the path is returned anyway.
QString fullDiskScript(const QTemporaryDir& folder, const QByteArray& text)
{
    const QString path = folder.filePath(QStringLiteral("script.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    return path;
}

} // namespace

TEST(CliFullDisk, SavesAndPicturesFailWithTheReasonAndLoseNothing)
{
    FullDiskProject setup;
    QV_REQUIRE_FULL_DISK(setup.disk);
    ASSERT_TRUE(setup.prepare());
    QTemporaryDir scripts;
    ASSERT_TRUE(scripts.isValid());

    struct Case
    {
        const char* label;
        QByteArray script;
        QString message;
    };
    const QString saveAs = setup.disk.filePath(QStringLiteral("copy.qvfray"));
    const QString picture = setup.disk.filePath(QStringLiteral("r.png"));
    // The first two messages name the file that could not be saved, and the contact-sheet message
    // is matched from "could not be written" onward.
    const Case cases[] = {
        {"save after a small edit",
         R"([{"tool": "modify_composition", "arguments": {"comp": "Title", "name": "Retitled"}},
             {"tool": "save_project", "arguments": {}}])",
         setup.project + QStringLiteral(": No space left on device")},
        {"save as a new name",
         QStringLiteral(R"([{"tool": "save_project", "arguments": {"path": "%1"}}])").arg(saveAs).toUtf8(),
         saveAs + QStringLiteral(": No space left on device")},
        {"render_frame to a file",
         QStringLiteral(R"([{"tool": "render_frame", "arguments": {"output_path": "%1"}}])").arg(picture).toUtf8(),
         QStringLiteral("The frame could not be written to %1: No space left on device").arg(picture)},
        {"render_contact_sheet to a file",
         QStringLiteral(R"([{"tool": "render_contact_sheet", "arguments": {"count": 2, "output_path": "%1"}}])")
             .arg(picture)
             .toUtf8(),
         QStringLiteral("could not be written to %1: No space left on device").arg(picture)},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(
            {QStringLiteral("run"), fullDiskScript(scripts, c.script), QStringLiteral("--project"), setup.project});
        EXPECT_EQ(run.exitCode, 1) << c.label << "\n" << run.err.toStdString();
        // The last non-empty line of standard output is the report of the step that failed.
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << c.label;
        EXPECT_TRUE(lines.last().contains(QStringLiteral("\"ok\":false"))) << c.label << lines.last().toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.label << "\n" << run.err.toStdString();
        setup.expectNothingWritten(c.label);
    }

    // The frame command must write nothing to standard output when it fails.
    const CliRun frame = runCli(
        {QStringLiteral("frame"), setup.project, QStringLiteral("-o"), setup.disk.filePath(QStringLiteral("f.png"))});
    EXPECT_EQ(frame.exitCode, 1);
    EXPECT_TRUE(frame.out.isEmpty()) << frame.out.toStdString();
    EXPECT_TRUE(frame.err.contains(QStringLiteral("No space left on device"))) << frame.err.toStdString();
    setup.expectNothingWritten("frame");
}

TEST(CliFullDisk, RendersFailWithTheReasonAndLeaveNoFile)
{
    FullDiskProject setup;
    QV_REQUIRE_FULL_DISK(setup.disk);
    ASSERT_TRUE(setup.prepare());
    // Each output format renders frames 0 to 3 into the full disk and must leave no partial file.
    for (const char* name : {"o.mp4", "o.gif", "o.png", "o.wav"}) {
        const CliRun run =
            runCli({QStringLiteral("render"), setup.project, QStringLiteral("-o"),
                    setup.disk.filePath(QString::fromLatin1(name)), QStringLiteral("--frames"), QStringLiteral("0-3")});
        EXPECT_EQ(run.exitCode, 1) << name << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("No space left on device"))) << name << "\n"
                                                                                 << run.err.toStdString();
        setup.expectNothingWritten(name);
    }
}

// The console program's settings folder on a full disk: each session writes settings and a save adds a recent project,
// yet the one line on standard error says so once, and the work itself goes on. A writable folder says nothing.
TEST(CliFullDisk, SettingsThatCannotBeWrittenAreReportedOnceOnStandardError)
{
    FullDisk disk;
    QV_REQUIRE_FULL_DISK(disk);
    const qv::test::TempEnvironment environment;
    ASSERT_TRUE(environment.isValid());
    const QString settingsFolder = disk.filePath(QStringLiteral("cli-settings"));
    // The settings folder is made before the disk is filled, so it exists but cannot take a new
    // file.
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    ASSERT_TRUE(disk.fill());
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath(QStringLiteral("p.qvfray"));
    ASSERT_TRUE(QFile::copy(kFullDiskExample, project));
    const QString saved = work.filePath(QStringLiteral("saved.qvfray"));
    const QString script = fullDiskScript(
        work, QStringLiteral(R"([{"tool": "save_project", "arguments": {"path": "%1"}}])").arg(saved).toUtf8());
    // The expected error names this exact settings file inside the chosen folder.
    const QString settingsFile = QDir(settingsFolder).filePath(QStringLiteral("Quorvane LLC/Frayline CLI.ini"));

    const struct
    {
        const char* label;
        QString folder;
        // The exact lines expected on standard error; empty means nothing at all may be printed
        // there.
        QStringList errorLines;
    } cases[] = {
        {"full disk",
         settingsFolder,
         {QStringLiteral("The settings could not be saved to %1: No space left on device").arg(settingsFile)}},
        {"writable folder", QDir(environment.root()).filePath(QStringLiteral("writable-cli-settings")), {}},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env = environment.processEnvironment();
        // FRAYLINE_CLI_SETTINGS_DIR points the program at the settings folder for this case only.
        env.insert(QStringLiteral("FRAYLINE_CLI_SETTINGS_DIR"), c.folder);
        // Removing the earlier save makes the existence check below depend on this run alone.
        QFile::remove(saved);
        const CliRun run = runCli({QStringLiteral("run"), script, QStringLiteral("--project"), project}, env);
        EXPECT_EQ(run.exitCode, 0) << c.label << "\n" << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(saved)) << c.label;
        // Exact equality of the line lists shows the settings error appears once and no other line
        // is printed.
        EXPECT_EQ(run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.errorLines) << c.label;
    }
}
