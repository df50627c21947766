/*
 * Checks that render and frame refuse an output path that would overwrite the project file or
 * footage the project reads, and a path that names something other than a regular file. Each test
 * builds files in a temporary folder, runs the program through runCli and then compares the files
 * byte for byte or by type, so each refusal must come before anything is written. The project is a
 * per-process copy of the example; the footage paths come from a project written with
 * ProjectBuilder and toJson.
 */
#include "media/media_writer.h"
#include "model/file/project_json.h"
#include "support/cli_process.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using qv::test::CliRun;
using qv::test::runCli;

namespace {

// The example, copied for this test program alone: another program rendering it at the same time would hold its lock.
QString outputInputsExample()
{
    return qv::test::processCopyOf(QStringLiteral(FRAYLINE_EXAMPLES_DIR "/title.qvfray"));
}

// Exit 1, the reason on standard error, and the file that would have been replaced unchanged byte for byte.
void expectOutputRefused(const QStringList& args, const QString& kept, const QString& message)
{
    // The file must hold bytes beforehand, or a file emptied by the run would still pass the
    // comparison afterwards.
    const QByteArray before = qv::test::readBytes(kept);
    ASSERT_FALSE(before.isEmpty()) << kept.toStdString();
    const CliRun run = runCli(args);
    const std::string label = args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(run.exitCode, 1) << label;
    // contains rather than equality, since other text may surround the message on standard error.
    EXPECT_TRUE(run.err.contains(message)) << label << "\n" << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << label << "\n" << run.out.toStdString();
    EXPECT_EQ(qv::test::readBytes(kept), before) << label;
}

} // namespace

TEST(CliOutputOverInput, TheProjectFileIsNeverTheOutput)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    // A project may carry any name, also the one its output would have.
    for (const char* name : {"p.png", "p.mp4", "p.gif"})
        ASSERT_TRUE(QFile::copy(outputInputsExample(), dir.filePath(QString::fromLatin1(name))));
    // A symbolic link to p.png shows that the check compares the file the paths lead to, not their
    // names.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("p.png")), dir.filePath(QStringLiteral("link.png"))));

    const auto refusal = [&](const char* name) {
        // The message repeats the output path as given, with native separators, so for the link it
        // names link.png rather than p.png.
        return QStringLiteral("The output %1 is the project file itself; choose another name.")
            .arg(QDir::toNativeSeparators(dir.filePath(QString::fromLatin1(name))));
    };
    const QString png = dir.filePath(QStringLiteral("p.png"));
    const QString mp4 = dir.filePath(QStringLiteral("p.mp4"));
    const QString gif = dir.filePath(QStringLiteral("p.gif"));
    const QString frames = QStringLiteral("--frames");
    expectOutputRefused({QStringLiteral("frame"), png, QStringLiteral("-o"), png}, png, refusal("p.png"));
    // Another name for the same file, through a link.
    expectOutputRefused({QStringLiteral("frame"), png, QStringLiteral("-o"), dir.filePath(QStringLiteral("link.png"))},
                        png, refusal("link.png"));
    // --frames 0-1 keeps any render to two frames; the refusal is expected before rendering in any
    // case.
    expectOutputRefused({QStringLiteral("render"), mp4, QStringLiteral("-o"), mp4, frames, QStringLiteral("0-1")}, mp4,
                        refusal("p.mp4"));
    expectOutputRefused({QStringLiteral("render"), gif, QStringLiteral("--output"), gif, frames, QStringLiteral("0-1")},
                        gif, refusal("p.gif"));
    // Only the four names remain: no new output and no partial file beside the project copies.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("link.png"), QStringLiteral("p.gif"), QStringLiteral("p.mp4"),
                           QStringLiteral("p.png")}));
}

TEST(CliOutputOverInput, FootageOfTheProjectIsNeverTheOutput)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    const QString still = dir.filePath(QStringLiteral("still.png"));
    const QString clip = dir.filePath(QStringLiteral("clip.gif"));
    ASSERT_TRUE(qv::test::writeImage(still, qv::test::testPicture(32, 18)));
    // When writing GIF fails, a file holding only the GIF signature text is written instead; the
    // check depends on the path, not the content.
    ASSERT_TRUE(qv::test::writeImage(clip, qv::test::testPicture(32, 18), "gif") ||
                qv::test::writeText(clip, "GIF89a"));

    qv::test::ProjectBuilder builder;
    builder.addComposition(1, QStringLiteral("Main"), QSize(32, 18), 1.0);
    // Both footage items are added as still kind, the .gif included, and each path is set on the
    // item the builder returns so that the project records it.
    builder.addFootage(2, QStringLiteral("still"), QSize(32, 18), 0.0, qv::model::FootageKindStill).footage.path =
        still;
    builder.addFootage(3, QStringLiteral("clip"), QSize(32, 18), 1.0, qv::model::FootageKindStill).footage.path = clip;
    const QString project = dir.filePath(QStringLiteral("footage.qvfray"));
    // The project is written into the same folder as the footage, with that folder passed to
    // toJson.
    ASSERT_TRUE(qv::test::writeText(project, qv::model::toJson(builder.snapshot(), dir.path(), 10)));

    const auto refusal = [](const QString& path) {
        return QStringLiteral("The output %1 is footage of this project; choose another name.")
            .arg(QDir::toNativeSeparators(path));
    };
    expectOutputRefused({QStringLiteral("frame"), project, QStringLiteral("-o"), still}, still, refusal(still));
    // A render to clip.gif shows that the refusal covers video outputs as well as single frames.
    expectOutputRefused({QStringLiteral("render"), project, QStringLiteral("-o"), clip, QStringLiteral("--frames"),
                         QStringLiteral("0-1")},
                        clip, refusal(clip));
    // A name the project does not read is written as before.
    const CliRun other = runCli({QStringLiteral("frame"), project, QStringLiteral("-o"), dir.filePath("other.png")});
    // A path the project does not read is written as usual, so the refusals above come from the
    // footage match alone.
    EXPECT_EQ(other.exitCode, 0) << other.err.toStdString();
}

TEST(CliOutputOntoSpecialFile, RenderLeavesAFifoInPlace)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    const auto inFolder = [&dir](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    // Each case names an output and the one file among those it would write that is made a FIFO
    // beforehand.
    const struct
    {
        QString output;
        // The name that is a FIFO: the output, or one frame of a sequence, not only the first.
        QString fifo;
    } cases[] = {
        {inFolder("full.mp4"), inFolder("full.mp4")},
        {inFolder("full.gif"), inFolder("full.gif")},
        {inFolder("first.png"), qv::media::sequenceFramePath(inFolder("first.png"), 0)},
        {inFolder("later.png"), qv::media::sequenceFramePath(inFolder("later.png"), 1)},
    };
    QStringList fifos;
    for (const auto& c : cases) {
        // mkfifo creates a named pipe with mode 0600; opening it for writing would block until
        // some reader came, so the program has to check the file type before it opens.
        ASSERT_EQ(::mkfifo(QFile::encodeName(c.fifo).constData(), 0600), 0) << c.fifo.toStdString();
        fifos << QFileInfo(c.fifo).fileName();
    }

    for (const auto& c : cases) {
        const CliRun run = runCli({QStringLiteral("render"), outputInputsExample(), QStringLiteral("-o"), c.output,
                                   QStringLiteral("--frames"), QStringLiteral("0-1")});
        EXPECT_EQ(run.exitCode, 1) << c.output.toStdString();
        // The message names the FIFO rather than the output; for a sequence that is the frame path
        // from sequenceFramePath.
        EXPECT_TRUE(run.err.contains(QStringLiteral("The render could not be written to %1: not a regular file")
                                         .arg(QDir::toNativeSeparators(c.fifo))))
            << c.output.toStdString() << "\n"
            << run.err.toStdString();
        struct stat info;
        // lstat rather than stat, so the check sees the entry itself and confirms it is still a
        // FIFO and was not replaced by a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(c.fifo).constData(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << c.output.toStdString();
    }
    // Not a frame of a sequence was written either.
    QStringList left = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    fifos.sort();
    // Both lists are sorted because the listing order and the case order may differ; only the
    // FIFOs may remain.
    EXPECT_EQ(left, fifos);
}
