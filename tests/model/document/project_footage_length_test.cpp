/*
 * Tests how interpretFootage retimes the layers that use a clip when its interpreted duration
 * changes. The fixture gives a 5 s clip at 23.976 fps and a 30 fps composition whose layers cover
 * the cases: whole, trimmed, offset, stretched, reversed, time-remapped, held past the end,
 * tail-only, and using a different source. The layers that reached the clip's old end follow it to
 * the new end. Trimmed, remapped, already-held and other-source layers keep their spans, and so
 * does a tail that would become empty. One undo step restores both the footage record and the
 * layers.
 */
#include "model/document/project.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"

#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace qv::model {
namespace {

// A 5 s clip shot at 23.976 fps.
constexpr double kLengthClipSeconds = 5.0;
// 24000 / 1001 is about 23.976 frames per second.
const FrameRate kLengthClipRate{24000, 1001};

// The layer plays footage item 2 unless changed later; a stretch of 100 is normal speed, 200 is
// half speed and -100 plays backwards.
Layer lengthClipLayer(Id id, double in, double out, double startTime = 0.0, double stretch = 100.0)
{
    Layer layer = test::makeTestLayer(LayerTypeFootage, id, 2);
    layer.in = in;
    layer.out = out;
    layer.startTime = startTime;
    layer.stretch = stretch;
    return layer;
}

// Clip 2 at 23.976 fps, used by every layer of comp 4 (30 fps, 20 s); footage 3 is another clip nobody conforms.
ProjectSnapshot footageLengthFixture()
{
    test::ProjectBuilder builder;
    Item& clip = builder.addFootage(2, QStringLiteral("clip.mov"), QSize(640, 360), kLengthClipSeconds);
    clip.footage.path = QStringLiteral("/media/clip.mov");
    clip.footage.frameRate = kLengthClipRate;
    builder.addFootage(3, QStringLiteral("other.mov"), QSize(640, 360), kLengthClipSeconds).footage.path =
        QStringLiteral("/media/other.mov");
    builder.addComposition(4, QStringLiteral("Main"), QSize(1920, 1080), 20.0).frameRate = {30, 1};

    builder.addLayer(4, lengthClipLayer(40, 0.0, 5.0));        // the whole clip
    builder.addLayer(4, lengthClipLayer(41, 0.0, 2.0));        // trimmed to 2 s
    builder.addLayer(4, lengthClipLayer(42, 1.0, 4.5));        // trimmed, but past the conformed end
    // The out point falls 1/60 s short of the end, yet the layer still counts as reaching the end,
    // and being locked does not stop it from moving.
    Layer locked = lengthClipLayer(43, 0.0, 5.0 - 0.5 / 30.0); // ends half a frame early
    locked.switches.locked = true;
    builder.addLayer(4, locked);
    builder.addLayer(4, lengthClipLayer(44, 3.0, 8.0, 3.0));       // starts at 3 s
    builder.addLayer(4, lengthClipLayer(45, 0.0, 10.0, 0.0, 200)); // plays at half speed
    // For this reversed layer the clip's end sits at the in point, so a change in length moves the
    // in point and the out point stays at 5 s.
    builder.addLayer(4, lengthClipLayer(46, 0.0, 5.0, 5.0, -100)); // plays backwards, ending at 0
    Layer remapped = lengthClipLayer(47, 0.0, 5.0);
    remapped.timeRemapEnabled = true;
    builder.addLayer(4, remapped);
    builder.addLayer(4, lengthClipLayer(48, 0.0, 7.0)); // already held the last frame for 2 s
    builder.addLayer(4, lengthClipLayer(49, 4.5, 5.0)); // only the tail: following would empty it
    Layer other = lengthClipLayer(50, 0.0, 5.0);
    other.source = 3;
    builder.addLayer(4, other);
    return builder.snapshot();
}

struct LayerSpan
{
    Id layer;
    double in;
    double out;
};

// Only layers of composition 4 are checked, and they are compared within 1e-9 s.
void expectLayerSpans(const ProjectSnapshot& snapshot, const QList<LayerSpan>& spans)
{
    for (const LayerSpan& span : spans) {
        SCOPED_TRACE(span.layer);
        const Layer* layer = snapshot.layerById(4, span.layer);
        ASSERT_NE(layer, nullptr);
        EXPECT_NEAR(layer->in, span.in, 1e-9);
        EXPECT_NEAR(layer->out, span.out, 1e-9);
    }
}

TEST(ProjectFootageLength, ConformingToAFasterRateBringsTheLayersThatPlayedTheClipToItsNewEnd)
{
    Project project;
    project.reset(footageLengthFixture());
    const ProjectSnapshot before = project.snapshot();

    ItemFootage conformed = before.itemById(2)->footage;
    conformed.frameRateOverridden = true;
    conformed.frameRateOverride = {30, 1};
    ASSERT_TRUE(project.interpretFootage(2, conformed)) << project.lastError().toStdString();
    // 5 s of frames at 23.976 fps played at 30 fps: 5 * 0.7992 = 3.996 s.
    const double end = kLengthClipSeconds * (24000.0 / 1001.0) / 30.0; // 3.996 s
    ASSERT_NEAR(footageDuration(project.snapshot().itemById(2)->footage), end, 1e-9);

    expectLayerSpans(project.snapshot(), {
                                             {40, 0.0, end},
                                             {41, 0.0, 2.0},
                                             {42, 1.0, end},
                                             {43, 0.0, end},
                                             {44, 3.0, 3.0 + end},
                                             {45, 0.0, 2.0 * end},
                                             {46, 5.0 - end, 5.0},
                                             {47, 0.0, 5.0},
                                             {48, 0.0, 7.0},
                                             {49, 4.5, 5.0},
                                             {50, 0.0, 5.0},
                                         });
    EXPECT_EQ(project.historyLabels().size(), 2);
    EXPECT_EQ(project.undoText(), QStringLiteral("Interpret Footage"));

    // One step takes back the record and every layer with it.
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(project.snapshot().itemById(2)->footage, before.itemById(2)->footage);
    // Only the layers that moved are checked after undo.
    expectLayerSpans(project.snapshot(), {{40, 0.0, 5.0}, {42, 1.0, 4.5}, {43, 0.0, 5.0 - 0.5 / 30.0}, {46, 0.0, 5.0}});
}

TEST(ProjectFootageLength, ALongerClipCarriesTheLayersThatRanToItsEndAndLeavesTrimmedOnes)
{
    Project project;
    project.reset(footageLengthFixture());

    ItemFootage looped = project.snapshot().itemById(2)->footage;
    // Looping twice doubles the clip to 10 s, so the layers that ended at 5 s now end at 10 s and
    // the reversed layer's in point goes to -5.
    looped.loopCount = 2;
    ASSERT_TRUE(project.interpretFootage(2, looped)) << project.lastError().toStdString();

    expectLayerSpans(project.snapshot(), {
                                             {40, 0.0, 10.0},
                                             {41, 0.0, 2.0},
                                             {42, 1.0, 4.5},
                                             {44, 3.0, 13.0},
                                             {46, -5.0, 5.0},
                                             {48, 0.0, 7.0},
                                             {49, 4.5, 10.0},
                                         });
}

} // namespace
} // namespace qv::model
