/*
 * Tests the time graph's context menus, its insertion index, its handling of item-id and effect
 * drops, the effect target box during a drag, and the expression editor it hosts. SetUp puts a
 * 1000 by 700 time graph in a window. It installs a menu filler that records each zone asked for
 * and adds that zone as an action, then waits until the window is exposed. The dialogs member
 * keeps the action texts of each menu that runs and can be told which entry to pick. The helpers
 * turn times and rows into widget points and send hand-made context-menu and drag events straight
 * to the graph; TearDown destroys the window before the base fixture tears down.
 */
#include "ui/timeline/time_graph.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "support/timeline_fixture.h"
#include "support/ui_fixtures.h"
#include "ui/kit/drag_formats.h"
#include "ui/timeline/expression_editor.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_row.h"

#include <QApplication>
#include <QByteArray>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QMimeData>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace time_graph_drops_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimeGraph;
using ui::TlRow;

class TimeGraphDropsTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // A fatal failure in the base SetUp leaves no sample to build on, so nothing more is set
        // up.
        if (HasFatalFailure())
            return;
        window = std::make_unique<QWidget>();
        graph = addTimeGraph(window.get(), 1000, 700);
        // Each zone is both recorded and added as an action named after it, so a test can check
        // the zones asked for and the menu shown.
        graph->menuFiller = [this](QMenu* menu, const QString& zone) {
            zones.append(zone);
            menu->addAction(zone);
        };
        window->show();
        // Waiting for the window to be exposed gives the graph its real geometry before any row
        // rect or pixel is read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        // The window goes first, while the base fixture's state still exists.
        window.reset();
        TimelineTest::TearDown();
    }

    // Shows the plain layer's position and opacity rows.
    void expandPlainTransform()
    {
        // The layer and then its transform group are expanded so the position and opacity rows
        // exist for rowOf.
        controller->setExpanded(sample.plainLayer, QString(), true, false);
        controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), true, false);
    }

    QPoint keyPoint(double time) const
    {
        const QRect r = graph->rowRect(rowOf(sample.plainLayer, positionPath(), TlRow::PropertyRow));
        // The point lies at the key's time on the x axis and halfway down the position row.
        return QPoint(qRound(controller->timeToX(time)), r.top() + r.height() / 2);
    }

    static QString positionPath() { return QStringLiteral("transform.position"); }

    model::KeyRef positionKey(double time) const { return {sample.mainComp, sample.plainLayer, positionPath(), time}; }

    void rightClick(const QPoint& p)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, graph->mapToGlobal(p));
        QApplication::sendEvent(graph, &event);
    }

    // Enters at the point and drops there; whether the drop was accepted.
    bool dropAt(QMimeData* data, const QPoint& point, bool* moveAccepted = nullptr)
    {
        QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(graph, &enter);
        if (moveAccepted)
            *moveAccepted = enter.isAccepted();
        QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // A drop event starts out accepted, so it is marked unaccepted first; the returned flag
        // then reflects only the graph's handler.
        drop.setAccepted(false);
        QApplication::sendEvent(graph, &drop);
        return drop.isAccepted();
    }

    QList<Id> stack() const
    {
        QList<Id> ids;
        // The layer ids in the composition's order, used to check that a refused drop leaves the
        // stack as it was.
        for (const auto& layer : controller->comp()->layers)
            ids.append(layer->id);
        return ids;
    }

    const model::Layer& layer(Id id) const { return *controller->layerById(id); }

    test::ScriptedDialogs dialogs;
    QStringList zones;
    std::unique_ptr<QWidget> window;
    TimeGraph* graph = nullptr;
};

// --- Context menus

TEST_F(TimeGraphDropsTest, EachPlaceGetsItsZoneMenuAndALayerRowSelectsItsLayerOrNoneWhenLocked)
{
    expandPlainTransform();
    const int plainRow = rowOf(sample.plainLayer);
    const int lockedRow = rowOf(sample.lockedLayer);
    const int opacityRow = rowOf(sample.plainLayer, QStringLiteral("transform.opacity"), TlRow::PropertyRow);
    const QRect last = graph->rowRect(int(controller->rows().size()) - 1);
    // There must be room below the last row for the "below the rows" case.
    ASSERT_LT(last.bottom() + 10, graph->height());
    // Between the markers at 1 s and 3 s and away from every key.
    const int x = qRound(controller->timeToX(2.5));

    const struct
    {
        const char* what;
        QPoint at;
        QString zone;
        QList<Id> selectedAfter;
    } cases[] = {
        {"ruler", QPoint(x, 15), QStringLiteral("ruler"), {sample.solidLayer}},
        {"marker strip, no marker", QPoint(x, 45), QStringLiteral("ruler"), {sample.solidLayer}},
        // The locked layer takes no selection, and the menu's commands must not reach the layer selected before.
        {"locked layer", graph->rowRect(lockedRow).center(), QStringLiteral("layer"), {}},
        {"property row",
         QPoint(x, graph->rowRect(opacityRow).center().y()),
         QStringLiteral("new"),
         {sample.solidLayer}},
        {"below the rows", QPoint(x, last.bottom() + 5), QStringLiteral("new"), {sample.solidLayer}},
        {"unlocked layer",
         QPoint(x, graph->rowRect(plainRow).center().y()),
         QStringLiteral("layer"),
         {sample.plainLayer}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection and recorded zones are reset for each case, and the menu count is noted so
        // exactly one new menu run can be checked.
        selection().setLayers({sample.solidLayer});
        zones.clear();
        const qsizetype runs = dialogs.menus.size();
        rightClick(c.at);
        EXPECT_EQ(zones, QStringList{c.zone});
        ASSERT_EQ(dialogs.menus.size(), runs + 1);
        EXPECT_EQ(dialogs.menus.last(), QStringList{c.zone});
        EXPECT_EQ(selection().layers(), c.selectedAfter);
    }
}

TEST_F(TimeGraphDropsTest, WithTheGraphEditorOnOnlyTheHeaderHasAMenu)
{
    // With the graph editor visible, a right click on a layer row opens no menu and leaves the
    // selection alone, while the header still gives the ruler zone.
    controller->setGraphEditorVisible(true);
    ASSERT_TRUE(controller->viewState().graphEditorVisible);
    selection().setLayers({sample.solidLayer});
    const int x = qRound(controller->timeToX(2.5));

    rightClick(QPoint(x, graph->rowRect(rowOf(sample.plainLayer)).center().y()));
    EXPECT_TRUE(zones.isEmpty());
    EXPECT_TRUE(dialogs.menus.isEmpty());
    EXPECT_EQ(selection().layers(), QList<Id>{sample.solidLayer});

    rightClick(QPoint(x, 15));
    EXPECT_EQ(zones, QStringList{QStringLiteral("ruler")});
}

// Builds a marker with only its time set.
model::Marker marker(double time)
{
    model::Marker m;
    m.time = time;
    return m;
}

TEST_F(TimeGraphDropsTest, AMarkerOffersEditAndDeleteOnly)
{
    ASSERT_TRUE(project().addLayerMarker(sample.mainComp, sample.plainLayer, marker(2.0)));
    const QRect plain = graph->rowRect(rowOf(sample.plainLayer));
    const auto compMarkerTimes = [this] {
        QList<double> times;
        for (const model::Marker& marker : controller->comp()->markers)
            times.append(marker.time);
        return times;
    };

    // A few pixels off the composition marker at 3 s still hits it.
    dialogs.pickMenuText(QStringLiteral("Delete Marker"));
    // Five pixels right of the composition marker at 3 s still hits it, leaving the markers at 1 s
    // and 6 s.
    rightClick(QPoint(qRound(controller->timeToX(3.0)) + 5, 45));
    ASSERT_EQ(dialogs.menus.size(), 1);
    EXPECT_EQ(dialogs.menus.last(), (QStringList{QStringLiteral("Edit Marker…"), QStringLiteral("Delete Marker")}));
    EXPECT_TRUE(zones.isEmpty());
    EXPECT_EQ(compMarkerTimes(), (QList<double>{1.0, 6.0}));
    EXPECT_TRUE(project().undoText().contains(QStringLiteral("Remove Marker")));

    dialogs.pickMenuText(QStringLiteral("Delete Marker"));
    // Four pixels left of the layer marker at 2 s, near the top of the plain layer's row, hits the
    // layer marker.
    rightClick(QPoint(qRound(controller->timeToX(2.0)) - 4, plain.top() + 6));
    ASSERT_EQ(dialogs.menus.size(), 2);
    EXPECT_EQ(dialogs.menus.last(), (QStringList{QStringLiteral("Edit Marker…"), QStringLiteral("Delete Marker")}));
    EXPECT_TRUE(zones.isEmpty());
    EXPECT_TRUE(layer(sample.plainLayer).markers.isEmpty());
}

TEST_F(TimeGraphDropsTest, RightClickingAKeySelectsItAloneUnlessItIsAlreadySelected)
{
    expandPlainTransform();
    // The key menu carries its own entries plus the "keyframe" and "edit" actions the menu filler
    // added for the two zones it was asked for.
    const QStringList keyMenu{QStringLiteral("Edit Value…"),
                              QStringLiteral("keyframe"),
                              QStringLiteral("Select Previous Keyframes"),
                              QStringLiteral("Select Following Keyframes"),
                              QStringLiteral("Select Equal Keyframes"),
                              QStringLiteral("edit")};
    const model::PropertyRef opacity{sample.mainComp, sample.plainLayer, QStringLiteral("transform.opacity")};

    selection().setKeyframes({positionKey(1.0), {sample.mainComp, sample.plainLayer, opacity.path, 1.0}});
    selection().setProperties({opacity});
    // Three pixels right and two down of the unselected key at 4 s still hits it; the selection
    // becomes that key alone and its property.
    rightClick(keyPoint(4.0) + QPoint(3, 2));
    ASSERT_EQ(dialogs.menus.size(), 1);
    EXPECT_EQ(dialogs.menus.last(), keyMenu);
    EXPECT_EQ(zones, (QStringList{QStringLiteral("keyframe"), QStringLiteral("edit")}));
    const QList<model::KeyRef> alone = selection().keyframes();
    ASSERT_EQ(alone.size(), 1);
    EXPECT_TRUE(alone.first().matches(positionKey(4.0).propertyRef(), 4.0));
    EXPECT_EQ(selection().properties(), QList<model::PropertyRef>{positionKey(4.0).propertyRef()});

    // A selected key keeps the whole key selection.
    selection().setKeyframes({positionKey(1.0), positionKey(4.0)});
    rightClick(keyPoint(4.0));
    ASSERT_EQ(dialogs.menus.size(), 2);
    EXPECT_EQ(selection().keyframes().size(), 2);
    EXPECT_TRUE(selection().isKeyframeSelected(positionKey(1.0)));
    EXPECT_TRUE(selection().isKeyframeSelected(positionKey(4.0)));

    // Past the key's reach the row is a plain property row.
    zones.clear();
    // Eight pixels right of the key misses it, so the row gives only the "new" zone.
    rightClick(keyPoint(4.0) + QPoint(8, 0));
    EXPECT_EQ(zones, QStringList{QStringLiteral("new")});
}

// --- Drops

TEST_F(TimeGraphDropsTest, InsertionLandsAboveOrBelowTheLayerUnderThePointer)
{
    expandPlainTransform();
    const QRect plain = graph->rowRect(rowOf(sample.plainLayer));
    const QRect position = graph->rowRect(rowOf(sample.plainLayer, positionPath(), TlRow::PropertyRow));
    const QRect last = graph->rowRect(int(controller->rows().size()) - 1);
    const int plainIndex = controller->rows().at(rowOf(sample.plainLayer)).layerIndex;
    const int layerCount = int(controller->comp()->layers.size());
    ASSERT_GT(plainIndex, 0);

    const struct
    {
        const char* what;
        int y;
        int index;
    } cases[] = {
        {"header", 10, 0},
        {"last header pixel", 51, 0},
        {"upper half", plain.top(), plainIndex},
        {"just above the middle", plain.top() + plain.height() / 2 - 1, plainIndex},
        {"middle", plain.top() + plain.height() / 2, plainIndex + 1},
        {"lower half", plain.bottom(), plainIndex + 1},
        {"property row, upper half", position.top() + 1, plainIndex + 1},
        {"below the rows", last.bottom() + 3, layerCount},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graph->insertIndexAt(c.y), c.index) << c.what;

    ui::TimelineController empty;
    // A controller with no composition has no place to insert, giving -1.
    EXPECT_EQ(TimeGraph(&empty).insertIndexAt(100), -1);
}

TEST_F(TimeGraphDropsTest, ItemIdsFromOutsideThisProcessAreRefused)
{
    // A hand-made event has no drag source, like a drag from another program.
    QMimeData data;
    data.setData(QLatin1String(ui::itemIdsMimeType), QByteArray::number(qulonglong(sample.precompItem)));
    const QList<Id> before = stack();
    // moveAccepted starts true so the check shows the enter event actively refused the data.
    bool moveAccepted = true;
    EXPECT_FALSE(dropAt(&data, graph->rowRect(rowOf(sample.plainLayer)).center(), &moveAccepted));
    EXPECT_FALSE(moveAccepted);
    EXPECT_EQ(stack(), before);
}

TEST_F(TimeGraphDropsTest, AnEffectGoesToTheLayerOfTheRowAndNeverToSoundOrTheHeader)
{
    expandPlainTransform();
    const QString blur = QStringLiteral("fy.gaussianBlur");
    QMimeData data;
    data.setData(QLatin1String(ui::effectMimeType), blur.toUtf8());
    const int x = qRound(controller->timeToX(2.5));
    const QPoint onPosition(x,
                            graph->rowRect(rowOf(sample.plainLayer, positionPath(), TlRow::PropertyRow)).center().y());

    bool moveAccepted = true;
    // Dropping on the audio layer's row and on the header is refused at both enter and drop.
    EXPECT_FALSE(dropAt(&data, QPoint(x, graph->rowRect(rowOf(sample.audioLayer)).center().y()), &moveAccepted));
    EXPECT_FALSE(moveAccepted);
    EXPECT_TRUE(layer(sample.audioLayer).effects.isEmpty());
    EXPECT_FALSE(dropAt(&data, QPoint(x, 20), &moveAccepted));
    EXPECT_FALSE(moveAccepted);

    controller->setGraphEditorVisible(true);
    // With the graph editor visible, the effect drop is refused anywhere under it.
    EXPECT_FALSE(dropAt(&data, QPoint(x, 200), &moveAccepted));
    EXPECT_FALSE(moveAccepted);
    controller->setGraphEditorVisible(false);
    EXPECT_TRUE(layer(sample.plainLayer).effects.isEmpty());

    QMimeData unknown;
    unknown.setData(QLatin1String(ui::effectMimeType), QByteArray("no.such.effect"));
    // An effect name the project does not know is refused at the drop and adds nothing.
    EXPECT_FALSE(dropAt(&unknown, onPosition));
    EXPECT_TRUE(layer(sample.plainLayer).effects.isEmpty());

    // The position row belongs to the plain layer, so the effect lands on that layer.
    ASSERT_TRUE(dropAt(&data, onPosition, &moveAccepted));
    EXPECT_TRUE(moveAccepted);
    ASSERT_EQ(layer(sample.plainLayer).effects.size(), 1);
}

TEST_F(TimeGraphDropsTest, TheEffectTargetBoxFollowsTheDragAndGoesOnLeave)
{
    expandPlainTransform();
    QMimeData data;
    data.setData(QLatin1String(ui::effectMimeType), QByteArray("fy.gaussianBlur"));
    const QRect target = graph->rowRect(rowOf(sample.plainLayer, positionPath(), TlRow::PropertyRow));
    const QPoint audio = graph->rowRect(rowOf(sample.audioLayer)).center();
    const auto shot = [this] {
        QImage image(graph->size(), QImage::Format_RGB32);
        graph->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    };
    // The box's right and top edges, clear of the current-time line at x 0.
    const QList<QPoint> edge{QPoint(target.right(), target.center().y()), QPoint(500, target.top())};
    const QImage before = shot();

    QDragEnterEvent enter(target.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QImage image = shot();
    for (const QPoint& p : edge)
        EXPECT_NE(image.pixelColor(p), before.pixelColor(p)) << p.x() << "," << p.y();

    // Moving over the audio row refuses the drag and removes the box; moving back shows it again
    // until the drag leaves.
    QDragMoveEvent move(audio, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &move);
    EXPECT_FALSE(move.isAccepted());
    image = shot();
    for (const QPoint& p : edge)
        EXPECT_EQ(image.pixelColor(p), before.pixelColor(p)) << p.x() << "," << p.y();

    QDragMoveEvent back(target.center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(graph, &back);
    ASSERT_TRUE(back.isAccepted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(graph, &leave);
    image = shot();
    for (const QPoint& p : edge)
        EXPECT_EQ(image.pixelColor(p), before.pixelColor(p)) << p.x() << "," << p.y();
}

// --- The hosted expression editor

class TimeGraphExpressionTest : public TimeGraphDropsTest
{
protected:
    model::PropertyRef titlePosition() const
    {
        return {sample.mainComp, sample.expressionLayer, sample.expressionPath};
    }

    QString expressionOf(const model::PropertyRef& ref) const
    {
        const model::Property* property = controller->snapshot().property(ref);
        // A missing property reads as "<missing>", so the comparisons fail instead of reading
        // through a null pointer.
        return property ? property->expression : QStringLiteral("<missing>");
    }
};

TEST_F(TimeGraphExpressionTest, AnEditOpensOverItsRowWithTheTextSelectedAndEscapeDropsIt)
{
    // Beginning an expression edit must close the graph editor before the editor opens over the
    // expression row.
    controller->setGraphEditorVisible(true);
    const QString original = expressionOf(titlePosition());
    ASSERT_FALSE(original.isEmpty());

    controller->beginExpressionEdit(titlePosition());
    ui::ExpressionEditor* editor = graph->expressionEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(controller->viewState().graphEditorVisible);
    EXPECT_EQ(graph->editedProperty(), titlePosition());
    EXPECT_EQ(editor->toPlainText(), original);
    EXPECT_EQ(editor->textCursor().selectedText(), original);
    const int row = controller->rowIndex(sample.expressionLayer, sample.expressionPath, TlRow::Expression);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(editor->isVisible());
    // The editor covers its row except the row's bottom pixel.
    EXPECT_EQ(editor->geometry(), graph->rowRect(row).adjusted(0, 0, 0, -1));

    // Escape drops the typed text, clears the edited property on both the graph and the
    // controller, and leaves the stored expression unchanged.
    QTest::keyClicks(editor, QStringLiteral("value"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(graph->expressionEditor(), nullptr);
    EXPECT_EQ(graph->editedProperty(), model::PropertyRef());
    EXPECT_EQ(controller->expressionEdit(), model::PropertyRef());
    EXPECT_EQ(expressionOf(titlePosition()), original);
}

TEST_F(TimeGraphExpressionTest, CtrlReturnStoresTheTypedExpression)
{
    controller->beginExpressionEdit(titlePosition());
    ui::ExpressionEditor* editor = graph->expressionEditor();
    ASSERT_NE(editor, nullptr);
    // The original text starts out selected, so the typed text replaces it and exactly "value" is
    // stored on Ctrl+Return.
    QTest::keyClicks(editor, QStringLiteral("value"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(expressionOf(titlePosition()), QStringLiteral("value"));
    EXPECT_EQ(graph->expressionEditor(), nullptr);
    EXPECT_EQ(controller->expressionEdit(), model::PropertyRef());
}

TEST_F(TimeGraphExpressionTest, PickingAnotherPropertyCommitsTheFirstAndTypesIntoTheSecond)
{
    const model::PropertyRef opacity{sample.mainComp, sample.plainLayer, QStringLiteral("transform.opacity")};
    const QString picked = QStringLiteral("thisComp.layer(\"Controller\").transform.opacity");
    controller->beginExpressionEdit(titlePosition());
    ASSERT_NE(graph->expressionEditor(), nullptr);
    QTest::keyClicks(graph->expressionEditor(), QStringLiteral("value"));

    // Picking a different property first stores the text typed so far, then opens the editor on
    // the picked property with the picked text.
    graph->insertPickedText(opacity, picked);
    EXPECT_EQ(expressionOf(titlePosition()), QStringLiteral("value"));
    ASSERT_NE(graph->expressionEditor(), nullptr);
    EXPECT_EQ(graph->editedProperty(), opacity);
    EXPECT_EQ(controller->expressionEdit(), opacity);
    EXPECT_EQ(graph->expressionEditor()->toPlainText(), picked);

    // Picking into the property being edited only types at the cursor.
    graph->insertPickedText(opacity, QStringLiteral(" * 2"));
    EXPECT_EQ(graph->expressionEditor()->toPlainText(), picked + QStringLiteral(" * 2"));
    // Nothing of it is stored before the commit.
    EXPECT_FALSE(expressionOf(opacity).contains(QStringLiteral("Controller")));
}

TEST_F(TimeGraphExpressionTest, OpeningAnotherCompositionDropsTheEditor)
{
    controller->beginExpressionEdit(titlePosition());
    ASSERT_NE(graph->expressionEditor(), nullptr);
    // Opening another composition closes the editor and clears the edited property.
    controller->openComp(sample.precompItem);
    ASSERT_EQ(controller->compId(), sample.precompItem);
    EXPECT_EQ(graph->expressionEditor(), nullptr);
    EXPECT_EQ(graph->editedProperty(), model::PropertyRef());
}

} // namespace
} // namespace time_graph_drops_test
