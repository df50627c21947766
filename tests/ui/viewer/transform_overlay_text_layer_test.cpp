// The selection tool on a text layer over a full-frame solid: a text layer's anchor sits on its left edge, and its
// box is mostly transparent, which is where grabbing it used to go wrong.
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer_schema.h"
#include "model/text_document.h"
#include "transform_overlay_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace transform_overlay_text_layer_test {
namespace {

using qv::model::Id;
using qv::test::drag;
using qv::test::press;
using qv::test::release;
using qv::test::sendMouse;
using qv::ui::TransformOverlay;

const QString kTextPosition = QStringLiteral("transform.position");
const QString kTextAnchor = QStringLiteral("transform.anchorPoint");
const QString kTextScale = QStringLiteral("transform.scale");

class TextLayerGrabTest : public qv::test::TransformOverlayTest
{
protected:
    void SetUp() override
    {
        qv::test::TransformOverlayTest::SetUp();
        solid = addSolid(QSize(1920, 1080), Qt::darkGray);
        qv::model::CharacterStyle style;
        style.fontSize = 144;
        const qv::model::TextDocument doc = qv::model::schema::makeTextDocument(QStringLiteral("HH      HH"), style);
        text = project().addTextLayer(comp, doc, qv::model::LayerPlacement());
        ASSERT_NE(text, 0);
        ASSERT_TRUE(set(text, kTextAnchor, QPointF(0, 0)));
        ASSERT_TRUE(set(text, kTextPosition, QPointF(700, 600)));
        const qv::model::Composition* composition = project().snapshot().compositionById(comp);
        ASSERT_LT(composition->layerIndex(text), composition->layerIndex(solid));
    }

    Id pixelLayerAt(QPointF widget) const { return scene.pickLayer(context(), scene.widgetToComp(widget)); }

    // Between the two words on the middle line of the text's box: the solid shows through.
    QPointF gapPoint()
    {
        selection().setLayers({text});
        const TransformOverlay::LayerBox b = box(text);
        selection().setLayers({});
        return (b.handles[3] + b.handles[7]) / 2.0;
    }

    // The first pixel of the first letter on that line.
    QPointF letterPoint()
    {
        selection().setLayers({text});
        const TransformOverlay::LayerBox b = box(text);
        selection().setLayers({});
        for (double x = b.handles[7].x(); x < b.handles[3].x(); x += 1.0) {
            const QPointF p(x, b.handles[7].y());
            if (pixelLayerAt(p) == text)
                return p + QPointF(2, 0);
        }
        ADD_FAILURE() << "no letter pixel on the middle line";
        return {};
    }

    Id solid = 0;
    Id text = 0;
};

TEST_F(TextLayerGrabTest, APressInsideASelectedBoxPicksThatLayerBeforeTheLayersUnderIt)
{
    const QPointF gap = gapPoint();
    const QPointF letter = letterPoint();
    ASSERT_EQ(pixelLayerAt(gap), solid);
    ASSERT_EQ(pixelLayerAt(letter), text);
    // Whole pixels of travel, not the solid's edges.
    tools.setSnapping(false);

    struct Case
    {
        const char* what;
        QList<Id> selectedBefore;
        QPointF at;
        Id picked;
    };
    const Case cases[] = {
        {"selected text, between the words", {text}, gap, text},
        {"nothing selected, between the words: pixels decide", {}, gap, solid},
        {"selected solid, on a letter above it: the letter wins", {solid}, letter, text},
        {"selected solid, between the words", {solid}, gap, solid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selection().setLayers(c.selectedBefore);
        const Id other = c.picked == text ? solid : text;
        const QPointF pickedStart = point(c.picked, kTextPosition);
        const QPointF otherStart = point(other, kTextPosition);
        drag(canvas.get(), {c.at, c.at + QPointF(10, 0), c.at + QPointF(50, 20)});
        EXPECT_EQ(selection().layers(), QList<Id>{c.picked});
        EXPECT_EQ(point(c.picked, kTextPosition), pickedStart + QPointF(100, 40));
        EXPECT_EQ(point(other, kTextPosition), otherStart);
        ASSERT_TRUE(project().undo());
    }

    // A double-click between the words of the selected text edits it; the solid's layer view stays shut.
    selection().setLayers({text});
    QSignalSpy edits(&scene, &qv::ui::ViewerScene::editTextRequested);
    QSignalSpy layerViews(&scene, &qv::ui::ViewerScene::layerViewRequested);
    press(canvas.get(), gap);
    release(canvas.get(), gap);
    sendMouse(canvas.get(), QEvent::MouseButtonDblClick, gap, Qt::LeftButton, Qt::LeftButton);
    release(canvas.get(), gap);
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).value<Id>(), text);
    EXPECT_EQ(layerViews.count(), 0);
    EXPECT_EQ(selection().layers(), QList<Id>{text});
}

TEST_F(TextLayerGrabTest, AHandleOnTheAnchorScalesFromTheOppositeEdge)
{
    selection().setLayers({text});
    const TransformOverlay::LayerBox start = box(text);
    // The left handle lies on the anchor's x, the right one a box away from it.
    ASSERT_NEAR(start.handles[7].x(), start.anchor.x(), 6.0);
    const double width = start.handles[3].x() - start.handles[7].x();
    ASSERT_GT(width, 100.0);

    // The right handle is far from the anchor and scales about it.
    const double right = start.handles[3].x() - start.anchor.x();
    struct Case
    {
        const char* what;
        int handle;
        double travel;
        Qt::KeyboardModifiers modifiers;
        // Percent; Shift gives y the x factor.
        double scale;
        // Widget x that stays where it was.
        double still;
    };
    const Case cases[] = {
        {"left handle out", 7, -290, Qt::NoModifier, 100 * (width + 290) / width, start.handles[3].x()},
        {"left handle in", 7, width / 2, Qt::NoModifier, 50, start.handles[3].x()},
        {"left handle out with Shift", 7, -290, Qt::ShiftModifier, 100 * (width + 290) / width, start.handles[3].x()},
        {"right handle out", 3, 80, Qt::NoModifier, 100 * (right + 80) / right, start.anchor.x()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF from = start.handles[c.handle];
        const QPointF to = from + QPointF(c.travel, 0);
        drag(canvas.get(), {from, (from + to) / 2.0, to}, c.modifiers);
        const QPointF scale = point(text, kTextScale);
        EXPECT_NEAR(scale.x(), c.scale, 1e-6);
        EXPECT_NEAR(scale.y(), (c.modifiers & Qt::ShiftModifier) ? c.scale : 100.0, 1e-6);
        // The dragged handle is under the pointer; the fixed side has not moved.
        const TransformOverlay::LayerBox now = box(text);
        EXPECT_NEAR(now.handles[c.handle].x(), to.x(), 1e-6);
        const double still = c.handle == 7 ? now.handles[3].x() : now.anchor.x();
        EXPECT_NEAR(still, c.still, 1e-6);
        EXPECT_EQ(project().undoText(), QStringLiteral("Scale Layer"));
        ASSERT_TRUE(project().undo());
        EXPECT_EQ(point(text, kTextScale), QPointF(100, 100));
        EXPECT_EQ(point(text, kTextPosition), QPointF(700, 600));
    }
}

} // namespace
} // namespace transform_overlay_text_layer_test
