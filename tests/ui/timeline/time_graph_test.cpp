/*
 * Checks the time graph's geometry, its hosted graph editor, its repaint scheduling, and its
 * cache-run and selected-key bookkeeping, with the graph placed in a shown window. An event filter
 * collects every paint region the widget receives, so tests can compare what Qt was asked to
 * repaint with expected rectangles, printed as text. The event loop is pumped after each change so
 * posted updates arrive before the check. Cache tests send real requests to the preview engine and
 * wait for the graph to report the cached runs. Run merging is tested on its own.
 */
#include "ui/timeline/time_graph.h"

#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/property_ref.h"
#include "services/preview_engine.h"
#include "services/resolution.h"
#include "services/view_request.h"
#include "support/timeline_fixture.h"
#include "support/wait_conditions.h"
#include "ui/timeline/graph_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QPaintEvent>
#include <QPair>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace time_graph_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimeGraph;
using ui::TlRow;
using Runs = QList<QPair<qint64, qint64>>;

// Collects the regions the time graph is asked to paint.
class PaintRecorder : public QObject
{
public:
    // The union of all painted regions, compared against expectations.
    QRegion painted;
    // One entry per paint event, used to count repaints.
    QList<QRegion> events;

    void clear()
    {
        painted = QRegion();
        events.clear();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            events.append(static_cast<QPaintEvent*>(event)->region());
        }
        // Returning false lets the paint go ahead normally.
        return false;
    }
};

std::string describe(const QRegion& region)
{
    // Lists the region's rectangles in order, so two regions compare equal as text only if they
    // decompose into the same rectangles.
    std::string text;
    for (const QRect& r : region)
        text += QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    return text;
}

void settle()
{
    // Several passes also deliver events posted while earlier ones were being handled.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class TimeGraphTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        if (HasFatalFailure())
            return;
        window = std::make_unique<QWidget>();
        // Short enough that the lower layers lie below the bottom.
        graph = addTimeGraph(window.get(), 1000, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // The window is released before the base teardown.
        window.reset();
        TimelineTest::TearDown();
    }

    std::unique_ptr<QWidget> window;
    TimeGraph* graph = nullptr;
};

// --- Geometry

TEST_F(TimeGraphTest, WithoutACompositionThereAreNoRowsAndNoWorkArea)
{
    ui::TimelineController empty;
    TimeGraph bare(&empty);
    bare.resize(600, 300);
    ASSERT_EQ(empty.comp(), nullptr);
    // With no composition, rowIndexAt gives -1 everywhere, including below the header.
    for (int y : {-5, 0, 51, 52, 60, 299, 1000})
        EXPECT_EQ(bare.rowIndexAt(y), -1) << y;
    EXPECT_TRUE(bare.rowRect(0).isNull());
    EXPECT_TRUE(bare.workAreaRect().isNull());
    EXPECT_TRUE(bare.cachedRanges().isEmpty());
}

TEST_F(TimeGraphTest, RowsLieBelowTheHeaderAndFollowTheVerticalScroll)
{
    const QList<TlRow>& rows = controller->rows();
    ASSERT_GT(rows.size(), 3);
    ASSERT_GE(controller->maxScrollY(), 30);
    const int pastLast = TimeGraph::headerHeight + controller->totalHeight();

    const struct
    {
        int scroll;
        int y;
        int row;
    } cases[] = {
        {0, 0, -1},
        {0, 51, -1},
        {0, 52, 0},
        {0, 73, 0},
        {0, 74, 1},
        {0, pastLast - 1, int(rows.size()) - 1},
        {0, pastLast, -1},
        // Scrolled by 30: y 52 shows content y 30, inside the second row.
        {30, 52, 1},
        {30, 51, -1},
        {30, 52 + 14, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scroll << " y " << c.y);
        controller->setScrollY(c.scroll);
        ASSERT_EQ(controller->scrollY(), c.scroll);
        EXPECT_EQ(graph->rowIndexAt(c.y), c.row);
    }

    controller->setScrollY(30);
    EXPECT_EQ(graph->rowRect(1), QRect(0, rows.at(1).y - 30 + 52, graph->width(), rows.at(1).height));
    // Row 1 starts at content y 22: 22 - 30 + 52 gives 44.
    EXPECT_EQ(graph->rowRect(1).top(), 44);
    EXPECT_TRUE(graph->rowRect(-1).isNull());
    EXPECT_TRUE(graph->rowRect(int(rows.size())).isNull());
}

TEST_F(TimeGraphTest, TheWorkAreaSpansItsTimesInTheWorkAreaBandAndNeverNarrowerThanTwoPixels)
{
    // The sample's work area runs from 2 s to 5 s.
    const int left = qRound(controller->timeToX(2.0));
    const int right = qRound(controller->timeToX(5.0));
    ASSERT_GT(right - left, 100);
    // The band starts at y 22 and is 11 px tall; its ends are the rounded x of the work area's
    // start and end times.
    EXPECT_EQ(graph->workAreaRect(), QRect(left, 22, right - left, 11));

    // The project refuses an empty work area; one far shorter than a pixel is the same on screen.
    ASSERT_TRUE(project().setWorkArea(sample.mainComp, 3.0, 3.0 + 1e-6));
    // A work area of a microsecond rounds to zero width but is widened to 2 px.
    EXPECT_EQ(graph->workAreaRect(), QRect(qRound(controller->timeToX(3.0)), 22, 2, 11));
}

// --- Children

TEST_F(TimeGraphTest, TheGraphEditorCoversTheRowsWhileSwitchedOn)
{
    ui::GraphEditor* editor = graph->graphEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isVisible());

    controller->setGraphEditorVisible(true);
    EXPECT_TRUE(editor->isVisible());
    // The editor spans the full width from y 52 to the widget's bottom: 200 - 52 = 148.
    EXPECT_EQ(editor->geometry(), QRect(0, 52, 1000, 148));

    graph->resize(800, 300);
    EXPECT_EQ(editor->geometry(), QRect(0, 52, 800, 248));
    // No room below the header: still there, but nothing of it shows.
    graph->resize(800, 40);
    // A 40 px widget is shorter than the header; the editor's height clamps to 0 instead of going
    // negative.
    EXPECT_EQ(editor->geometry().height(), 0);
    graph->resize(800, 300);

    controller->setGraphEditorVisible(false);
    EXPECT_FALSE(editor->isVisible());

    // Without a composition there is nothing to graph, whatever the last state said.
    controller->setGraphEditorVisible(true);
    ASSERT_TRUE(editor->isVisible());
    // Closing the only tab leaves no composition, which hides the editor even though its
    // visibility is still set on.
    controller->closeTab(sample.mainComp);
    ASSERT_EQ(controller->comp(), nullptr);
    EXPECT_FALSE(editor->isVisible());
}

// --- Repaints

TEST_F(TimeGraphTest, AProjectChangeRepaintsOnlyTheVisibleRowsOfTheLayersItTouches)
{
    PaintRecorder recorder;
    graph->installEventFilter(&recorder);
    settle();
    const QString position = QStringLiteral("transform.position");
    const Id comp = sample.mainComp;

    // A live expression may read anything, so every change would reach the composition; without one, a change
    // elsewhere leaves it alone.
    ASSERT_TRUE(project().setExpression({comp, sample.expressionLayer, sample.expressionPath}, QString()));
    settle();

    const struct
    {
        const char* name;
        std::function<void()> change;
        // Judging by the cases, scope 1 repaints the touched layers' rows, 2 repaints the whole
        // widget, and 0 repaints nothing.
        int scope;
        std::function<QRegion()> expected;
    } cases[] = {
        {"one layer's value",
         [&] {
             project().setValueAtTime({comp, sample.shapeLayer, position}, 0, QPointF(1, 2));
         },
         1, [&] { return QRegion(graph->rowRect(rowOf(sample.shapeLayer))); }},
        {"a layer scrolled out of view",
         [&] {
             project().setValueAtTime({comp, sample.footageLayer, QStringLiteral("transform.opacity")}, 0, 50.0);
         },
         1, [] { return QRegion(); }},
        {"an item's comment",
         [&] { project().setItemComment(sample.solidItem, QStringLiteral("Seen nowhere in the timeline")); }, 0,
         [] { return QRegion(); }},
        {"a new layer",
         [&] {
             project().addNullLayer(comp, model::LayerPlacement{0.0, 0});
         },
         2, [&] { return QRegion(graph->rect()); }},
    };
    // The footage layer must lie below the bottom edge for the scrolled-out case to mean anything.
    ASSERT_GE(graph->rowRect(rowOf(sample.footageLayer)).top(), graph->height());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        c.change();
        ASSERT_EQ(controller->repaintScope(), c.scope)
            << controller->compId() << " " << sample.mainComp << " " << controller->changedLayers().size() << " "
            << (controller->changedLayers().isEmpty() ? 0 : controller->changedLayers().first()) << " pre "
            << sample.precompItem;
        settle();
        EXPECT_EQ(describe(recorder.painted), describe(c.expected()));
    }
}

TEST_F(TimeGraphTest, ABurstOfCacheChangesRepaintsTheStripOnce)
{
    services::PreviewEngine* engine = controller->previewEngine();
    ASSERT_NE(engine, nullptr);
    PaintRecorder recorder;
    graph->installEventFilter(&recorder);
    settle();
    const QRegion strip(0, TimeGraph::cacheStripTop, graph->width(), TimeGraph::cacheStripHeight);

    // Another composition's cache is not shown here.
    emit engine->cacheChanged(sample.precompItem);
    // Waits long enough for a delayed strip repaint to fire if the other composition's change had
    // scheduled one.
    QTest::qWait(120);
    EXPECT_TRUE(recorder.events.isEmpty()) << describe(recorder.painted);

    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 5; ++i) {
        emit engine->cacheChanged(sample.mainComp);
        QCoreApplication::processEvents();
    }
    const qint64 burstMs = burst.elapsed();
    if (burstMs < 40) {
        // A burst finished inside 40 ms must not have repainted yet, since the strip repaint is
        // delayed.
        EXPECT_TRUE(recorder.events.isEmpty()) << "the rebuild waits for the burst to pass";
    }
    QV_WAIT_TRUE_WITHIN(!recorder.events.isEmpty(), 2000);
    QTest::qWait(120);
    // A busy machine may split the burst; each 40 ms window still rebuilds only once.
    const qsizetype allowed = 1 + burstMs / 40;
    EXPECT_LE(recorder.events.size(), allowed);
    // Only the cache strip is repainted, never the rows.
    EXPECT_EQ(describe(recorder.painted), describe(strip));
}

TEST_F(TimeGraphTest, FramesCachedAtDifferentResolutionsShowAsOneRunWhenTheyTouch)
{
    services::PreviewEngine* engine = controller->previewEngine();
    ASSERT_NE(engine, nullptr);
    // Frames 25 (full) and 26 (quarter) at 25 fps: adjacent runs of two resolutions.
    const struct
    {
        double time;
        services::Resolution resolution;
    } frames[] = {{1.0, services::ResolutionFull}, {1.04, services::ResolutionQuarter}};
    for (const auto& f : frames) {
        services::ViewRequest request;
        request.compId = sample.mainComp;
        request.time = f.time;
        request.resolution = f.resolution;
        request.clientId = engine->newClientId();
        engine->request(request);
    }
    // Runs are inclusive frame ranges. Frame 25 at full resolution and frame 26 at quarter
    // resolution merge into 25–26.
    QV_WAIT_EQ_WITHIN(graph->cachedRanges(), (Runs{{25, 26}}), 20000);
    const int left = int(std::floor(controller->timeToX(1.0)));
    // The rectangle runs from the floor of frame 25's x to the ceiling of x at the end of frame 26
    // (27/25 s), at y 33 and 4 px tall.
    const int right = int(std::ceil(controller->timeToX(27.0 / 25.0)));
    EXPECT_EQ(graph->cachedFrameRects(), (QList<QRect>{QRect(left, 33, right - left, 4)}));

    // A new project drops what the old one had cached.
    emit controller->aboutToReset();
    EXPECT_TRUE(graph->cachedRanges().isEmpty());
}

TEST(TimeGraphRuns, TouchingAndOverlappingRunsMergeAndGapsStay)
{
    const struct
    {
        const char* name;
        Runs runs;
        Runs merged;
    } cases[] = {
        {"adjacent", {{10, 20}, {21, 30}}, {{10, 30}}},
        {"a frame missing between", {{10, 20}, {22, 30}}, {{10, 20}, {22, 30}}},
        {"out of order and overlapping", {{22, 30}, {10, 25}}, {{10, 30}}},
        {"one inside another", {{10, 30}, {12, 15}, {31, 31}}, {{10, 31}}},
        {"the same run from two resolutions", {{5, 8}, {40, 41}, {5, 8}}, {{5, 8}, {40, 41}}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs are sorted first. A run merges with the previous one when it starts no later than
        // one frame after the previous end. Duplicates collapse, and an empty list stays empty.
        EXPECT_EQ(TimeGraph::mergeRuns(c.runs), c.merged);
    }
}

// --- Selected keys

TEST_F(TimeGraphTest, SelectedKeyTimesAreSortedPerPropertyAndFollowTheSelection)
{
    const model::PropertyRef position{sample.mainComp, sample.plainLayer, QStringLiteral("transform.position")};
    const model::PropertyRef opacity{sample.mainComp, sample.plainLayer, QStringLiteral("transform.opacity")};
    const model::PropertyRef other{sample.mainComp, sample.shapeLayer, QStringLiteral("transform.position")};
    const auto key = [](const model::PropertyRef& ref, double time) {
        return model::KeyRef{ref.compId, ref.layerId, ref.path, time};
    };

    selection().setKeyframes({key(position, 4.0), key(opacity, 1.0), key(position, 1.0)});
    // The times are returned ascending for each property, whatever order the keys were selected
    // in.
    EXPECT_EQ(graph->selectedKeyTimes(position), (QList<double>{1.0, 4.0}));
    EXPECT_EQ(graph->selectedKeyTimes(opacity), (QList<double>{1.0}));
    // Same path on another layer: keys are kept apart by layer as well as path.
    EXPECT_TRUE(graph->selectedKeyTimes(other).isEmpty());

    const struct
    {
        double time;
        bool selected;
    } probes[] = {{1.0, true},  {1.0 + 5e-8, true}, {1.0 - 5e-8, true}, {1.0 + 5e-7, false}, {1.0 - 5e-7, false},
                  {2.5, false}, {4.0 - 5e-8, true}, {4.1, false},       {0.0, false}};
    for (const auto& p : probes)
        EXPECT_EQ(graph->isKeyTimeSelected(position, p.time), p.selected) << p.time;

    // A later selection replaces the table on the next lookup.
    selection().setKeyframes({key(opacity, 4.0)});
    EXPECT_TRUE(graph->selectedKeyTimes(position).isEmpty());
    EXPECT_EQ(graph->selectedKeyTimes(opacity), (QList<double>{4.0}));
    EXPECT_FALSE(graph->isKeyTimeSelected(position, 1.0));
}

} // namespace
} // namespace time_graph_test
