/*
 * Tests the graph editor's curves, range fitting, painting, legend, key and handle drawing,
 * grid-step rounding and its behaviour when hidden or when no composition is open. The fixture's
 * show helper writes the graph type and the reference-graph flag into the controller's view state,
 * selects the properties and rebuilds the editor; shot then renders the editor alone into an
 * image. The cases use graph type 0 as automatic (speed for spatial values such as position, the
 * value otherwise), 1 for value curves per dimension and 2 for speed curves. The checks compare
 * curve data, the fitted vMin and vMax, and rendered pixels against theme colours.
 */
#include "ui/timeline/graph_editor.h"

#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/property_ref.h"
#include "model/property_tree.h"
#include "model/vocabulary.h"
#include "support/graph_editor_fixture.h"
#include "support/timeline_fixture.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_controller.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace graph_editor_test {
namespace {

using namespace qv;
using model::Id;
namespace Theme = ui::Theme;
using ui::GraphEditor;

// Compares only red, green and blue, each within the tolerance; alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The first leaf of the layer's tree whose property has the value type.
QString firstPathOfType(const model::Layer& layer, int valueType)
{
    // Searches depth first with parents before children and returns the first matching leaf's
    // path, or an empty string when none matches, which callers assert against.
    std::function<QString(const model::PropertyNode&)> find = [&](const model::PropertyNode& node) -> QString {
        if (!node.isGroup && node.property && node.property->meta().valueType == valueType)
            return node.path;
        for (const model::PropertyNode& child : node.children) {
            const QString found = find(child);
            if (!found.isEmpty())
                return found;
        }
        return {};
    };
    return find(model::buildPropertyTree(layer));
}

class GraphEditorTest : public test::GraphEditorFixture
{
protected:
    // Every ref made here points into the sample's main composition.
    model::PropertyRef ref(Id layer, const QString& path) const { return {sample.mainComp, layer, path}; }

    void show(const QList<model::PropertyRef>& refs, int graphType, bool reference = false)
    {
        // The view state is written before the selection changes so the rebuild uses the new graph
        // type and reference flag.
        controller->viewState().graphType = graphType;
        controller->viewState().showReferenceGraph = reference;
        selection().setProperties(refs);
        editor->rebuild();
    }

    // The editor alone: the toolbar below the plot is not part of the picture.
    QImage shot() const
    {
        QImage image(editor->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        editor->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }

    QString labelOf(int curve) const { return editor->curves().at(curve).label; }
};

TEST_F(GraphEditorTest, CurvesFollowTheGraphTypeAndTheValueType)
{
    // The shape layer's colour property is found by its value type rather than by a fixed path.
    const QString shapeColor = firstPathOfType(*controller->layerById(sample.shapeLayer), model::ValueTypeColor);
    ASSERT_FALSE(shapeColor.isEmpty());
    const QColor red = Theme::color(Theme::histogramRed);
    const QColor green = Theme::color(Theme::histogramGreen);
    const QColor blue = Theme::color(Theme::histogramBlue);
    const QColor dim = Theme::color(Theme::textDim);
    struct Case
    {
        Id layer;
        QString path;
        int graphType;
        QStringList suffixes;
        QList<QColor> colors;
        bool speed;
    };
    // Each case lists the label suffix and colour of every expected curve in order; an RGBA colour
    // gives four curves with alpha drawn in the dim text colour.
    const Case cases[] = {
        // Position is spatial: automatic shows its speed as a whole.
        {sample.plainLayer, "transform.position", 0, {" speed"}, {Theme::labelColor(4)}, true},
        {sample.plainLayer, "transform.position", 1, {" X", " Y"}, {red, green}, false},
        {sample.plainLayer, "transform.opacity", 0, {"Opacity"}, {Theme::labelColor(4)}, false},
        {sample.plainLayer, "transform.scale", 2, {" X speed", " Y speed"}, {red, green}, true},
        {sample.shapeLayer, shapeColor, 1, {" R", " G", " B", " A"}, {red, green, blue, dim}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " type " << c.graphType);
        show({ref(c.layer, c.path)}, c.graphType);
        const QList<GraphEditor::Curve>& curves = editor->curves();
        // The curve count must match first, since the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(curves.size(), c.suffixes.size());
        for (int i = 0; i < curves.size(); ++i) {
            EXPECT_TRUE(curves[i].label.endsWith(c.suffixes[i])) << curves[i].label.toStdString();
            EXPECT_EQ(curves[i].color, c.colors[i]);
            EXPECT_EQ(curves[i].speed, c.speed);
            EXPECT_FALSE(curves[i].reference);
            EXPECT_FALSE(curves[i].samples.isEmpty());
        }
    }
}

TEST_F(GraphEditorTest, PositionValueGraphIsFittedAndPainted)
{
    show({ref(sample.plainLayer, "transform.position")}, 1);
    ASSERT_EQ(editor->curves().size(), 2);
    // X runs 300 to 1500 and Y 300 to 700: the range is theirs with 8 % on both sides.
    EXPECT_NEAR(editor->vMin(), 300 - 0.08 * 1200, 1e-6);
    EXPECT_NEAR(editor->vMax(), 1500 + 0.08 * 1200, 1e-6);

    // Each curve passes through its own value halfway between the keys.
    const QImage image = shot();
    for (const GraphEditor::Curve& curve : editor->curves()) {
        SCOPED_TRACE(curve.label.toStdString());
        // The middle sample by index lies halfway between the keys.
        const QPointF& middle = curve.samples.at(curve.samples.size() / 2);
        const QPointF at = editor->graphToScreen(middle);
        bool found = false;
        // One pixel up or down and a tolerance of 40 allow for antialiasing around the sampled
        // point.
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = near(image.pixelColor(qRound(at.x()), qRound(at.y()) + dy), curve.color, 40);
        EXPECT_TRUE(found);
    }

    // The value graph drawn behind the speed graph is neither fitted nor listed.
    show({ref(sample.plainLayer, "transform.position")}, 0);
    // The automatic speed graph's range is recorded without the reference graph, then compared
    // with it on, so the reference curves must not widen the fit.
    const double speedMin = editor->vMin();
    const double speedMax = editor->vMax();
    show({ref(sample.plainLayer, "transform.position")}, 0, true);
    // Speed plus the reference value graph's X and Y gives three curves, the last two marked as
    // reference.
    ASSERT_EQ(editor->curves().size(), 3);
    EXPECT_TRUE(editor->curves()[1].reference);
    EXPECT_TRUE(editor->curves()[2].reference);
    EXPECT_DOUBLE_EQ(editor->vMin(), speedMin);
    EXPECT_DOUBLE_EQ(editor->vMax(), speedMax);
}

TEST_F(GraphEditorTest, ColourValuesAreOnA255Scale)
{
    const model::Layer* layer = controller->layerById(sample.shapeLayer);
    const model::PropertyRef color = ref(sample.shapeLayer, firstPathOfType(*layer, model::ValueTypeColor));
    ASSERT_TRUE(project().setAnimated(color, true, 1.0));
    ASSERT_TRUE(project().setValueAtTime(color, 1.0, QColor(0, 0, 0)));
    // QColor(255, 102, 0) has alpha 255, so the red and alpha curves both peak at 255 and green at
    // 102.
    ASSERT_TRUE(project().setValueAtTime(color, 4.0, QColor(255, 102, 0)));
    show({color}, 1);
    ASSERT_EQ(editor->curves().size(), 4);
    const auto highest = [](const GraphEditor::Curve& curve) {
        double high = -1.0;
        for (const QPointF& s : curve.samples)
            high = std::max(high, s.y());
        return high;
    };
    EXPECT_NEAR(highest(editor->curves()[0]), 255.0, 1e-3);
    EXPECT_NEAR(highest(editor->curves()[1]), 102.0, 1e-3);
    EXPECT_NEAR(highest(editor->curves()[3]), 255.0, 1e-3);
    // The range 0 to 255 grows by 8 % of 255, which is 20.4 on each side.
    EXPECT_NEAR(editor->vMin(), -0.08 * 255, 1e-3);
    EXPECT_NEAR(editor->vMax(), 1.08 * 255, 1e-3);
}

TEST_F(GraphEditorTest, FlatCurvesWidenBeforeTheMargin)
{
    const model::PropertyRef rotation = ref(sample.plainLayer, "transform.rotation");
    struct Case
    {
        double value;
        double low;
        double high;
    };
    // Widened by a tenth of the value, at least 1, then 8 % of the widened range.
    const Case cases[] = {{0.0, -1.16, 1.16}, {2.0, 0.84, 3.16}, {50.0, 44.2, 55.8}, {-300.0, -334.8, -265.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(project().setValueAtTime(rotation, 0.0, c.value));
        show({rotation}, 1);
        EXPECT_NEAR(editor->vMin(), c.low, 1e-9);
        EXPECT_NEAR(editor->vMax(), c.high, 1e-9);
    }
}

TEST_F(GraphEditorTest, LegendListsTheFirstEightCurves)
{
    // Position gives two curves, then seven single ones: the ninth's colour is no other's.
    const QList<model::PropertyRef> refs = {
        ref(sample.plainLayer, "transform.position"), ref(sample.plainLayer, "transform.rotation"),
        ref(sample.plainLayer, "transform.opacity"),  ref(sample.solidLayer, "transform.rotation"),
        ref(sample.solidLayer, "transform.opacity"),  ref(sample.nullLayer, "transform.rotation"),
        ref(sample.nullLayer, "transform.opacity"),   ref(sample.textLayer, "transform.opacity"),
    };
    // Position's X and Y plus seven one-dimensional properties give nine curves.
    show(refs, 1);
    ASSERT_EQ(editor->curves().size(), 9);
    const QImage image = shot();
    const QFontMetrics small(Theme::smallFont());
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const GraphEditor::Curve& curve = editor->curves().at(i);
        // The legend is right-aligned: an entry starts 30 pixels plus its label's width from the
        // right edge, rows are 15 pixels apart from y 6, and the swatch sits 8 in and 6 down.
        const int left = editor->width() - small.horizontalAdvance(curve.label) - 30;
        const QPoint swatch(left + 8, 6 + 15 * i + 6);
        if (i < 8)
            EXPECT_EQ(image.pixel(swatch), curve.color.rgb());
        else
            EXPECT_NE(image.pixel(swatch), curve.color.rgb());
    }
}

// A selection made while the editor was hidden (its window not yet shown, its dock closed) shows once it is shown.
TEST_F(GraphEditorTest, CurvesCatchUpWhenTheEditorIsShownAgain)
{
    // With the window hidden, a selection change must build no curves; showing the window again
    // must build them.
    window->hide();
    show({ref(sample.plainLayer, QStringLiteral("transform.opacity"))}, 1);
    EXPECT_TRUE(editor->curves().isEmpty()) << "hidden, it builds nothing";
    window->show();
    EXPECT_EQ(editor->curves().size(), 1);
}

TEST_F(GraphEditorTest, HintOnlyWithACompositionAndNoCurves)
{
    show({}, 0);
    ASSERT_TRUE(editor->curves().isEmpty());
    const QString hint = QStringLiteral("Select a property in the timeline to show its graph");
    const QRect plot = editor->plotRect();
    // The hint is expected centred in the plot, so its bounding box is computed the same way.
    const QRect text =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QFontMetrics(Theme::uiFont()).size(0, hint), plot);
    // What the grids may leave under the text: the background, the lines and their crossings.
    const QColor row = Theme::color(Theme::timelineRow);
    QColor grid = Theme::color(Theme::graphGrid);
    // Paints the colours the grids may leave under the hint: a faint grid line over the row, a
    // faint line over a full one where they cross, and the zero line over the row.
    QImage blend(1, 3, QImage::Format_RGB32);
    {
        QPainter p(&blend);
        p.fillRect(0, 0, 1, 3, row);
        QColor faint = grid;
        faint.setAlpha(120);
        p.fillRect(0, 0, 1, 1, faint);
        p.fillRect(0, 1, 1, 1, grid);
        p.fillRect(0, 1, 1, 1, faint);
        QColor zero = Theme::color(Theme::textDim);
        zero.setAlpha(150);
        p.fillRect(0, 2, 1, 1, zero);
    }
    const QList<QRgb> plain = {row.rgb(), grid.rgb(), blend.pixel(0, 0), blend.pixel(0, 1), blend.pixel(0, 2)};
    // Counts pixels in the hint's box that match none of the allowed colours; more than 100 means
    // text was drawn.
    const auto inked = [&](const QImage& image) {
        int count = 0;
        for (int y = text.top(); y <= text.bottom(); ++y) {
            for (int x = text.left(); x <= text.right(); ++x)
                count += !plain.contains(image.pixel(x, y));
        }
        return count;
    };
    EXPECT_GT(inked(shot()), 100);

    // Once the only tab is closed there is no composition, and the editor must paint nothing but
    // the row colour: no hint and no grid.
    controller->closeTab(sample.mainComp);
    ASSERT_EQ(controller->comp(), nullptr);
    editor->rebuild();
    const QImage empty = shot();
    for (int y = 0; y < empty.height(); ++y) {
        for (int x = 0; x < empty.width(); ++x)
            ASSERT_EQ(empty.pixel(x, y), row.rgb()) << x << ", " << y;
    }
}

TEST_F(GraphEditorTest, LoneKeySitsAtItsValueWithoutHandles)
{
    const model::PropertyRef rotation = ref(sample.plainLayer, "transform.rotation");
    ASSERT_TRUE(project().setAnimated(rotation, true, 2.0));
    ASSERT_TRUE(project().setValueAtTime(rotation, 2.0, 45.0));
    const model::Layer* shape = controller->layerById(sample.shapeLayer);
    const model::PropertyRef color = ref(sample.shapeLayer, firstPathOfType(*shape, model::ValueTypeColor));
    ASSERT_TRUE(project().setAnimated(color, true, 2.0));
    ASSERT_TRUE(project().setValueAtTime(color, 2.0, QColor(51, 102, 153)));
    struct Case
    {
        model::PropertyRef ref;
        int graphType;
        double value;
    };
    // A lone key at 2 s sits at its value on the value graph and at 0 on the speed graph; the
    // colour's red channel of 51 is already on the 255 scale.
    const Case cases[] = {{rotation, 1, 45.0}, {rotation, 2, 0.0}, {color, 1, 51.0}, {color, 2, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ref.path.toStdString() << " type " << c.graphType);
        // The key selection from the previous case is cleared first, so the key is drawn
        // unselected.
        selection().setKeyframes({});
        show({c.ref}, c.graphType);
        ASSERT_FALSE(editor->curves().isEmpty());
        ASSERT_EQ(editor->curves().front().keyTimes.size(), 1);
        const QPointF key = editor->keyPoint(0, 0, 0);
        const QPointF expected = editor->graphToScreen(QPointF(2.0, c.value));
        EXPECT_NEAR(key.x(), expected.x(), 1e-3);
        EXPECT_NEAR(key.y(), expected.y(), 1e-3);
        for (const int side : {0, 1})
            EXPECT_TRUE(editor->handlePoint(0, 0, side).isNull());
        const QPoint centre = key.toPoint();
        EXPECT_EQ(shot().pixel(centre), editor->curves().front().color.rgb());

        // Selecting the key changes its centre pixel to the selected-key colour.
        selection().setKeyframes({model::KeyRef{c.ref.compId, c.ref.layerId, c.ref.path, 2.0}});
        editor->rebuild();
        EXPECT_EQ(shot().pixel(centre), Theme::color(Theme::keyframeSelected).rgb());
    }
}

TEST_F(GraphEditorTest, SelectedKeysShowHandlesAndTheBox)
{
    const model::PropertyRef opacity = ref(sample.plainLayer, "transform.opacity");
    show({opacity}, 1);
    ASSERT_EQ(editor->curves().size(), 1);
    const model::KeyRef first{opacity.compId, opacity.layerId, opacity.path, 1.0};
    const model::KeyRef second{opacity.compId, opacity.layerId, opacity.path, 4.0};
    const QColor bright = Theme::color(Theme::textBright);

    selection().setKeyframes({first});
    editor->rebuild();
    // With only the first key selected, the handle read on it exists and is painted bright, while
    // the one read on the unselected second key is not.
    const QPointF out = editor->handlePoint(0, 0, 1);
    const QPointF in = editor->handlePoint(0, 1, 0);
    ASSERT_FALSE(out.isNull());
    ASSERT_FALSE(in.isNull());
    QImage image = shot();
    EXPECT_TRUE(near(image.pixelColor(out.toPoint()), bright, 40));
    EXPECT_FALSE(near(image.pixelColor(in.toPoint()), bright, 40));
    // A single selected key gives no transform box.
    EXPECT_TRUE(editor->transformBoxRect().isEmpty());

    // Two keys: the box and its eight handles.
    selection().setKeyframes({first, second});
    editor->rebuild();
    const QRectF box = editor->transformBoxRect();
    ASSERT_FALSE(box.isEmpty());
    image = shot();
    // The box's eight handles sit at its corners and edge midpoints; the centre (0.5, 0.5) has
    // none.
    for (const double a : {0.0, 0.5, 1.0}) {
        for (const double b : {0.0, 0.5, 1.0}) {
            if (a == 0.5 && b == 0.5)
                continue;
            const QPoint handle(qRound(box.left() + box.width() * a), qRound(box.top() + box.height() * b));
            EXPECT_EQ(image.pixel(handle), bright.rgb()) << a << ", " << b;
        }
    }
}

TEST(GraphEditorStepTest, NiceSteps)
{
    // Steps round up to 1, 2 or 5 times a power of ten, so 34 gives 50 and 999 gives 1000; zero,
    // negative, NaN and infinite inputs give 1.
    const std::pair<double, double> cases[] = {
        {0.0, 1.0},   {-3.0, 1.0},   {std::nan(""), 1.0}, {INFINITY, 1.0}, {1.0, 1.0},
        {1.5, 2.0},   {2.0, 2.0},    {2.1, 5.0},          {5.0, 5.0},      {7.0, 10.0},
        {34.0, 50.0}, {0.034, 0.05}, {0.01, 0.01},        {1.2e7, 2e7},    {999.0, 1000.0},
    };
    for (const auto& [x, step] : cases)
        EXPECT_NEAR(GraphEditor::niceStep(x), step, step * 1e-12) << x;
}

// A plot too low for a grid step, over values in the millions, must neither draw lines nor take long.
TEST_F(GraphEditorTest, LowEditorOverHugeValuesPaintsNoGrid)
{
    const model::PropertyRef position = ref(sample.plainLayer, "transform.position");
    ASSERT_TRUE(project().setValueAtTime(position, 1.0, QPointF(0, 0)));
    ASSERT_TRUE(project().setValueAtTime(position, 4.0, QPointF(1e7, 1e7)));
    controller->setCurrentTime(7.0);
    const QColor row = Theme::color(Theme::timelineRow);
    // Heights of 22 and 50 leave too little plot for a grid step over values near 1e7; the
    // one-second limit catches a runaway grid loop.
    for (const int height : {22, 50}) {
        SCOPED_TRACE(height);
        resizeTo(1000, height);
        QElapsedTimer timer;
        timer.start();
        show({position}, 1);
        const QImage image = shot();
        EXPECT_LT(timer.elapsed(), 1000);
        ASSERT_EQ(editor->curves().size(), 2);
        EXPECT_GT(editor->vMax(), 1e7);
        // The top rows stay clear of the curves and the legend: only grid lines and labels could reach them.
        const int currentX = qRound(controller->timeToX(controller->currentTime()));
        // An editor no taller than its toolbar is checked in every row, a taller one only in its
        // top four.
        const int rows = height < GraphEditor::toolbarHeight + 1 ? height : 4;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The current-time line at 7 s may cross the top rows, except when the whole
                // editor is checked.
                if (x != currentX || height <= GraphEditor::toolbarHeight) {
                    ASSERT_EQ(image.pixel(x, y), row.rgb()) << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
} // namespace graph_editor_test
