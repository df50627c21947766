// The align panel: which buttons are enabled, where align and distribute put the layers' bounds, which layers they
// leave alone, and how the offsets are written into positions.
#include "ui/panels/align_panel.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/layer_content_bounds.h"
#include "support/ui_fixtures.h"

#include <QComboBox>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace align_panel_test {
namespace {

using qv::model::Id;
using qv::ui::AlignPanel;

// The array index is the edge argument used by button(), align() and distribute(): 0 to 2 are the
// horizontal edges, 3 to 5 the vertical ones, so align(1) centres on x and distribute(5) spreads
// bottoms.
const char* const edgeKeys[] = {"left", "hcenter", "right", "top", "vcenter", "bottom"};

// Each test gets a new composition made active and a panel bound to the session's context, so the
// panel sees that composition and the session's selection.
class AlignPanelTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        comp = addComposition();
        session.selection()->setActiveComp(comp);
        panel = std::make_unique<AlignPanel>();
        panel->setContext(context);
    }

    qv::model::Project& project() { return *session.project(); }

    // A solid whose top-left corner is at that composition point.
    Id addSolid(QPointF topLeft, QSize size = QSize(100, 50))
    {
        // The solid is positioned by its centre: topLeft (300, 40) with size 100x50 gives position
        // (350, 65).
        const Id layer =
            project().addSolidLayer(comp, QStringLiteral("Solid"), size, Qt::red, qv::model::LayerPlacement());
        setPosition(layer, topLeft + QPointF(size.width() / 2.0, size.height() / 2.0));
        return layer;
    }

    void setPosition(Id layer, QPointF position)
    {
        ASSERT_TRUE(project().setValueAtTime({comp, layer, QStringLiteral("transform.position")}, 0.0, position));
    }

    void lock(Id layer) { ASSERT_TRUE(project().setLayerSwitch(comp, layer, qv::model::LayerSwitchLocked, true)); }

    const qv::model::Layer& layer(Id id) const { return *session.project()->snapshot().layerById(comp, id); }

    // Bounds are evaluated at time 0 and mapped through the full layer-to-composition transform,
    // so a parent's scale or rotation shows in the result.
    QRectF bounds(Id id) const
    {
        const qv::model::EvalContext evaluated(session.project()->snapshot(), comp, 0.0);
        const qv::model::Layer& l = layer(id);
        return evaluated.layerToCompTransform(l).mapRect(qv::render::layerContentBounds(evaluated, l));
    }

    void select(const QList<Id>& layers) { session.selection()->setLayers(layers); }
    // Index 0 aligns within the selection and index 1 to the composition, as the tests below rely
    // on.
    void alignTo(int index) { combo()->setCurrentIndex(index); }

    QComboBox* combo() const { return panel->widget()->findChild<QComboBox*>(QStringLiteral("alignTo")); }
    // Buttons are found by object names such as "align.left" or "distribute.bottom".
    QToolButton* button(const char* row, int edge) const
    {
        return panel->widget()->findChild<QToolButton*>(QLatin1String(row) + QLatin1Char('.') +
                                                        QLatin1String(edgeKeys[edge]));
    }

    Id comp = 0;
    std::unique_ptr<AlignPanel> panel;
};

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

TEST_F(AlignPanelTest, ButtonsFollowTheModeAndTheSelectedLayersLockedAndAudioIncluded)
{
    const Id a = addSolid({0, 0});
    const Id locked = addSolid({200, 0});
    lock(locked);
    const Id sound = addSoundLayer(comp);

    struct Case
    {
        QList<Id> layers;
        int mode;
        bool align;
        bool distribute;
    };
    // Locked and audio layers count toward enabling: in the selection (mode 0), align needs two
    // layers and distribute three; in the composition (mode 1), one and two. Id 999999 is not in
    // the composition, so {a, 999999} counts as one layer.
    const Case cases[] = {
        {{}, 0, false, false},          {{a}, 0, false, false},       {{a}, 1, true, false},
        {{a, locked}, 0, true, false},  {{a, locked}, 1, true, true}, {{a, locked, sound}, 0, true, true},
        {{a, 999999}, 0, false, false},
    };
    for (const Case& c : cases) {
        alignTo(c.mode);
        select(c.layers);
        for (int edge = 0; edge < 6; ++edge) {
            EXPECT_EQ(button("align", edge)->isEnabled(), c.align) << c.layers.size() << " mode " << c.mode;
            EXPECT_EQ(button("distribute", edge)->isEnabled(), c.distribute) << c.layers.size() << " mode " << c.mode;
        }
    }
}

// The mode is written to QSettings as soon as it changes, and a new panel reads it back. Stored
// values outside the combo's range clamp: 7 becomes the last index, 1, and -3 becomes 0.
TEST_F(AlignPanelTest, TheModeIsStoredAndReadBackClamped)
{
    alignTo(1);
    EXPECT_EQ(QSettings().value(QStringLiteral("alignPanel/alignTo")).toInt(), 1);
    EXPECT_EQ(AlignPanel().widget()->findChild<QComboBox*>(QStringLiteral("alignTo"))->currentIndex(), 1);
    QSettings().setValue(QStringLiteral("alignPanel/alignTo"), 7);
    EXPECT_EQ(AlignPanel().widget()->findChild<QComboBox*>(QStringLiteral("alignTo"))->currentIndex(), 1);
    QSettings().setValue(QStringLiteral("alignPanel/alignTo"), -3);
    EXPECT_EQ(AlignPanel().widget()->findChild<QComboBox*>(QStringLiteral("alignTo"))->currentIndex(), 0);
}

// Both lefts, 300 and -20, go to the composition's left edge at 0, while tops are untouched. Both
// moves form one history entry, so one undo restores both layers.
TEST_F(AlignPanelTest, AlignLeftToTheCompositionIsOneUndoStep)
{
    const Id a = addSolid({300, 40});
    const Id b = addSolid({-20, 500}, QSize(60, 60));
    select({a, b});
    alignTo(1);
    const int entries = project().historyLabels().size();

    QTest::mouseClick(button("align", 0), Qt::LeftButton);

    EXPECT_NEAR(bounds(a).left(), 0.0, 1e-6);
    EXPECT_NEAR(bounds(b).left(), 0.0, 1e-6);
    EXPECT_NEAR(bounds(a).top(), 40.0, 1e-6);
    ASSERT_EQ(project().historyLabels().size(), entries + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Align Layers"));
    ASSERT_TRUE(project().undo());
    EXPECT_NEAR(bounds(a).left(), 300.0, 1e-6);
    EXPECT_NEAR(bounds(b).left(), -20.0, 1e-6);
}

TEST_F(AlignPanelTest, AlignCentresInTheSelectionMeetAtTheCommonCentre)
{
    const Id a = addSolid({0, 0}, QSize(100, 40));
    const Id b = addSolid({300, 200}, QSize(60, 60));
    select({a, b});
    // align() returns how many layers it moved. The union spans x 0..360, so both centres go to
    // 180; the vertical union 0..260 gives the y centre 130.
    EXPECT_EQ(panel->align(1), 2);
    EXPECT_NEAR(bounds(a).center().x(), 180.0, 1e-6);
    EXPECT_NEAR(bounds(b).center().x(), 180.0, 1e-6);
    EXPECT_NEAR(bounds(b).top(), 200.0, 1e-6);
    EXPECT_EQ(panel->align(4), 2);
    EXPECT_NEAR(bounds(a).center().y(), 130.0, 1e-6);
    EXPECT_NEAR(bounds(b).center().y(), 130.0, 1e-6);
}

TEST_F(AlignPanelTest, DistributeOrdersByEdgeAndKeepsTheOuterLayersInTheSelection)
{
    const Id right = addSolid({400, 0});
    const Id middle = addSolid({50, 100}, QSize(30, 30));
    const Id left = addSolid({0, 200});
    // Selection order is shuffled to show that distribute sorts by the chosen edge. Lefts 0, 50
    // and 400 keep the outer two, and middle's left goes to (0 + 400) / 2 = 200, so only one layer
    // moves.
    select({middle, right, left});

    EXPECT_EQ(panel->distribute(0), 1);
    EXPECT_NEAR(bounds(left).left(), 0.0, 1e-6);
    EXPECT_NEAR(bounds(middle).left(), 200.0, 1e-6);
    EXPECT_NEAR(bounds(right).left(), 400.0, 1e-6);
    EXPECT_EQ(project().undoText(), QStringLiteral("Distribute Layers"));
}

TEST_F(AlignPanelTest, DistributeInTheCompositionTouchesBothSides)
{
    const Id a = addSolid({700, 100}, QSize(100, 50));
    const Id b = addSolid({300, 300}, QSize(200, 80));
    select({a, b});
    alignTo(1);
    // In the composition with two layers, the one first in the chosen edge order is put against
    // the left side and the last against the right. Sorted by right edge, b (500) precedes a
    // (800), so b's left goes to 0 and a's right to 1920.
    QTest::mouseClick(button("distribute", 2), Qt::LeftButton);
    EXPECT_NEAR(bounds(b).left(), 0.0, 1e-6);
    EXPECT_NEAR(bounds(a).right(), 1920.0, 1e-6);

    // By bottom edge a (150) precedes b (380), so a's top goes to 0 and b's bottom to 1080.
    panel->distribute(5);
    EXPECT_NEAR(bounds(a).top(), 0.0, 1e-6);
    EXPECT_NEAR(bounds(b).bottom(), 1080.0, 1e-6);
}

TEST_F(AlignPanelTest, LockedAndAudioLayersNeverMove)
{
    const Id a = addSolid({100, 100});
    const Id locked = addSolid({500, 300});
    lock(locked);
    const Id sound = addSoundLayer(comp);
    // The audio layer's position is captured so the test can show that aligning never writes to
    // it.
    const QVariant soundPosition = qv::model::propertyValueAtTime(layer(sound).transform, u"position", 0.0);
    select({a, locked, sound});
    const int entries = project().historyLabels().size();

    // One movable layer is too few to align in the selection.
    EXPECT_TRUE(button("align", 0)->isEnabled());
    // The button is enabled because three layers are selected, but only one can move, so align(0)
    // does nothing and adds no history entry.
    EXPECT_EQ(panel->align(0), 0);
    EXPECT_EQ(project().historyLabels().size(), entries);

    alignTo(1);
    EXPECT_EQ(panel->align(3), 1);
    EXPECT_NEAR(bounds(a).top(), 0.0, 1e-6);
    EXPECT_NEAR(bounds(locked).top(), 300.0, 1e-6);
    EXPECT_EQ(qv::model::propertyValueAtTime(layer(sound).transform, u"position", 0.0), soundPosition);
}

TEST_F(AlignPanelTest, AChildOfAHalfScaledParentMovesTwiceAsFarInItsOwnPosition)
{
    const Id parent = addSolid({0, 0}, QSize(10, 10));
    ASSERT_TRUE(project().setValueAtTime({comp, parent, QStringLiteral("transform.scale")}, 0.0, QPointF(50, 50)));
    const Id child = addSolid({400, 400}, QSize(100, 100));
    ASSERT_TRUE(project().setLayerParent(comp, child, parent, true, 0.0));
    const QPointF before = qv::model::propertyValueAtTime(layer(child).transform, u"position", 0.0).toPointF();
    const double left = bounds(child).left();
    select({child});
    alignTo(1);

    // The parent is scaled to 50 %, so moving the child's bounds by -left in the composition takes
    // -2 * left in the child's own position.
    EXPECT_EQ(panel->align(0), 1);
    EXPECT_NEAR(bounds(child).left(), 0.0, 1e-6);
    const QPointF after = qv::model::propertyValueAtTime(layer(child).transform, u"position", 0.0).toPointF();
    expectNear(after - before, QPointF(-2.0 * left, 0.0));
}

TEST_F(AlignPanelTest, AChildOfAFlatParentStaysAndIsNamedWhileTheOthersMove)
{
    struct Case
    {
        const char* name;
        QPointF parentScale;
        double parentRotation;
    };
    // Flat along x and turned, the child still covers a rectangle on screen; flat both ways, a point.
    const Case cases[] = {{"flat and turned", QPointF(0, 100), 45.0}, {"scaled to 0 %", QPointF(0, 0), 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Id parent = addSolid({600, 300}, QSize(10, 10));
        ASSERT_TRUE(project().setValueAtTime({comp, parent, QStringLiteral("transform.scale")}, 0.0, c.parentScale));
        ASSERT_TRUE(
            project().setValueAtTime({comp, parent, QStringLiteral("transform.rotation")}, 0.0, c.parentRotation));
        const Id child = addSolid({400, 400}, QSize(100, 100));
        ASSERT_TRUE(project().setLayerParent(comp, child, parent, false, 0.0));
        ASSERT_TRUE(project().setLayerName(comp, child, QStringLiteral("Child")));
        const Id free = addSolid({300, 40});
        const QVariant childPosition = qv::model::propertyValueAtTime(layer(child).transform, u"position", 0.0);
        select({child, free});
        alignTo(1);
        // Statuses are cleared before each call, so the comparison sees only the message from this
        // align.
        recorded.statuses.clear();

        EXPECT_EQ(panel->align(0), 1);
        EXPECT_NEAR(bounds(free).left(), 0.0, 1e-6);
        EXPECT_EQ(qv::model::propertyValueAtTime(layer(child).transform, u"position", 0.0), childPosition);
        // Both cases expect the same message naming the child, though in the first case the parent
        // is scaled to 0 % only along x.
        EXPECT_EQ(recorded.statuses,
                  QStringList{QStringLiteral(
                      "'Child' was not moved: a parent layer is scaled to 0 %, so no position places it.")});
    }
}

TEST_F(AlignPanelTest, SeparatedPositionGetsOnlyTheChangedDimension)
{
    const Id a = addSolid({300, 200});
    ASSERT_TRUE(project().setPositionSeparated(comp, a, true));
    // An animated y would take a keyframe at the current time if it were written.
    ASSERT_TRUE(project().setAnimated({comp, a, QStringLiteral("transform.yPosition")}, true, 0.0));
    session.selection()->setCurrentTime(comp, 1.0);
    select({a});
    alignTo(1);

    EXPECT_EQ(panel->align(0), 1);
    const qv::model::Layer& moved = layer(a);
    // A solid 100 wide whose left goes to 0 has its centre, and so its x position, at 50.
    EXPECT_NEAR(qv::model::propertyValueAtTime(moved.transform, u"xPosition", 1.0).toDouble(), 50.0, 1e-6);
    EXPECT_EQ(moved.property(QStringLiteral("transform.yPosition"))->keyframes.size(), 1);
}

TEST_F(AlignPanelTest, AlignedLayersRecordNoEntry)
{
    const Id a = addSolid({0, 10});
    const Id b = addSolid({0, 300}, QSize(40, 40));
    select({a, b});
    const int entries = project().historyLabels().size();
    // Both lefts are already 0, so nothing moves, align returns 0 and no history entry is made.
    EXPECT_EQ(panel->align(0), 0);
    EXPECT_EQ(project().historyLabels().size(), entries);
}

TEST_F(AlignPanelTest, WithoutSessionNothingIsEnabledOrMoved)
{
    // This panel never gets a context, so buttons stay disabled and both actions return 0.
    AlignPanel loose;
    loose.updateButtons();
    EXPECT_FALSE(loose.widget()->findChild<QToolButton*>(QStringLiteral("align.left"))->isEnabled());
    EXPECT_EQ(loose.align(0), 0);
    EXPECT_EQ(loose.distribute(0), 0);
}

} // namespace
} // namespace align_panel_test
