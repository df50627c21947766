/*
 * Tests the graph editor's legend and value labels. The fixture's helpers collect the numeric
 * parameters of a newly added effect by walking the plain layer's property tree. They then switch
 * the view state to graph type 1, select those refs and rebuild the editor, and render the editor
 * into an image. The checks read each legend entry's rect, label and shown text against the plot,
 * the value-label column and the curve list, and compare rendered pixels against theme colours.
 * Each case also saves its picture under a test-artefacts directory beside the application for
 * inspection.
 */
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_meta.h"
#include "model/property_tree.h"
#include "model/vocabulary.h"
#include "support/graph_editor_fixture.h"
#include "support/timeline_fixture.h"
#include "ui/kit/theme.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace graph_editor_legend_test {
namespace {

using namespace qv;
using ui::GraphEditor;

// The value labels take the plot's first 84 pixels.
constexpr int kValueLabelColumn = 84;

// The legend's backing, window at alpha 190 over the plot's background.
bool isLegendBacking(QRgb pixel)
{
    // The backing colour is worked out by hand as a source-over blend of window on row: the
    // weights 190 and 65 sum to 255, so a channel of 200 over 100 gives (200*190 + 100*65) / 255 =
    // 174 with integer division.
    const QColor row = ui::Theme::color(ui::Theme::timelineRow);
    const QColor window = ui::Theme::color(ui::Theme::window);
    const auto blend = [](int over, int under) { return (over * 190 + under * 65) / 255; };
    const QColor backing(blend(window.red(), row.red()), blend(window.green(), row.green()),
                         blend(window.blue(), row.blue()));
    // A tolerance of 2 per channel absorbs the rounding difference between this integer blend and
    // the painter's own.
    return std::abs(qRed(pixel) - backing.red()) <= 2 && std::abs(qGreen(pixel) - backing.green()) <= 2 &&
           std::abs(qBlue(pixel) - backing.blue()) <= 2;
}

class GraphEditorLegendTest : public test::GraphEditorFixture
{
protected:
    // The numeric parameters of a new effect of the plain layer, in tree order.
    QList<model::PropertyRef> addEffectParameters(const QString& matchName)
    {
        // A zero id means no effect was added; the caller's isEmpty assertion then stops the test.
        const model::Id effect = project().addEffect(sample.mainComp, sample.plainLayer, matchName, -1);
        EXPECT_NE(effect, 0) << matchName.toStdString();
        // The trailing slash keeps effect 1's prefix "effects/1/" from matching the paths of
        // effect 12.
        const QString prefix = QStringLiteral("effects/%1/").arg(effect);
        // The snapshot is taken after addEffect so it holds the new effect; the layer pointer
        // points into it and is used only while it lives.
        const model::ProjectSnapshot snapshot = project().snapshot();
        const model::Layer* layer = snapshot.layerById(sample.mainComp, sample.plainLayer);
        QList<model::PropertyRef> refs;
        if (!layer)
            return refs;
        // A lambda cannot call itself by name, so the recursion goes through a std::function.
        // Parents are visited before their children, which keeps refs in tree order; groups and
        // values without dimensions are left out.
        std::function<void(const model::PropertyNode&)> collect = [&](const model::PropertyNode& node) {
            if (!node.isGroup && node.property && node.path.startsWith(prefix) &&
                model::valueTypeDimensions(node.property->meta().valueType) > 0)
                refs.append({sample.mainComp, sample.plainLayer, node.path});
            for (const model::PropertyNode& child : node.children)
                collect(child);
        };
        collect(model::buildPropertyTree(*layer));
        return refs;
    }

    void showValueGraphs(const QList<model::PropertyRef>& refs)
    {
        // Graph type 1 is set before the selection changes so the rebuild below sees it; the curve
        // tests show this type gives one value curve per dimension.
        controller->viewState().graphType = 1;
        selection().setProperties(refs);
        editor->rebuild();
    }

    QImage legendShot() const
    {
        // The black fill shows through anywhere the editor paints nothing, so a missing background
        // cannot pass for the row colour.
        QImage image(editor->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        editor->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }
};

TEST_F(GraphEditorLegendTest, EntriesStayInsideThePlotClearOfTheValueLabelsWithOneAndTwoEffects)
{
    const QList<model::PropertyRef> shadow = addEffectParameters(QStringLiteral("fy.dropShadow"));
    const QList<model::PropertyRef> glow = addEffectParameters(QStringLiteral("fy.glow"));
    ASSERT_FALSE(shadow.isEmpty());
    ASSERT_FALSE(glow.isEmpty());
    // A long layer name goes into each curve label, so in the narrow cases the legend has to
    // shorten entries.
    ASSERT_TRUE(project().setLayerName(sample.mainComp, sample.plainLayer,
                                       QStringLiteral("Title card with a rather long layer name")));
    struct Case
    {
        const char* name;
        QList<model::PropertyRef> refs;
        int width;
        int height;
    };
    // Widths of 320 and 260 push entries toward the value-label column; a height of 120 leaves
    // room for only a few legend rows.
    const Case cases[] = {
        {"one-effect-wide", shadow, 1000, 400},
        {"two-effects-wide", shadow + glow, 1000, 400},
        {"one-effect-narrow", shadow, 320, 400},
        {"two-effects-narrow", shadow + glow, 320, 400},
        {"two-effects-narrower", shadow + glow, 260, 400},
        {"two-effects-low", shadow + glow, 640, 120},
    };
    // If the backing equalled the plain row colour, every untouched pixel would read as backing
    // and the left-edge check below would fail regardless of the legend.
    ASSERT_FALSE(isLegendBacking(ui::Theme::color(ui::Theme::timelineRow).rgb())) << "the backing shows on the row";
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artefacts");
    QDir().mkpath(artefacts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resizeTo(c.width, c.height);
        showValueGraphs(c.refs);
        // More than one curve gives several entries, so the overlap check between neighbours has
        // something to compare.
        ASSERT_GT(editor->curves().size(), 1);
        const QRect plot = editor->plotRect();
        const QList<GraphEditor::LegendEntry>& legend = editor->legend();
        ASSERT_FALSE(legend.isEmpty());
        EXPECT_LE(legend.size(), 8);
        for (qsizetype i = 0; i < legend.size(); ++i) {
            const GraphEditor::LegendEntry& entry = legend.at(i);
            SCOPED_TRACE(entry.label.toStdString());
            EXPECT_TRUE(plot.contains(entry.rect)) << "inside the plot, not cut by its edges";
            EXPECT_GT(entry.rect.left(), kValueLabelColumn) << "clear of the value labels";
            // Entry i belongs to curve i: the legend keeps the curve order.
            EXPECT_EQ(entry.label, editor->curves().at(i).label);
            if (entry.text != entry.label) {
                EXPECT_TRUE(entry.text.contains(QChar(0x2026))) << "shortened visibly, the whole label a tool tip";
            }
            // Each entry is compared with the one before it, so any two consecutive entries must
            // not overlap.
            if (i > 0) {
                EXPECT_FALSE(entry.rect.intersects(legend.at(i - 1).rect));
            }
        }
        // The first entry whose shown text differs from its label is the one hovered for a tool
        // tip.
        const auto elided = std::find_if(legend.cbegin(), legend.cend(),
                                         [](const GraphEditor::LegendEntry& e) { return e.text != e.label; });
        if (elided != legend.cend()) {
            const QPoint over = elided->rect.center();
            QHelpEvent help(QEvent::ToolTip, over, editor->mapToGlobal(over));
            QApplication::sendEvent(editor, &help);
            // The tool tip holds the full label in its rich-text form, hence convertFromPlainText
            // on the expected side.
            EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(elided->label));
            QToolTip::hideText();
        }
        const QImage image = legendShot();
        image.save(artefacts + QStringLiteral("/graph-legend-%1.png").arg(QLatin1String(c.name)));
        const GraphEditor::LegendEntry& first = legend.first();
        // The swatch is sampled 8 pixels in and 7 down from the entry's top-left corner.
        EXPECT_EQ(image.pixel(first.rect.left() + 8, first.rect.top() + 7), first.color.rgb()) << "its swatch";
        // Left of the value labels nothing of the legend shows: no entry reaches past the widget's left edge.
        for (int y = 5; y < std::min(5 + 15 * 8, plot.height()); ++y) {
            for (int x = 0; x < 4; ++x)
                ASSERT_FALSE(isLegendBacking(image.pixel(x, y))) << x << ", " << y;
        }
    }
}

// Selecting no properties must remove the curves, the value grid and the legend together, and
// leave nothing of them in the picture.
TEST_F(GraphEditorLegendTest, ClearingTheGraphLeavesNoValueLabelsOrLegend)
{
    const model::PropertyRef opacity{sample.mainComp, sample.plainLayer, QStringLiteral("transform.opacity")};
    showValueGraphs({opacity});
    ASSERT_FALSE(editor->valueGrid().isEmpty());
    ASSERT_EQ(editor->legend().size(), 1);

    // Deselecting everything empties the graph: the labels of the last range go with it.
    selection().setProperties({});
    ASSERT_TRUE(editor->curves().isEmpty());
    EXPECT_TRUE(editor->valueGrid().isEmpty());
    EXPECT_TRUE(editor->legend().isEmpty());
    const QImage image = legendShot();
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artefacts");
    QDir().mkpath(artefacts);
    image.save(artefacts + QStringLiteral("/graph-legend-cleared.png"));
    const QColor row = ui::Theme::color(ui::Theme::timelineRow);
    // Only the time grid's and the current time's vertical lines cross the value labels' column.
    for (int x = 0; x < kValueLabelColumn; ++x) {
        int marked = 0;
        for (int y = 0; y < 60; ++y)
            marked += image.pixel(x, y) != row.rgb();
        EXPECT_TRUE(marked == 0 || marked == 60) << "column " << x << ": " << marked << " of 60 rows";
    }

    // A new range labels only what it shows.
    editor->setVerticalRange(-1000.0, 1000.0);
    EXPECT_TRUE(editor->valueGrid().isEmpty());
    showValueGraphs({opacity});
    ASSERT_FALSE(editor->valueGrid().isEmpty());
    // After a fresh fit, every grid line's y lies within the editor, so no label is placed off the
    // widget.
    for (const GraphEditor::GridLine& line : editor->valueGrid())
        EXPECT_TRUE(editor->rect().contains(QPoint(0, line.y))) << line.text.toStdString();
}

} // namespace
} // namespace graph_editor_legend_test
