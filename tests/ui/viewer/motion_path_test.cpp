/*
 * Tests the transform overlay's motion path for an animated position: which keys and per-frame
 * dots are shown around the current time, hit testing of keys and tangent handles, Ctrl-click
 * toggling of spatial auto-bezier, tangent and key drags with their undo entries, and that painted
 * paths kept between paints follow every change. The fixture keyframes one solid and selects it,
 * and its helpers map stored key values to widget points through the scene's composition-to-widget
 * transform. A last test checks growRim against a brute-force neighbourhood scan.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "transform_overlay_fixture.h"
#include "ui/viewer/transform_overlay.h"
#include "ui/viewer/transform_overlay_cache_p.h"

#include <QImage>

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace motion_path_test {
namespace {

using qv::model::Id;
using qv::model::Keyframe;
using qv::test::drag;
using qv::test::moveTo;
using qv::test::press;
using qv::test::release;
using qv::ui::TransformOverlay;

const QString kPosition = QStringLiteral("transform.position");

double length(const QPointF& p)
{
    return std::hypot(p.x(), p.y());
}

// Compares by Euclidean distance, so the tolerance is a radius around b rather than a per-axis
// bound.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-6)
{
    return length(a - b) <= tolerance;
}

// A small solid whose position has nine linear keys, one a second, zig-zagging across the composition.
class MotionPathTest : public qv::test::TransformOverlayTest
{
protected:
    void SetUp() override
    {
        qv::test::TransformOverlayTest::SetUp();
        solid = addSolid(QSize(40, 40));
        QList<Keyframe> keys;
        for (int i = 0; i < 9; ++i) {
            Keyframe key;
            key.t = i;
            // Key i sits at x = 160 + 200 * i, with y 700 on even and 300 on odd indices: key 0 is
            // (160, 700) and key 8 is (1760, 700).
            key.v = QPointF(160 + 200 * i, i % 2 ? 300 : 700);
            keys.append(key);
        }
        // A fatal failure here ends SetUp, so the test body does not run on a half-built fixture.
        ASSERT_TRUE(project().setKeyframes(ref(), keys));
        selection().setLayers({solid});
    }

    qv::model::PropertyRef ref() const { return {comp, solid, kPosition}; }
    qv::model::KeyRef keyRef(double time) const { return {comp, solid, kPosition, time}; }

    // Reads the layer's current keyframe list on every call, so it reflects edits made since;
    // callers copy a value they need to compare after an edit.
    const Keyframe& key(int index) const { return layer(solid)->property(kPosition)->keyframes.at(index); }

    TransformOverlay::MotionPath path() const
    {
        // The fixture selects exactly one animated layer; value(0) yields a default path when the
        // list is empty, so the test goes on after the failed expectation.
        const QList<TransformOverlay::MotionPath> paths = overlay->motionPaths(context(), true);
        EXPECT_EQ(paths.size(), 1);
        return paths.value(0);
    }

    QPointF keyOnCanvas(int index) const { return scene.compToWidget().map(key(index).v.toPointF()); }

    void setTangents(int index, const QPointF& in, const QPointF& out)
    {
        // The key is addressed by its time, taken from the stored key at that index.
        ASSERT_TRUE(project().setKeySpatialTangents(keyRef(key(index).t), in, out, false));
    }

    Id solid = 0;
};

TEST_F(MotionPathTest, ShownKeysAroundTheCurrentTimeAndTheirDots)
{
    TransformOverlay::MotionPath all = path();
    EXPECT_EQ(all.keys.size(), 9);
    // 30 frames a second from 0 to 8 s.
    EXPECT_EQ(all.dots.size(), 241);
    // With the fixture's view, key 0 at composition (160, 700) shows at widget (80, 350).
    EXPECT_EQ(all.keys.first().position, QPointF(80, 350));
    EXPECT_FALSE(all.path.isEmpty());

    // Two keys either side of the current key: at 4 s the current key is index 4, so indices 2 to
    // 6 are shown.
    scene.motionPathKeyframes = 2;
    selection().setCurrentTime(comp, 4.0);
    const TransformOverlay::MotionPath some = path();
    ASSERT_EQ(some.keys.size(), 5);
    EXPECT_EQ(some.keys.first().keyIndex, 2);
    EXPECT_EQ(some.keys.last().keyIndex, 6);
    // The shown span runs from 2 s to 6 s: 4 s at 30 frames plus the closing frame gives 121 dots,
    // the first and last lying on keys 2 and 6.
    EXPECT_EQ(some.dots.size(), 121);
    EXPECT_TRUE(near(some.dots.first(), keyOnCanvas(2)));
    EXPECT_TRUE(near(some.dots.last(), keyOnCanvas(6)));

    // A point 3 pixels off the key still hits it, while keys 1 and 7, outside the shown span, are
    // not hit even dead on.
    const TransformOverlay::TransformHit shown = overlay->hitTest(context(), keyOnCanvas(2) + QPointF(3, 3));
    EXPECT_EQ(shown.kind, TransformOverlay::HitMotionKey);
    EXPECT_EQ(shown.keyIndex, 2);
    EXPECT_EQ(overlay->hitTest(context(), keyOnCanvas(1)).kind, TransformOverlay::HitNone);
    EXPECT_EQ(overlay->hitTest(context(), keyOnCanvas(7)).kind, TransformOverlay::HitNone);

    // However long the path, at most 1200 dots.
    scene.motionPathKeyframes = 0;
    // Two keys an hour apart would need 108000 dots at 30 frames a second, so the dots are
    // thinned; the lower bound checks the thinning keeps at least 600.
    ASSERT_TRUE(project().setKeyframes(ref(), {key(0), [&] {
                                                   Keyframe far = key(8);
                                                   far.t = 3600.0;
                                                   return far;
                                               }()}));
    EXPECT_LE(path().dots.size(), 1200);
    EXPECT_GE(path().dots.size(), 600);
}

TEST_F(MotionPathTest, SeparatedOrLockedOrUnanimatedPositionsShowNoPath)
{
    // With false as the second argument a locked layer still yields its path, but hit testing
    // ignores its keys, so it cannot be edited.
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, true));
    EXPECT_EQ(overlay->motionPaths(context(), false).size(), 1);
    EXPECT_EQ(overlay->hitTest(context(), keyOnCanvas(3)).kind, TransformOverlay::HitNone);
    ASSERT_TRUE(project().setLayerSwitch(comp, solid, qv::model::LayerSwitchLocked, false));

    ASSERT_TRUE(project().setPositionSeparated(comp, solid, true));
    EXPECT_TRUE(overlay->motionPaths(context(), true).isEmpty());

    // A new solid with no position keys is selected instead, and an unanimated position gives no
    // path.
    const Id still = addSolid(QSize(10, 10));
    selection().setLayers({still});
    EXPECT_TRUE(overlay->motionPaths(context(), true).isEmpty());
}

TEST_F(MotionPathTest, CtrlClickTogglesSpatialAutoBezier)
{
    const QStringList before = project().historyLabels();
    // A drag of a single point is a plain click; one Ctrl-click adds exactly one history entry.
    drag(canvas.get(), {keyOnCanvas(3)}, Qt::ControlModifier);
    EXPECT_TRUE(key(3).spatialAuto);
    EXPECT_EQ(project().historyLabels().size(), before.size() + 1);
    // No drag follows a Ctrl-click.
    const QPointF value = key(3).v.toPointF();
    // Moving the pointer after the Ctrl-press still does not move the key, and the press toggles
    // the flag off again.
    drag(canvas.get(), {keyOnCanvas(3), keyOnCanvas(3) + QPointF(50, 0)}, Qt::ControlModifier);
    EXPECT_EQ(key(3).v.toPointF(), value);
    EXPECT_FALSE(key(3).spatialAuto) << "the second Ctrl-click switched it back";
    EXPECT_EQ(key(3).ti, QPointF());
    EXPECT_EQ(key(3).to, QPointF());

    // A key with tangents goes back to linear: flag off, both tangents zero.
    setTangents(5, QPointF(-40, 10), QPointF(30, 0));
    drag(canvas.get(), {keyOnCanvas(5)}, Qt::ControlModifier);
    EXPECT_FALSE(key(5).spatialAuto);
    EXPECT_EQ(key(5).ti, QPointF());
    EXPECT_EQ(key(5).to, QPointF());
}

TEST_F(MotionPathTest, TangentDragKeepsTheOppositeCollinearUnlessAlt)
{
    // In (-50, 0) and out (30, 0) are opposite, so the key starts smooth with an in tangent of
    // length 50.
    setTangents(4, QPointF(-50, 0), QPointF(30, 0));
    const TransformOverlay::MotionPath p = path();
    const TransformOverlay::MotionKey shown = p.keys.at(4);
    ASSERT_TRUE(shown.hasIn && shown.hasOut);
    const TransformOverlay::TransformHit hit = overlay->hitTest(context(), shown.outHandle);
    EXPECT_EQ(hit.kind, TransformOverlay::HitTangent);
    EXPECT_TRUE(hit.tangentIsOut);

    // The out handle goes 20 widget pixels down: out = (30, 40) in composition pixels.
    drag(canvas.get(), {shown.outHandle, shown.outHandle + QPointF(0, 10), shown.outHandle + QPointF(0, 20)});
    // The view halves composition pixels, so 20 widget pixels down adds 40 to the out tangent's y.
    EXPECT_TRUE(near(key(4).to, QPointF(30, 40)));
    // The in tangent keeps its length 50 but turns opposite to the new out (30, 40), whose unit is
    // (0.6, 0.8): 50 * -(0.6, 0.8) = (-30, -40).
    EXPECT_TRUE(near(key(4).ti, QPointF(-30, -40))) << key(4).ti.x() << " " << key(4).ti.y();
    EXPECT_NEAR(length(key(4).ti), 50.0, 1e-9);
    EXPECT_FALSE(key(4).spatialAuto);
    EXPECT_EQ(project().undoText(), QStringLiteral("Edit Motion Path"));

    // With Alt the in tangent stays where it was.
    const QPointF in = key(4).ti;
    // Handle positions are read from a fresh path because the key's tangents changed.
    const QPointF inHandle = path().keys.at(4).inHandle;
    EXPECT_EQ(overlay->hitTest(context(), inHandle).tangentIsOut, false);
    // With Alt, 25 widget pixels right adds 50 composition pixels: out becomes (30, 40) + (50, 0)
    // = (80, 40).
    drag(canvas.get(), {path().keys.at(4).outHandle, path().keys.at(4).outHandle + QPointF(25, 0)}, Qt::AltModifier);
    EXPECT_TRUE(near(key(4).ti, in));
    EXPECT_TRUE(near(key(4).to, QPointF(80, 40)));

    // A handle lying on its key is still grabbed as the handle.
    setTangents(6, QPointF(), QPointF(2, 0));
    const TransformOverlay::TransformHit onKey = overlay->hitTest(context(), keyOnCanvas(6));
    EXPECT_EQ(onKey.kind, TransformOverlay::HitTangent);
    EXPECT_EQ(onKey.keyIndex, 6);
}

TEST_F(MotionPathTest, KeyDragMovesTheKeyInItsParentsSpaceAndSelectsIt)
{
    const Id parent = addNullLayer(comp);
    // A parent at 50% scale makes the key's stored value differ from its canvas offset, so the
    // drag must convert through the parent.
    ASSERT_TRUE(set(parent, QStringLiteral("transform.scale"), QPointF(50, 50)));
    ASSERT_TRUE(project().setLayerParent(comp, solid, parent, false, 0.0));
    const TransformOverlay::MotionKey shown = path().keys.at(2);
    const double keyTime = key(2).t;
    const QStringList before = project().historyLabels();

    const QPointF end = shown.position + QPointF(60, -40);
    press(canvas.get(), shown.position);
    // The press alone selects the key before any move.
    EXPECT_TRUE(selection().isKeyframeSelected(keyRef(keyTime)));
    moveTo(canvas.get(), shown.position + QPointF(1, 1));
    moveTo(canvas.get(), end);
    release(canvas.get(), end);
    // The shown key lands exactly under the release point, so the widget displacement was mapped
    // back through the parent's scale into the stored value.
    EXPECT_TRUE(near(path().keys.at(2).position, end));
    // Dragging a key on the path changes only its value, never its time.
    EXPECT_EQ(key(2).t, keyTime);
    EXPECT_EQ(project().historyLabels().size(), before.size() + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Move Keyframe"));

    // Shift adds the next key to the keyframe selection.
    drag(canvas.get(), {path().keys.at(3).position}, Qt::ShiftModifier);
    EXPECT_EQ(selection().keyframes().size(), 2);
}

// The painted paths are kept between paints: after each change the canvas shows exactly what an overlay that never
// painted before shows, and a paint with nothing changed repeats the last one pixel for pixel.
TEST_F(MotionPathTest, PaintedPathsFollowEveryChangeTheyAreDrawnFrom)
{
    const Id parent = addNullLayer(comp);
    ASSERT_TRUE(project().setLayerParent(comp, solid, parent, false, 0.0));
    // The parent moves from (0, 0) to (400, 160) over 8 s, so a change of time alone moves the
    // child's painted path.
    ASSERT_TRUE(project().setKeyframes({comp, parent, kPosition}, [] {
        Keyframe from;
        from.v = QPointF(0, 0);
        Keyframe to;
        to.t = 8.0;
        to.v = QPointF(400, 160);
        return QList<Keyframe>{from, to};
    }()));
    // Starting between keys lets the later step that reaches a key at 4 s change the picture.
    selection().setCurrentTime(comp, 0.5);

    const auto shot = [&] { return canvas->grab().toImage(); };
    // Swaps the kept overlay for a new one built on the same scene, grabs, then restores the kept
    // one, so the reference picture shares no kept state; removing first keeps a single transform
    // overlay painting.
    const auto freshShot = [&] {
        canvas->removeOverlay(overlay.get());
        TransformOverlay fresh(&scene);
        canvas->addOverlay(&fresh);
        const QImage image = shot();
        canvas->removeOverlay(&fresh);
        canvas->addOverlay(overlay.get());
        return image;
    };

    // Applied in order, each change building on the state the previous one left; the text names
    // the failing change in messages. An ASSERT inside a lambda returns only from that lambda.
    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"a key moved", [&] { ASSERT_TRUE(project().setValueAtTime(ref(), key(3).t, QPointF(760, 500))); }},
        {"the view zoomed", [&] { canvas->setZoomRatio(0.25); }},
        {"a key selected", [&] { selection().selectKeyframe(keyRef(key(2).t), false); }},
        {"the box's handles hidden with another tool", [&] { uiState.setToolId(qv::ui::ToolIds::hand); }},
        {"the animated parent moved with the time", [&] { selection().setCurrentTime(comp, 1.5); }},
        {"the time reached a key", [&] { selection().setCurrentTime(comp, 4.0); }},
        {"fewer keys shown", [&] { scene.motionPathKeyframes = 1; }},
        {"the shown keys moved with the time", [&] { selection().setCurrentTime(comp, 6.0); }},
        {"the label changed", [&] { ASSERT_TRUE(project().setLayerLabel(comp, solid, 3)); }},
        {"the layer deselected", [&] { selection().setLayers({parent}); }},
        {"the layer selected again", [&] { selection().setLayers({solid}); }},
        {"two layers selected",
         [&] {
             selection().setLayers({solid, parent});
         }},
        {"a key of one of them moved", [&] { ASSERT_TRUE(project().setValueAtTime(ref(), 5.0, QPointF(1160, 900))); }},
    };
    QImage before = shot();
    EXPECT_TRUE(before == freshShot());
    for (const auto& step : changes) {
        step.apply();
        const QImage after = shot();
        // Each listed change must be visible, otherwise the staleness check below would prove
        // nothing.
        EXPECT_FALSE(after == before) << step.change << ": nothing changed on the canvas";
        EXPECT_TRUE(after == freshShot()) << step.change << ": the kept picture is stale";
        EXPECT_TRUE(shot() == after) << step.change << ": a repeated paint differs";
        before = after;
    }
}

TEST(GrowRimTest, MarksEveryPixelWithinTheRadiusOfASetMaskPixel)
{
    // A fixed seed gives the same dots on every run.
    std::mt19937 random(7);
    const QRgb rim = qPremultiply(qRgba(20, 30, 40, 150));
    for (const int radius : {1, 2}) {
        // Sparse dots, a few on the borders, in an image wide enough for several row chunks.
        QImage mask(37, 70, QImage::Format_ARGB32_Premultiplied);
        mask.fill(0);
        for (int i = 0; i < 40; ++i)
            mask.setPixel(int(random() % 37), int(random() % 70), 0xff000000);
        // Set pixels in opposite corners check that growing clips at the image borders.
        mask.setPixel(0, 0, 0xff000000);
        mask.setPixel(36, 69, 0xff000000);
        QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
        // A marker fill shows which rows growRim left untouched.
        image.fill(qRgba(1, 2, 3, 4));
        // Rows outside [5, 65) stay as they were.
        qv::ui::growRim(mask, radius, rim, 5, 65, &image);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                bool covered = false;
                // Brute force: a pixel is covered when any set mask pixel lies within radius on
                // both axes, a square of side 2 * radius + 1 clipped to the image.
                for (int v = std::max(0, y - radius); v <= std::min(69, y + radius); ++v) {
                    for (int u = std::max(0, x - radius); u <= std::min(36, x + radius); ++u)
                        covered = covered || mask.pixel(u, v) != 0;
                }
                // Inside the row range every pixel is rewritten, uncovered ones to transparent 0,
                // covered ones to the rim colour.
                const QRgb expected = y < 5 || y >= 65 ? qRgba(1, 2, 3, 4) : covered ? rim : 0;
                // The raw scanline is compared so the exact premultiplied value is checked; the
                // first mismatch stops the test.
                ASSERT_EQ(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x], expected)
                    << "radius " << radius << " at " << x << ", " << y;
            }
        }
    }
}

} // namespace
} // namespace motion_path_test
