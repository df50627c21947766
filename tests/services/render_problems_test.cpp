/*
 * Tests the checks made before an item renders: renderProblems on a queued item against a project
 * snapshot, checkOutputFolder on output paths, and compositionHasAudio through nested
 * compositions. The fixture's snapshot holds one 64x36 composition with id 1, and item() hands out
 * items pointing at it with the path template "{comp}". Each case changes one field and compares
 * the whole returned list, so both the wording and the order of the problems are part of what is
 * checked.
 */
#include "services/render_queue.h"

#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::services;

namespace {

class RenderProblems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Composition 1 is the one every item() points at; without it each item would report the
        // missing-composition problem as well.
        builder.addComposition(1, QStringLiteral("Main"), QSize(64, 36), 1.0);
    }

    // A fresh item on each call, so one case's edits never reach the next.
    RenderItem item() const
    {
        RenderItem item;
        item.comp = 1;
        item.compName = QStringLiteral("Main");
        item.path = QStringLiteral("{comp}");
        return item;
    }

    QStringList problems(const RenderItem& item, const QString& outputPath) const
    {
        // A new snapshot on each call, so the check sees the project as the builder holds it at
        // that moment.
        return renderProblems(item, builder.snapshot(), outputPath);
    }

    test::ProjectBuilder builder;
    QTemporaryDir dir;
};

} // namespace

TEST_F(RenderProblems, ReportedInOrder)
{
    const QString out = dir.filePath(QStringLiteral("out.mp4"));

    // Composition 99 is never added. Its path is cleared and no output path is given, yet the
    // expected list holds only the composition message and not "No output file is set.".
    RenderItem gone = item();
    gone.comp = 99;
    gone.path.clear();
    EXPECT_EQ(problems(gone, QString()), QStringList{QStringLiteral("The composition no longer exists.")});

    RenderItem empty = item();
    // A custom range from 0.5 to 0.5 covers no time, so the range is empty.
    empty.settings.range = RangeCustom;
    empty.settings.customStart = 0.5;
    empty.settings.customEnd = 0.5;
    // A path of only blanks counts as unset even though an output path is passed. The range
    // problem is expected before the output one.
    empty.path = QStringLiteral("  ");
    EXPECT_EQ(problems(empty, out),
              (QStringList{QStringLiteral("The frame range is empty."), QStringLiteral("No output file is set.")}));

    RenderItem prores = item();
    // The codec is set against an output path ending in .mp4, and the message names both the
    // format and the codec.
    prores.output.codec = media::ProRes422Codec;
    EXPECT_EQ(problems(prores, out), QStringList{QStringLiteral("MP4 cannot hold ProRes 422.")});

    // Normalising alpha away is no problem: only a codec the format cannot hold is.
    RenderItem alpha = item();
    alpha.output.alpha = true;
    EXPECT_TRUE(problems(alpha, out).isEmpty());

    // A path template alone is not enough: with an empty output path the output problem is still
    // reported.
    EXPECT_EQ(problems(item(), QString()), QStringList{QStringLiteral("No output file is set.")});
    EXPECT_TRUE(problems(item(), out).isEmpty());
}

TEST_F(RenderProblems, OutputFolderIsCheckedAtItsNearestExistingAncestor)
{
    const QString file = dir.filePath(QStringLiteral("file"));
    // A plain file inside the temporary folder, so that output paths running through it can never
    // become folders.
    ASSERT_TRUE(test::writeText(file, "x"));
    const struct
    {
        QString output;
        QString error;
    } cases[] = {
        // A missing folder passes when the folder it would be made in is writable.
        {dir.filePath(QStringLiteral("new/deeper/out.mp4")), QString()},
        {dir.filePath(QStringLiteral("out.mp4")), QString()},
        // /proc takes no files, whoever runs the test.
        {QStringLiteral("/proc/qvfray-missing/out.mp4"), QStringLiteral("The folder \"/proc\" is not writable.")},
        {file + QStringLiteral("/sub/out.mp4"), QStringLiteral("The output folder \"%1\" cannot be created.")
                                                    .arg(QDir::toNativeSeparators(file + QStringLiteral("/sub")))},
        {file + QStringLiteral("/out.mp4"),
         QStringLiteral("The output folder \"%1\" cannot be created.").arg(QDir::toNativeSeparators(file))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        QString error;
        // The verdict is the same with and without an error pointer, so nullptr is accepted and
        // only skips the message.
        EXPECT_EQ(checkOutputFolder(c.output, &error), c.error.isEmpty());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(checkOutputFolder(c.output, nullptr), c.error.isEmpty());
        RenderItem queued = item();
        // With nothing else wrong in the item, the folder error is its only problem; a passing
        // folder leaves the list empty.
        EXPECT_EQ(problems(queued, c.output), c.error.isEmpty() ? QStringList() : QStringList{c.error});
    }
    // The check creates nothing and leaves no probe file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new"))));
    // Only the file written above remains, hidden entries included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file")});
}

TEST(CompositionHasAudio, FollowsSoundingLayersThroughNestedCompositions)
{
    test::ProjectBuilder builder;
    // Footage 10 is sound only. Footage 11, set up just below, is a video with hasAudio turned
    // off, so a layer of it alone stays silent.
    builder.addFootage(10, QStringLiteral("tone.wav"), QSize(), 5.0, model::FootageKindAudio);
    builder.addFootage(11, QStringLiteral("mute.mov"), QSize(64, 36), 5.0, model::FootageKindVideo).footage.hasAudio =
        false;
    builder.addComposition(1, QStringLiteral("Sounds"), QSize(64, 36));
    // Composition 1 is heard through its audio layer of footage 10; its video layer adds no sound.
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeFootage, 100, 11));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeAudio, 101, 10));
    builder.addComposition(2, QStringLiteral("Switched off"), QSize(64, 36));
    model::Layer off = test::makeTestLayer(model::LayerTypeAudio, 102, 10);
    // The same tone with the layer's audio switch off gives composition 2 no sound.
    off.switches.audio = false;
    builder.addLayer(2, off);
    builder.addLayer(2, test::makeTestLayer(model::LayerTypeFootage, 103, 11));
    builder.addComposition(3, QStringLiteral("Holds the sound"), QSize(64, 36));
    // Composition 3's only layer uses composition 1, so its sound comes one level down.
    builder.addLayer(3, test::makeTestLayer(model::LayerTypeFootage, 104, 1));
    // Two compositions holding each other end at the depth limit instead of recursing forever.
    builder.addComposition(4, QStringLiteral("Loop A"), QSize(64, 36));
    builder.addComposition(5, QStringLiteral("Loop B"), QSize(64, 36));
    builder.addLayer(4, test::makeTestLayer(model::LayerTypeFootage, 105, 5));
    builder.addLayer(5, test::makeTestLayer(model::LayerTypeFootage, 106, 4));
    // Chains whose only sound is at the bottom: 30 levels are heard, 40 are past the limit.
    auto chain = [&builder](model::Id first, int levels) {
        for (int i = 0; i < levels; ++i) {
            const model::Id id = first + i;
            builder.addComposition(id, QStringLiteral("Level %1").arg(i), QSize(64, 36));
            // Each level's layer uses the next level, and the last level uses footage 10. For
            // chain(200, 30): 200 uses 201, and so on to 229, which uses 10. Layer ids are 1000 +
            // id, so the two chains never share one.
            const model::Id source = i + 1 < levels ? id + 1 : 10;
            builder.addLayer(id, test::makeTestLayer(model::LayerTypeFootage, 1000 + id, source));
        }
    };
    chain(200, 30);
    chain(300, 40);
    const model::ProjectSnapshot snapshot = builder.snapshot();

    const struct
    {
        model::Id comp;
        bool audio;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, false}, {200, true}, {300, false}, {10, false}, {99, false}};
    for (const auto& c : cases)
        EXPECT_EQ(compositionHasAudio(snapshot, c.comp, 0), c.audio) << c.comp;
}
