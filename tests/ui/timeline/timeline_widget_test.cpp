/*
 * Drives a shown TimelineWidget built on the fixture's controller and checks how it behaves as a
 * real window. The areas covered are: the layout of the outline, the time graph and the scroll
 * bar; dragging the split between the outline and the time graph; that programmatic tab, zoom and
 * scroll changes are not fed back into the controller; deferred tab closing; the empty state; the
 * logarithmic zoom slider; the preview engine's interaction count while the time field is edited;
 * expression pick targets; and expression error tooltips through undo and redo. make() replaces
 * any earlier widget, so each table case in a loop starts from a new widget.
 */
#include "ui/timeline/timeline_widget.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/preview_engine.h"
#include "support/timeline_fixture.h"
#include "support/widget_input.h"
#include "ui/kit/theme.h"
#include "ui/kit/timecode_edit.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/time_graph.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_row.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QObject>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace timeline_widget_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineOutline;
using ui::TimelineWidget;
using ui::TlRow;

// These are the object ids of the switch buttons, looked up through TimelineWidget::button.
const QStringList switchIds = {QStringLiteral("hideShy"), QStringLiteral("motionBlur"), QStringLiteral("draft"),
                               QStringLiteral("graphEditor")};

// The engine's interaction count, left as it was.
int interactionCount(services::PreviewEngine* engine)
{
    // setInteracting(true) returns the raised count, so the count before the call is one less. The
    // false call lowers the count again, leaving the engine as it was.
    const int count = engine->setInteracting(true) - 1;
    engine->setInteracting(false);
    return count;
}

class TimelineWidgetTest : public test::TimelineTest
{
protected:
    void TearDown() override
    {
        // The widget is built on the fixture's controller, so it is destroyed before the fixture's
        // own teardown runs.
        widget.reset();
        TimelineTest::TearDown();
    }

    TimelineWidget* make(int width, int height = 320)
    {
        // The widget is shown and exposed before returning, so geometry, painting and input are
        // real by the time a test reads them.
        widget = std::make_unique<TimelineWidget>(controller.get());
        widget->resize(width, height);
        widget->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        return widget.get();
    }

    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < widget->tabBar()->count(); ++i)
            texts << widget->tabBar()->tabText(i);
        return texts;
    }

    std::unique_ptr<TimelineWidget> widget;
};

TEST_F(TimelineWidgetTest, TheOutlineTakesTheSplitWithinItsLimitsAndTheTimeGraphTheRest)
{
    const struct
    {
        int width;
        int outline;
        int timeGraph;
    } cases[] = {
        // Whatever the stored split, never narrower than 160; the time graph gets the rest but the scroll bar.
        {300, 160, 121},
        // At most three fifths of the width.
        {1000, 600, 381},
        {1200, 706, 475},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        make(c.width);
        // The outline starts 56 pixels down and the time graph 26 pixels down. The scroll bar sits
        // at the right edge from y = 78.
        EXPECT_EQ(widget->outline()->geometry(), QRect(0, 56, c.outline, 320 - 76));
        EXPECT_EQ(widget->timeGraph()->geometry(), QRect(c.outline + 5, 26, c.timeGraph, 320 - 46));
        EXPECT_EQ(widget->verticalScrollBar()->geometry(), QRect(c.width - 14, 78, 14, 320 - 98));
        EXPECT_EQ(widget->splitPosition(), TimelineWidget::initialSplit);
        // The controller's viewport width tracks the time graph width.
        EXPECT_EQ(controller->viewportWidth(), c.timeGraph);

        const QImage shot = widget->grab().toImage();
        // Samples the split handle's middle column inside the 5-pixel gap, and the corner above
        // the scroll bar.
        EXPECT_EQ(shot.pixelColor(c.outline + 2, 200), ui::Theme::color(ui::Theme::border)) << "split handle";
        EXPECT_EQ(shot.pixelColor(c.width - 7, 40), ui::Theme::color(ui::Theme::timelineRuler)) << "corner";
    }
}

TEST_F(TimelineWidgetTest, DraggingTheSplitStoresItWithinTwoHundredPixelsOfEitherEdge)
{
    const struct
    {
        int width;
        int dropX;
        int stored;
        int outline;
    } cases[] = {
        {1200, 50, 200, 200},
        {1200, 602, 600, 600},
        {1200, 1150, 1000, 720},
        // Narrower than twice the margin: the left limit wins.
        {300, 250, 200, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropX);
        make(c.width);
        const QPoint handle(widget->outline()->width() + 2, 150);
        test::moveTo(widget.get(), QPoint(handle.x() - 30, 150));
        // The split cursor appears only over the handle.
        EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
        test::moveTo(widget.get(), handle);
        EXPECT_EQ(widget->cursor().shape(), Qt::SplitHCursor);

        test::drag(widget.get(), {handle, QPoint(c.dropX, 150)});
        EXPECT_EQ(widget->splitPosition(), c.stored);
        EXPECT_EQ(widget->outline()->width(), c.outline);
        EXPECT_EQ(widget->timeGraph()->x(), c.outline + 5);
        EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(TimelineWidgetTest, ProgrammaticTabScrollAndZoomChangesDoNotEchoBack)
{
    make(1200);
    int activations = 0;
    QObject scope;
    QObject::connect(&selection(), &model::Selection::activeCompChanged, &scope, [&] { ++activations; });

    // Rebuilding the tabs moves the tab bar's current index through the first tab on the way.
    controller->openComp(sample.precompItem);
    // Only the explicit open counts as an activation. Index changes caused by the rebuild do not
    // re-select a composition.
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(controller->compId(), sample.precompItem);
    EXPECT_EQ(tabTexts(), QStringList({QStringLiteral("Main"), QStringLiteral("Pre")}));
    EXPECT_EQ(widget->tabBar()->currentIndex(), 1);

    // A person's click on a tab does open it.
    QTest::mouseClick(widget->tabBar(), Qt::LeftButton, {}, widget->tabBar()->tabRect(0).center());
    EXPECT_EQ(controller->compId(), sample.mainComp);
    EXPECT_EQ(activations, 2);

    // Neither value lies on the slider's or the scroll bar's grid, so an echo would round them.
    const double fit = controller->fitPixelsPerSecond();
    controller->setZoom(fit * 7.3, -1.0);
    // The exact value is kept, because the slider update does not write a rounded zoom back.
    EXPECT_EQ(controller->pixelsPerSecond(), fit * 7.3);
    const double lo = std::log(fit);
    const double hi = std::log(controller->maxPixelsPerSecond());
    // The slider position is the zoom's place between log(fit) and log(max), on a scale of 0 to
    // 1000.
    EXPECT_EQ(widget->zoomSlider()->value(), std::lround((std::log(fit * 7.3) - lo) / (hi - lo) * 1000));

    controller->setScrollTime(1.2345);
    EXPECT_EQ(controller->viewState().scrollTime, 1.2345);
    const double pps = controller->pixelsPerSecond();
    // The scroll bar works in pixels: the value is the rounded scroll × pps, and the maximum is
    // rounded up.
    EXPECT_EQ(widget->horizontalScrollBar()->value(), std::lround(1.2345 * pps));
    EXPECT_EQ(widget->horizontalScrollBar()->maximum(), int(std::ceil(controller->maxScrollTime() * pps)));

    // The user's scroll does reach the controller.
    widget->horizontalScrollBar()->triggerAction(QScrollBar::SliderSingleStepAdd);
    // One single step is 40 pixels, which the controller converts back to seconds by dividing by
    // pps.
    EXPECT_DOUBLE_EQ(controller->viewState().scrollTime, (std::lround(1.2345 * pps) + 40) / pps);
}

TEST_F(TimelineWidgetTest, ATabsCloseButtonClosesItsCompositionOnTheNextTurnOfTheEventLoop)
{
    const Id ampersand = addComposition(QStringLiteral("Cut & Paste"));
    make(1200);
    controller->openComp(ampersand);
    // Names show literally, not as mnemonics.
    ASSERT_EQ(tabTexts(), QStringList({QStringLiteral("Main"), QStringLiteral("Cut && Paste")}));

    auto* close = qobject_cast<QToolButton*>(widget->tabBar()->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->objectName(), QStringLiteral("timeline.tabClose"));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close composition"));
    QTest::mouseClick(close, Qt::LeftButton);
    // The click deletes nothing under its own feet.
    EXPECT_EQ(controller->tabs(), QList<Id>({sample.mainComp, ampersand}));
    EXPECT_EQ(widget->tabBar()->count(), 2);

    // Running the event loop once carries out the queued close.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->tabs(), QList<Id>({sample.mainComp}));
    EXPECT_EQ(controller->compId(), sample.mainComp);
    EXPECT_EQ(tabTexts(), QStringList({QStringLiteral("Main")}));
}

TEST_F(TimelineWidgetTest, WithoutACompositionTheSwitchesAreOffAndTheEmptyStateCoversTheViews)
{
    make(1200, 400);
    EXPECT_FALSE(widget->emptyState()->isVisible());
    for (const QString& id : switchIds) {
        SCOPED_TRACE(id.toStdString());
        QToolButton* button = widget->button(id);
        ASSERT_NE(button, nullptr);
        // While a composition is open, each switch is enabled. Clicking it checks it and sets the
        // matching composition flag or view state.
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(button->isChecked());
    }
    const model::Composition* comp = controller->comp();
    ASSERT_NE(comp, nullptr);
    EXPECT_TRUE(comp->hideShy && comp->enableMotionBlur && comp->draft);
    EXPECT_TRUE(controller->viewState().graphEditorVisible);

    controller->closeTab(sample.mainComp);
    // Closing the only tab leaves no composition.
    ASSERT_EQ(controller->comp(), nullptr);
    for (const QString& id : switchIds) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(widget->button(id)->isEnabled());
        // Without a composition the switches are disabled and show unchecked, even though their
        // flags were on.
        EXPECT_FALSE(widget->button(id)->isChecked());
    }
    QWidget* empty = widget->emptyState();
    EXPECT_TRUE(empty->isVisible());
    // The empty state spans the full width below the 26-pixel tab strip: 400 − 26 = 374 high.
    EXPECT_EQ(empty->geometry(), QRect(0, 26, 1200, 374));
    // On top of the tool bar, the outline and the time graph alike.
    for (const QPoint& point : {QPoint(20, 40), QPoint(300, 200), QPoint(1000, 200)}) {
        const QWidget* hit = widget->childAt(point);
        EXPECT_TRUE(hit == empty || empty->isAncestorOf(hit)) << point.x() << "," << point.y();
    }

    auto* newComp = widget->findChild<QPushButton*>(QStringLiteral("timeline.newComposition"));
    ASSERT_NE(newComp, nullptr);
    QTest::mouseClick(newComp, Qt::LeftButton);
    // The button only records the newComposition action. It does not create a composition in this
    // test.
    EXPECT_EQ(recorded.named, QStringList({QStringLiteral("newComposition")}));

    controller->openComp(sample.mainComp);
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(widget->button(QStringLiteral("hideShy"))->isEnabled());
    // The switch reflects the composition's hideShy flag again once the composition is reopened.
    EXPECT_TRUE(widget->button(QStringLiteral("hideShy"))->isChecked());
}

TEST_F(TimelineWidgetTest, TheZoomSliderRunsLogarithmicallyFromTheFitZoomToTheLargest)
{
    make(1200);
    QSlider* slider = widget->zoomSlider();
    slider->setValue(1000);
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), controller->maxPixelsPerSecond());
    slider->setValue(500);
    EXPECT_NEAR(controller->pixelsPerSecond(),
                std::sqrt(controller->fitPixelsPerSecond() * controller->maxPixelsPerSecond()), 1e-6);
    slider->setValue(0);
    EXPECT_EQ(controller->viewState().pixelsPerSecond, 0.0) << "fit is kept as fit";
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), controller->fitPixelsPerSecond());

    // One frame fills the viewport with more than 80 pixels a frame: nothing to zoom.
    model::CompSettings settings;
    settings.name = QStringLiteral("One Frame");
    // One frame at the default rate of 25 fps, judging by the 0.04 s duration.
    settings.duration = 0.04;
    const Id oneFrame = project().newComposition(settings, 0);
    controller->openComp(oneFrame);
    // The fit zoom already exceeds 80 pixels a frame, so the fit and maximum zooms coincide.
    ASSERT_EQ(controller->fitPixelsPerSecond(), controller->maxPixelsPerSecond());
    EXPECT_EQ(slider->value(), 0);
    slider->setValue(1000);
    EXPECT_DOUBLE_EQ(controller->pixelsPerSecond(), controller->fitPixelsPerSecond());
    // With no range to zoom over, the slider snaps back to 0 and the zoom stays at fit.
    EXPECT_EQ(slider->value(), 0);
}

TEST_F(TimelineWidgetTest, TheTimeFieldRaisesTheInteractionCountOnceAndNeverLeavesItRaised)
{
    services::PreviewEngine* engine = controller->previewEngine();
    ASSERT_NE(engine, nullptr);
    const int start = interactionCount(engine);

    make(1200);
    ui::TimecodeEdit* field = widget->timeField();
    EXPECT_EQ(field->frameRate().fps(), 25.0);
    const double before = controller->currentTime();
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, Qt::Key_Right);
    // Each Right press steps one frame at 25 fps, so two presses move the time by 0.08 s.
    EXPECT_NEAR(controller->currentTime(), before + 0.08, 1e-9);
    // Consecutive steps share a single raised interaction count.
    EXPECT_EQ(interactionCount(engine), start + 1);

    // A press ends the stepping edit; its click opens the editor, whose text the moving time leaves alone.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_EQ(interactionCount(engine), start);
    ASSERT_TRUE(field->isEditorOpen());
    controller->setCurrentTime(5.0);
    // While the editor is open, its time stays at the value it opened with, even as the current
    // time moves.
    EXPECT_NEAR(field->time(), before + 0.08, 1e-9);
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    ASSERT_FALSE(field->isEditorOpen());
    controller->setCurrentTime(6.0);
    // Once the editor is closed, the field follows the current time again.
    EXPECT_EQ(field->time(), 6.0);

    // Destroyed in the middle of an edit.
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(interactionCount(engine), start + 1);
    widget.reset();
    // Destroying the widget mid-edit lowers the raised count.
    EXPECT_EQ(interactionCount(engine), start);
}

TEST_F(TimelineWidgetTest, ThePickTargetIsTheOutlinesExpressionWhipOrLanguageZoneUnderThePointer)
{
    // The test depends on the offscreen platform, because the pick-target check exercised here is
    // its fallback path.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "the fallback is what runs here";
    // Expanding the layer and its transform group shows the expression row.
    controller->setExpanded(sample.expressionLayer, QString(), true, false);
    controller->setExpanded(sample.expressionLayer, QStringLiteral("transform"), true, false);
    make(1200, 700);
    TimelineOutline* outline = widget->outline();
    const TlRow row = controller->rows().at(rowOf(sample.expressionLayer, sample.expressionPath, TlRow::Expression));
    const auto zone = [&](int column) {
        // columnRect gives each zone's rectangle on the row. An empty rectangle would mean the
        // column is not laid out.
        const QRect r = outline->columnRect(row, column, outline->layout());
        EXPECT_FALSE(r.isEmpty()) << column;
        return r.center();
    };

    const struct
    {
        int column;
        bool target;
    } cases[] = {
        {TimelineOutline::columnExpressionWhip, true},
        {TimelineOutline::columnExpressionLanguage, true},
        {TimelineOutline::columnExpressionEnable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        test::moveTo(outline, zone(c.column));
        EXPECT_EQ(widget->isPickTarget(), c.target);
        ASSERT_TRUE(widget->timeGraph()->pickTargetProbe);
        // The time graph's probe callback must be installed and must agree with the widget.
        EXPECT_EQ(widget->timeGraph()->pickTargetProbe(), c.target);
    }
}

TEST_F(TimelineWidgetTest, TheShownExpressionErrorFollowsTheTextThroughUndoAndRedo)
{
    const model::PropertyRef opacity{sample.mainComp, sample.plainLayer, QStringLiteral("transform.opacity")};
    ASSERT_TRUE(project().setExpression(opacity, QStringLiteral("50")));
    controller->setExpanded(sample.plainLayer, QString(), true, false);
    controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), true, false);
    make(1200, 700);
    // The window is made active before anything is typed into the expression editor.
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    ui::TimeGraph* graph = widget->timeGraph();
    TimelineOutline* outline = widget->outline();

    const auto expressionRow = [&] { return rowOf(sample.plainLayer, opacity.path, TlRow::Expression); };
    // Double-clicking the expression row opens its editor with the text selected; Ctrl+Return commits.
    const auto typeExpression = [&](const QString& text) {
        const QPoint at(qRound(controller->timeToX(5.0)), graph->rowRect(expressionRow()).top() + 10);
        // A press and release followed by a double-click and release, at 5 s on the expression
        // row, opens that row's expression editor.
        test::press(graph, at);
        test::release(graph, at);
        test::sendMouse(graph, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        test::release(graph, at);
        QWidget* editor = graph->expressionEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        // Ctrl+Return commits, so each call adds one undoable change to the project.
        ASSERT_EQ(project().snapshot().property(opacity)->expression, text);
    };
    // What a person reads when pointing at the row's error.
    const auto shownError = [&] {
        const QPoint at = outline
                              ->columnRect(controller->rows().at(expressionRow()),
                                           TimelineOutline::columnExpressionError, outline->layout())
                              .center();
        QHelpEvent help(QEvent::ToolTip, at, outline->mapToGlobal(at));
        // A tip goes a moment after it is hidden, and keeps its last text.
        QToolTip::hideText();
        // A tip lingers briefly after hideText and keeps its last text, so the code waits until it
        // has gone before asking again.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QApplication::sendEvent(outline, &help);
        // An empty result means no tip was shown.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Converts an error to rich text for comparison with what the tooltip shows, while an empty
    // error stays empty.
    const auto tip = [](const QString& error) { return error.isEmpty() ? QString() : Qt::convertFromPlainText(error); };

    const QString unclosed = QStringLiteral("wiggle(2, 30");
    const QString stray = QStringLiteral("time*10)");
    typeExpression(unclosed);
    // Two commits on top of the initial "50": undoing twice returns to "50", and redoing once
    // restores the unclosed call.
    typeExpression(stray);
    const QString strayError = controller->checkExpression(stray);
    ASSERT_FALSE(strayError.isEmpty());
    EXPECT_EQ(shownError(), tip(strayError));

    const struct
    {
        const char* step;
        bool undo;
        QString text;
    } steps[] = {
        {"undo to the unclosed call", true, unclosed},
        {"undo to the number", true, QStringLiteral("50")},
        {"redo to the unclosed call", false, unclosed},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.step);
        ASSERT_TRUE(c.undo ? project().undo() : project().redo());
        ASSERT_EQ(project().snapshot().property(opacity)->expression, c.text);
        const QString error = controller->checkExpression(c.text);
        EXPECT_EQ(controller->expressionError(opacity), error);
        // The error shown must match a fresh check of the restored text, not an error left over
        // from before the undo or redo.
        EXPECT_EQ(shownError(), tip(error));
        // The other panels read the project's error.
        EXPECT_EQ(project().expressionError(opacity), error);
    }
}

} // namespace
} // namespace timeline_widget_test
