/*
 * Drives the timeline outline widget with synthetic mouse, key, wheel, tooltip and drag-and-drop
 * events. It then checks the selection, layer order, layer switches, parents, undo history, scroll
 * position and which editors are open. The fixture puts the outline and a line edit into one
 * window, and helpers turn a row index and column zone into the centre point of that cell, so
 * tests act on cells rather than raw coordinates. Table-driven tests run their cases in one loop
 * on one fixture, so each case starts from the state the previous case left. A subclass adds
 * sending drag-enter and drop events that carry prepared MIME data.
 */
#include "ui/timeline/timeline_outline.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/property_ref.h"
#include "support/pointer_loss_input.h"
#include "support/timeline_fixture.h"
#include "support/widget_input.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QApplication>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace timeline_outline_input_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineOutline;
using ui::TlRow;

// The fixture gives each test an outline large enough to show every sample row without scrolling,
// plus helpers that map layers and rows to points and read back the layer order.
class TimelineOutlineInputTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // gtest skips the test body after a fatal failure in SetUp, so returning early avoids
        // building widgets against a fixture that did not finish setting up.
        if (HasFatalFailure())
            return;
        // A second focusable widget beside the outline, to take the focus from it.
        window = std::make_unique<QWidget>();
        // Both widgets have the window as parent, so the window owns them and deleting it deletes
        // them; the raw pointers are never freed on their own.
        outline = new TimelineOutline(controller.get(), window.get());
        other = new QLineEdit(window.get());
        outline->setGeometry(0, 0, 1200, 1400);
        // The line edit sits just below the outline, from y 1400, and the window is 1430 high
        // (1400 + 30) so that both fit.
        other->setGeometry(0, 1400, 200, 30);
        window->resize(1200, 1430);
    }

    void TearDown() override
    {
        // Deleting the window first removes the outline and line edit before the base fixture's
        // TearDown runs.
        window.reset();
        TimelineTest::TearDown();
    }

    // Shown and active, so that focus moves as it does for a person.
    void showActive()
    {
        window->show();
        window->activateWindow();
        // An ASSERT inside a helper only returns from the helper, so a failed activation is
        // recorded but the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Asks the outline for the rectangle of one column zone in one row of controller->rows() under
    // the current layout and returns its centre; an empty rectangle is reported as a non-fatal
    // failure and its centre is still returned.
    QPoint at(int row, int zone) const
    {
        const QRect r = outline->columnRect(controller->rows().at(row), zone, outline->layout());
        EXPECT_FALSE(r.isEmpty()) << "zone " << zone;
        return r.center();
    }

    // The centre of the name cell in the layer's row; rowOf comes from the base fixture.
    QPoint nameOf(Id layer) const { return at(rowOf(layer), TimelineOutline::columnName); }

    // Layer ids in the order of the composition's layer list; after a drag to the top, the dragged
    // layer is first, so the first id is the top row.
    QList<Id> stack() const
    {
        QList<Id> ids;
        for (const auto& layer : controller->comp()->layers)
            ids << layer->id;
        return ids;
    }

    // The result of layerById is dereferenced unchecked, so id must name a layer of the open
    // composition.
    const model::Layer& layer(Id id) const { return *controller->layerById(id); }

    std::unique_ptr<QWidget> window;
    TimelineOutline* outline = nullptr;
    QLineEdit* other = nullptr;
};

// Each case sets up a selection, then presses and releases on Plain with its modifiers and
// compares the selection after each event. With no modifier, pressing an already selected Plain
// keeps Matte and Plain until release. Ctrl removes Plain at the press. Shift extends from Matte
// to Plain across Matted and Solid.
TEST_F(TimelineOutlineInputTest, SelectionChangesAtThePressWithModifiersAndNarrowsAtTheReleaseWithout)
{
    const struct
    {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        QList<Id> afterPress;
        QList<Id> afterRelease;
    } cases[] = {
        // Pressing a selected layer keeps the selection so that all of it can be dragged.
        {"plain", Qt::NoModifier, {sample.matteLayer, sample.plainLayer}, {sample.plainLayer}},
        {"ctrl", Qt::ControlModifier, {sample.matteLayer}, {sample.matteLayer}},
        {"shift",
         Qt::ShiftModifier,
         {sample.matteLayer, sample.mattedLayer, sample.solidLayer, sample.plainLayer},
         {sample.matteLayer, sample.mattedLayer, sample.solidLayer, sample.plainLayer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a plain click on Matte; whatever the previous case left, the
        // release narrows the selection to Matte alone.
        test::press(outline, nameOf(sample.matteLayer));
        test::release(outline, nameOf(sample.matteLayer));
        if (c.modifiers == Qt::NoModifier) {
            // A ctrl-click adds Plain, so the plain press below lands on a layer that is already
            // selected.
            test::press(outline, nameOf(sample.plainLayer), Qt::ControlModifier);
            test::release(outline, nameOf(sample.plainLayer), Qt::ControlModifier);
        } else if (c.modifiers == Qt::ControlModifier) {
            // Setting the selection directly means the ctrl press below toggles Plain off rather
            // than on.
            selection().setLayers({sample.matteLayer, sample.plainLayer});
        }
        test::press(outline, nameOf(sample.plainLayer), c.modifiers);
        EXPECT_EQ(controller->selectedLayerIds(), c.afterPress);
        test::release(outline, nameOf(sample.plainLayer), c.modifiers);
        EXPECT_EQ(controller->selectedLayerIds(), c.afterRelease);
    }
}

// A move of 4 pixels in either direction stays a layer press and changes nothing; 5 pixels starts
// a reorder.
TEST_F(TimelineOutlineInputTest, AReorderStartsAtFivePixelsAndCountsOnlyUnselectedLayersAboveTheLine)
{
    const QList<Id> original = stack();
    const QPoint start = nameOf(sample.plainLayer);

    test::press(outline, start);
    test::moveTo(outline, start + QPoint(0, 4));
    EXPECT_EQ(outline->dragMode(), TimelineOutline::layerPress);
    test::moveTo(outline, start + QPoint(0, -4));
    EXPECT_EQ(outline->dragMode(), TimelineOutline::layerPress);
    test::release(outline, start + QPoint(0, -4));
    EXPECT_EQ(stack(), original);

    // Solid and Plain dropped on the lower half of Plain: the same place.
    selection().setLayers({sample.solidLayer, sample.plainLayer});
    const QRect plainRect = outline->rowRect(rowOf(sample.plainLayer));
    // Two pixels above the bottom edge of Plain's row is in its lower half, so the insertion line
    // falls just below Plain.
    const QPoint lowerHalf(start.x(), plainRect.bottom() - 2);
    test::press(outline, nameOf(sample.solidLayer));
    // Exactly 5 pixels below the press, unlike the 4 pixels tried above, switches the mode to
    // reorder.
    test::moveTo(outline, nameOf(sample.solidLayer) + QPoint(0, 5));
    EXPECT_EQ(outline->dragMode(), TimelineOutline::reorder);
    test::moveTo(outline, lowerHalf);
    test::release(outline, lowerHalf);
    EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
    EXPECT_EQ(stack(), original);

    // An unselected layer dragged becomes the selection and moves above the first row.
    const QPoint title = nameOf(sample.textLayer);
    // The path presses Shy, moves 6 pixels up to pass the threshold, then ends 2 pixels below the
    // top edge of Text's row, so the line lies above Text.
    test::drag(outline, {nameOf(sample.shyLayer), nameOf(sample.shyLayer) + QPoint(0, -6),
                         QPoint(title.x(), outline->rowRect(rowOf(sample.textLayer)).top() + 2)});
    EXPECT_EQ(controller->selectedLayerIds(), QList<Id>{sample.shyLayer});
    EXPECT_EQ(stack().first(), sample.shyLayer);
    // The stack keeps its size, so the move neither duplicated nor dropped a layer.
    EXPECT_EQ(stack().size(), original.size());
}

// The same drag as above with Plain and Locked selected: the expected order moves only Plain to
// the front and keeps Locked at its index.
TEST_F(TimelineOutlineInputTest, AReorderDragLeavesSelectedLockedLayersInPlace)
{
    QList<Id> expected = stack();
    expected.removeAll(sample.plainLayer);
    expected.prepend(sample.plainLayer);
    selection().setLayers({sample.plainLayer, sample.lockedLayer});

    const QPoint title = nameOf(sample.textLayer);
    test::drag(outline, {nameOf(sample.plainLayer), nameOf(sample.plainLayer) + QPoint(0, -6),
                         QPoint(title.x(), outline->rowRect(rowOf(sample.textLayer)).top() + 2)});

    EXPECT_EQ(stack(), expected);
}

// Presses Plain's video switch and passes over other rows, then ends the drag in one of six ways.
// Painted rows must end with video off and untouched rows with video on. The drag must end with no
// drag mode and no open batch, and as one "Video Switch" undo step unless Escape ends it.
TEST_F(TimelineOutlineInputTest, ASwitchDragChangesEachLayerOnceAndEndsAsOneStepOrNone)
{
    enum End { Release, Escape, FocusLoss, Popup, ModalDialog, Hidden };
    const struct
    {
        const char* name;
        End end;
    } cases[] = {{"release", Release},          {"escape", Escape}, {"focus loss", FocusLoss}, {"popup", Popup},
                 {"modal dialog", ModalDialog}, {"hidden", Hidden}};
    const QList<Id> painted = {sample.nullLayer, sample.mattedLayer, sample.solidLayer, sample.plainLayer};
    const QList<Id> untouched = {sample.textLayer, sample.shyLayer, sample.lockedLayer};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outline->show();
        // The window must be active so that focus can actually move away in the focus-loss case.
        showActive();
        // Taken per case, because each case must leave the undo history where it found it.
        const QString undoBefore = project().undoText();
        selection().setLayers({sample.mattedLayer, sample.plainLayer});
        for (Id id : painted)
            ASSERT_TRUE(layer(id).switches.video);

        QList<Id> edited;
        // Each projectChanged emission adds one entry; the connection is dropped before the drag
        // ends, so only edits made while painting are counted.
        const auto connection = QObject::connect(controller.get(), &ui::TimelineController::projectChanged,
                                                 [&](const model::ChangeSet&) { edited << 0; });
        test::press(outline, at(rowOf(sample.plainLayer), TimelineOutline::columnVideo));
        // Over Solid and Controller, then back over the first row and over Solid again.
        for (Id over : {sample.solidLayer, sample.nullLayer, sample.plainLayer, sample.solidLayer})
            test::moveTo(outline, at(rowOf(over), TimelineOutline::columnVideo));
        QObject::disconnect(connection);
        for (Id id : painted)
            EXPECT_FALSE(layer(id).switches.video) << id;
        for (Id id : untouched)
            EXPECT_TRUE(layer(id).switches.video) << id;
        // Plain and Solid are passed twice, so this bound of four holds only if passing a row
        // again emits no further change.
        EXPECT_LE(edited.size(), painted.size());

        switch (c.end) {
        case Release:
            test::release(outline, at(rowOf(sample.solidLayer), TimelineOutline::columnVideo));
            break;
        case Escape:
            QTest::keyClick(outline, Qt::Key_Escape);
            break;
        case FocusLoss:
            // The press must have given the outline focus; otherwise moving focus to the line edit
            // would not be a loss of focus.
            ASSERT_TRUE(outline->hasFocus());
            other->setFocus(Qt::OtherFocusReason);
            break;
        case Popup: {
            QMenu menu(window.get());
            menu.addAction(QStringLiteral("Entry"));
            // The popup takes the pointer while it is open, and after a short wait the drag must
            // already have ended before the menu closes.
            menu.popup(outline->mapToGlobal(QPoint(20, 40)));
            QTest::qWait(10);
            EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
            menu.close();
            break;
        }
        case ModalDialog:
            test::losePointer(outline, test::PointerLoss::modalDialog);
            break;
        case Hidden:
            test::losePointer(outline, test::PointerLoss::hidden);
            break;
        }
        EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
        EXPECT_FALSE(project().isInBatch());
        // Escape restores the text of the last undo step from before the drag, so the painting was
        // taken back without leaving a step.
        if (c.end == Escape) {
            EXPECT_EQ(project().undoText(), undoBefore);
        } else {
            // Only Escape takes the painting back; a drag whose release went elsewhere keeps it, as one step.
            EXPECT_EQ(project().undoText(), QStringLiteral("Video Switch"));
            for (Id id : painted)
                EXPECT_FALSE(layer(id).switches.video) << id;
            // The pointer passing over other rows later paints nothing.
            test::sendMouse(outline, QEvent::MouseMove, at(rowOf(sample.textLayer), TimelineOutline::columnVideo),
                            Qt::NoButton, Qt::NoButton);
            EXPECT_TRUE(layer(sample.textLayer).switches.video);
            // One undo brings back video on all four painted layers, checked in the loop below for
            // every way of ending.
            ASSERT_TRUE(project().undo());
            EXPECT_EQ(project().undoText(), undoBefore);
        }
        for (Id id : painted)
            EXPECT_TRUE(layer(id).switches.video) << id;
        // Edits after the drag are undoable again: the batch did not stay open.
        ASSERT_TRUE(project().setLayerName(sample.mainComp, sample.solidLayer, QStringLiteral("Renamed")));
        EXPECT_NE(project().undoText(), undoBefore);
        ASSERT_TRUE(project().undo());
    }
}

// Presses on switch cells that do not apply to the layer must start no drag and no batch, and
// their release must leave all switches unchanged; the audio layer is tried without video and
// without motion blur.
TEST_F(TimelineOutlineInputTest, RefusedSwitchPressesStartNothing)
{
    const struct
    {
        Id layer;
        int zone;
    } cases[] = {
        {sample.audioLayer, TimelineOutline::columnVideo},
        {sample.audioLayer, TimelineOutline::columnMotionBlur},
        {sample.plainLayer, TimelineOutline::columnEffects}, // no effects
        {sample.solidLayer, TimelineOutline::columnAudio},   // a solid has no sound
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone);
        const model::LayerSwitches before = layer(c.layer).switches;
        test::press(outline, at(rowOf(c.layer), c.zone));
        EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
        EXPECT_FALSE(project().isInBatch());
        test::release(outline, at(rowOf(c.layer), c.zone));
        EXPECT_EQ(layer(c.layer).switches, before);
    }
}

TEST_F(TimelineOutlineInputTest, TheParentWhipParentsOnlyWhenDroppedOnAnotherLayer)
{
    // Expanding Solid gives it a transform group row to use as a target that is not a layer.
    controller->setExpanded(sample.solidLayer, QString(), true, false);
    const int transformRow = rowOf(sample.solidLayer, QStringLiteral("transform"), TlRow::Group);
    const struct
    {
        const char* name;
        // The target is computed when the case runs, so it follows the rows as laid out at that
        // moment.
        std::function<QPoint()> target;
        Id parent;
    } cases[] = {
        {"itself", [&] { return nameOf(sample.plainLayer); }, 0},
        {"a group row", [&] { return at(transformRow, TimelineOutline::columnName); }, 0},
        {"the header", [&] { return QPoint(nameOf(sample.nullLayer).x(), 5); }, 0},
        {"another layer", [&] { return nameOf(sample.nullLayer); }, sample.nullLayer},
    };
    // Each case drags from Plain's parent whip. A parent of 0 in the table means none is set. Only
    // the last case, another layer's row, sets Nullo as parent, so the earlier cases start from an
    // unparented Plain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::drag(outline, {at(rowOf(sample.plainLayer), TimelineOutline::columnParentWhip), c.target()});
        EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
        EXPECT_EQ(layer(sample.plainLayer).parent, c.parent);
    }
}

TEST_F(TimelineOutlineInputTest, TheExpressionWhipNamesWhatItIsDroppedOn)
{
    // Both layers and their transform groups are expanded so that the expression row, Opacity's
    // row and Expression's own property row exist.
    controller->setExpanded(sample.expressionLayer, QString(), true, false);
    controller->setExpanded(sample.expressionLayer, QStringLiteral("transform"), true, false);
    controller->setExpanded(sample.plainLayer, QString(), true, false);
    controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), true, false);
    const int source = rowOf(sample.expressionLayer, sample.expressionPath, TlRow::Expression);
    const model::PropertyRef sourceRef = controller->rowRef(controller->rows().at(source));
    const int ownProperty = rowOf(sample.expressionLayer, sample.expressionPath, TlRow::PropertyRow);
    const int opacity = rowOf(sample.plainLayer, QStringLiteral("transform.opacity"), TlRow::PropertyRow);

    QList<QString> picked;
    // The connection stays for the whole test, and every emission must name the source expression
    // row.
    QObject::connect(outline, &TimelineOutline::expressionTextPicked,
                     [&](const model::PropertyRef& ref, const QString& text) {
                         EXPECT_EQ(ref, sourceRef);
                         picked << text;
                     });
    const struct
    {
        const char* name;
        QPoint target;
        QString text;
    } cases[] = {
        {"another layer's property", at(opacity, TimelineOutline::columnName),
         QStringLiteral("thisComp.layer(\"Plain\").transform.opacity")},
        {"its own property", at(ownProperty, TimelineOutline::columnName), QString()},
        {"its own layer", nameOf(sample.expressionLayer), QStringLiteral("thisLayer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picked.clear();
        test::drag(outline, {at(source, TimelineOutline::columnExpressionWhip), c.target});
        // An empty expected text means no emission at all, not an emission with empty text.
        EXPECT_EQ(picked, c.text.isEmpty() ? QList<QString>() : QList<QString>{c.text});
        EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
    }
}

// Needs the inline rename of the editors file.
TEST_F(TimelineOutlineInputTest, ReturnRenamesTheFirstSelectedLayerEvenWhenLockedButADoubleClickDoesNot)
{
    showActive();
    const QPoint locked = nameOf(sample.lockedLayer);
    // A double-click on a locked layer's name must not open the rename editor.
    QTest::mouseDClick(outline, Qt::LeftButton, Qt::NoModifier, locked);
    EXPECT_EQ(outline->renameEditor(), nullptr);

    // Shy is listed first here, yet the editor shows Locked's name, so the layer renamed is not
    // chosen by the order passed in.
    selection().setLayers({sample.shyLayer, sample.lockedLayer});
    outline->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), outline);
    QTest::keyClick(outline, Qt::Key_Return);
    ASSERT_NE(outline->renameEditor(), nullptr);
    EXPECT_EQ(outline->renameEditor()->text(), QStringLiteral("Locked"));
}

TEST_F(TimelineOutlineInputTest, DoubleClickingAPrecompositionIconOpensIt)
{
    showActive();
    // A double-click on the precomp layer's icon cell opens its source, so the controller shows
    // the precomp item's composition.
    QTest::mouseDClick(outline, Qt::LeftButton, Qt::NoModifier,
                       at(rowOf(sample.precompLayer), TimelineOutline::columnLayerIcon));
    EXPECT_EQ(controller->compId(), sample.precompItem);
}

// Opening the editor needs the editors file.
TEST_F(TimelineOutlineInputTest, HoveringAValueOpensItsEditorOnlyWhenNoDragRuns)
{
    // The first pass moves over Opacity's value while a press from Solid's name is still held, and
    // no editor may open; Escape ends that drag. The second pass moves over the same value with no
    // drag running and must open the editor for Opacity.
    controller->setExpanded(sample.plainLayer, QString(), true, false);
    controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), true, false);
    const int opacity = rowOf(sample.plainLayer, QStringLiteral("transform.opacity"), TlRow::PropertyRow);
    const QPoint value = at(opacity, TimelineOutline::columnValue);

    test::press(outline, nameOf(sample.solidLayer));
    test::moveTo(outline, value);
    EXPECT_EQ(outline->valueEditor(), nullptr);
    QTest::keyClick(outline, Qt::Key_Escape);

    test::moveTo(outline, value);
    EXPECT_EQ(outline->hoveredRow(), opacity);
    EXPECT_EQ(outline->hoveredColumn(), TimelineOutline::columnValue);
    ASSERT_NE(outline->valueEditor(), nullptr);
    EXPECT_EQ(outline->valueEditorProperty(), controller->rowRef(controller->rows().at(opacity)));
}

// With a 100 pixel high view, one 120 notch scrolls three rows, 66 pixels, and a negative delta
// scrolls down. Half a notch back scrolls 33 pixels, and a full notch from 33 would reach -33, so
// it stops at 0; the maximum is above 66, so the first step is not clamped.
TEST_F(TimelineOutlineInputTest, OneWheelStepScrollsThreeRows)
{
    controller->setViewportSize(600, 100);
    ASSERT_GT(controller->maxScrollY(), 66);
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(50, 60), outline->mapToGlobal(QPointF(50, 60)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(outline, &event);
        // The outline must accept the wheel event, so it is not passed on to a parent.
        EXPECT_TRUE(event.isAccepted());
    };
    wheel(-120);
    EXPECT_EQ(controller->scrollY(), 66);
    wheel(60);
    EXPECT_EQ(controller->scrollY(), 33);
    wheel(120);
    EXPECT_EQ(controller->scrollY(), 0);
}

// Moving from Plain's name to 2 pixels above the bottom edge both passes the reorder threshold and
// reaches the edge zone. Scrolling advances while events run during the wait. After Escape it must
// stop, so a further wait leaves scrollY unchanged and the order is as before.
TEST_F(TimelineOutlineInputTest, ADragNearTheBottomEdgeScrollsUntilItEnds)
{
    controller->setViewportSize(600, 100);
    ASSERT_GT(controller->maxScrollY(), 100);
    const QList<Id> before = stack();
    const QPoint start = nameOf(sample.plainLayer);
    test::press(outline, start);
    test::moveTo(outline, QPoint(start.x(), outline->height() - 2));
    ASSERT_EQ(outline->dragMode(), TimelineOutline::reorder);
    QTest::qWait(200);
    const int scrolled = controller->scrollY();
    EXPECT_GT(scrolled, 0);

    QTest::keyClick(outline, Qt::Key_Escape);
    EXPECT_EQ(outline->dragMode(), TimelineOutline::none);
    QTest::qWait(100);
    EXPECT_EQ(controller->scrollY(), scrolled);
    EXPECT_EQ(stack(), before);
}

// Adds sending drop events straight to the outline and building effect drag data.
class OutlineDropTest : public TimelineOutlineInputTest
{
protected:
    // Sends a drag entering at the point and a drop of the data there; whether the drop was accepted.
    bool dropAt(QMimeData* data, const QPoint& point, bool* moveAccepted = nullptr)
    {
        // This drag-enter event stands for the drag arriving; its acceptance is reported
        // separately from the drop's.
        QDragEnterEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(outline, &move);
        if (moveAccepted)
            *moveAccepted = move.isAccepted();
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Cleared so that the returned value reflects only what the outline's drop handler set.
        drop.setAccepted(false);
        QApplication::sendEvent(outline, &drop);
        return drop.isAccepted();
    }

    // The payload is the effect id as UTF-8 under the effect MIME type; the caller owns the
    // returned data.
    static std::unique_ptr<QMimeData> effectData(const QString& id)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(QLatin1String(ui::effectMimeType), id.toUtf8());
        return data;
    }
};

// Two blurs are appended to Plain, giving the order first, second. Drops on the audio layer's name
// and on the header at y 8 are refused already at drag-enter. A drop on the second blur's group
// row inserts the new effect in front of it, giving first, new, second.
TEST_F(OutlineDropTest, AnEffectLandsAtTheDroppedOnEffectAndNeverOnSoundOrTheHeader)
{
    const QString blur = QStringLiteral("fy.gaussianBlur");
    const Id first = project().addEffect(sample.mainComp, sample.plainLayer, blur, -1);
    const Id second = project().addEffect(sample.mainComp, sample.plainLayer, blur, -1);
    ASSERT_NE(second, 0);
    controller->setExpanded(sample.plainLayer, QString(), true, false);
    controller->setExpanded(sample.plainLayer, QStringLiteral("effects"), true, false);
    // An effect's group row is addressed by the path "effects/" followed by the effect's id.
    const QPoint onSecond = at(rowOf(sample.plainLayer, QStringLiteral("effects/%1").arg(second), TlRow::Group),
                               TimelineOutline::columnName);
    const auto data = effectData(blur);

    bool moveAccepted = false;
    EXPECT_FALSE(dropAt(data.get(), nameOf(sample.audioLayer), &moveAccepted));
    EXPECT_FALSE(moveAccepted);
    EXPECT_TRUE(layer(sample.audioLayer).effects.isEmpty());
    EXPECT_FALSE(dropAt(data.get(), QPoint(onSecond.x(), 8), &moveAccepted));
    EXPECT_FALSE(moveAccepted);

    ASSERT_TRUE(dropAt(data.get(), onSecond, &moveAccepted));
    EXPECT_TRUE(moveAccepted);
    const QList<model::Effect>& effects = layer(sample.plainLayer).effects;
    ASSERT_EQ(effects.size(), 3);
    EXPECT_EQ(effects[0].id, first);
    EXPECT_NE(effects[1].id, second);
    EXPECT_EQ(effects[2].id, second);
}

TEST_F(OutlineDropTest, ItemIdsFromAnotherProcessAreIgnored)
{
    QMimeData data;
    // The payload is the footage item's id as decimal text under the item-ids MIME type.
    data.setData(QLatin1String(ui::itemIdsMimeType), QByteArray::number(qulonglong(sample.footageItem)));
    const QList<Id> before = stack();
    // Starts true so that the later check shows the drag-enter handler rejected the data itself.
    bool moveAccepted = true;
    // A synthetic event has no drag source, as a drag from another program has none here.
    EXPECT_FALSE(dropAt(&data, nameOf(sample.plainLayer), &moveAccepted));
    EXPECT_FALSE(moveAccepted);
    EXPECT_EQ(stack(), before);
}

// Each case sends a tooltip help event to the outline and compares the shown text with the
// expected text converted from plain text. Points at y 10 hit the header. The pixel just inside
// the end of the audio-video pane gives Lock. Both the second-to-last and the last pixel of the
// switches pane give Adjustment, so the last switch cell reaches the pane's edge.
TEST_F(TimelineOutlineInputTest, HeaderTooltipsNameTheCellUnderThePointerUpToThePaneEdge)
{
    showActive();
    const TimelineOutline::Layout l = outline->layout();
    const auto tip = [](ui::KeyframeGlyphs::SwitchGlyph glyph) { return ui::KeyframeGlyphs::switchToolTip(glyph); };
    const int switchesEnd = l.switchesX + l.switchesWidth;
    const struct
    {
        QPoint point;
        QString text;
    } cases[] = {
        {{1, 10}, tip(ui::KeyframeGlyphs::switchVideo)},
        {{l.avX + l.avWidth - 1, 10}, tip(ui::KeyframeGlyphs::switchLock)},
        {{l.switchesX + 2, 10}, tip(ui::KeyframeGlyphs::switchShy)},
        {{switchesEnd - 2, 10}, tip(ui::KeyframeGlyphs::switchAdjustment)},
        {{switchesEnd - 1, 10}, tip(ui::KeyframeGlyphs::switchAdjustment)},
        {{l.nameX + 20, 10}, QStringLiteral("Click to switch between layer names and source names")},
        {at(rowOf(sample.plainLayer), TimelineOutline::columnParentWhip),
         QStringLiteral("Parent pick whip: drag to the layer that becomes the parent")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QHelpEvent event(QEvent::ToolTip, c.point, outline->mapToGlobal(c.point));
        QApplication::sendEvent(outline, &event);
        EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(c.text));
    }
    // Hidden so that the tooltip does not stay open into later tests.
    QToolTip::hideText();
}

// From each of the four starting combinations, one toggle shows exactly one pane, the switches
// pane only if it was hidden before; a second toggle swaps the two panes. For example, starting
// with both shown, the first toggle hides switches and shows modes, and the second shows switches
// and hides modes.
TEST_F(TimelineOutlineInputTest, TheSwitchesModesToggleAlternatesBetweenThePanes)
{
    const struct
    {
        bool switches, modes;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.switches << c.modes);
        outline->setPaneVisible(TimelineOutline::paneSwitches, c.switches);
        outline->setPaneVisible(TimelineOutline::paneModes, c.modes);
        outline->toggleSwitchesModes();
        const bool switchesShown = outline->isPaneVisible(TimelineOutline::paneSwitches);
        EXPECT_NE(switchesShown, outline->isPaneVisible(TimelineOutline::paneModes));
        EXPECT_EQ(switchesShown, !c.switches);
        outline->toggleSwitchesModes();
        EXPECT_EQ(outline->isPaneVisible(TimelineOutline::paneSwitches), !switchesShown);
        EXPECT_EQ(outline->isPaneVisible(TimelineOutline::paneModes), switchesShown);
    }
}

} // namespace
} // namespace timeline_outline_input_test
