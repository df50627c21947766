/*
 * Tests the timeline outline widget's inline editors, the value editor that scrubs or types a
 * property value and the rename field for layers and groups, along with the regions the outline
 * repaints after model changes. The fixture puts a real outline and a second line edit in a shown,
 * active window, so focus changes, key clicks and synthetic mouse input reach real widgets. It
 * also keeps the controller's viewport height equal to the outline's height minus its header.
 * Helpers open the plain layer's transform group, read values at the current time and start a
 * scrub with a press and a move. Tests then check editor presence, geometry and visibility, model
 * values and the project's undo history. A paint event filter gathers repainted regions for the
 * repaint test.
 */
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/layer.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/vocabulary.h"
#include "support/timeline_fixture.h"
#include "support/widget_input.h"
#include "ui/kit/scrub_value.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_outline.h"
#include "ui/timeline/timeline_paths.h"
#include "ui/timeline/timeline_row.h"
#include "ui/timeline/timeline_value_editor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QPaintEvent>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace timeline_outline_editors_test {
namespace {

using namespace qv;
using model::Id;
using ui::TimelineOutline;
using ui::TlRow;
using ui::TlValueEditor;

// Collects the regions the outline is asked to paint.
class PaintRecorder : public QObject
{
public:
    // Union of every region painted since the tests last cleared it.
    QRegion painted;
    int events = 0;

protected:
    // Returning false lets each paint event still reach the outline, so recording does not change
    // what gets drawn.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++events;
        }
        return false;
    }
};

// Spells a region out rect by rect, so a failed comparison prints readable rectangles.
std::string describe(const QRegion& region)
{
    std::string text;
    for (const QRect& r : region)
        text += QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    return text;
}

class OutlineEditors : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // If the base setup already failed fatally, the window is not built.
        if (HasFatalFailure())
            return;
        window = std::make_unique<QWidget>();
        // Short enough that the lower layers lie below the bottom.
        window->resize(1000, 240);
        outline = new TimelineOutline(controller.get(), window.get());
        // The outline is 200 px tall in a 240 px window, which leaves room below for the second
        // field at y 210.
        outline->setGeometry(0, 0, 1000, 200);
        // This second focusable widget gives a rename somewhere to lose focus to.
        elsewhere = new QLineEdit(window.get());
        elsewhere->setGeometry(0, 210, 200, 24);
        // The viewport is the outline's height less its header, so the controller's row and scroll
        // sums match what the outline shows.
        controller->setViewportSize(1000, outline->height() - TimelineOutline::headerHeight);
        window->show();
        // The window must be exposed and active before focus and key events are delivered, which
        // the rename tests rely on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override
    {
        // The window, and with it the outline that holds the controller pointer, is destroyed
        // before the base teardown.
        window.reset();
        TimelineTest::TearDown();
    }

    void open(Id layer, const QString& path = QString()) { controller->setExpanded(layer, path, true, false); }

    // Opens the plain layer's transform group and returns the row of one of its properties.
    int transformRow(const char* property, Id layer = 0)
    {
        // A layer id of 0 picks the plain layer.
        layer = layer ? layer : sample.plainLayer;
        open(layer);
        open(layer, QStringLiteral("transform"));
        const int row = rowOf(layer, QStringLiteral("transform.") + QLatin1String(property), TlRow::PropertyRow);
        // Scrolls the row into view, so an editor opened on it has a place on screen.
        controller->ensureRowVisible(row);
        return row;
    }

    QVariant valueNow(Id layer, const QString& path) const
    {
        const model::Layer* found = controller->layerById(layer);
        const model::Property* property = found ? found->property(path) : nullptr;
        // Returns an invalid QVariant when the layer or the property is missing.
        return property ? property->valueAtTime(controller->currentTime()) : QVariant();
    }

    QString layerName(Id layer) const
    {
        const model::Layer* found = controller->layerById(layer);
        return found ? found->name : QString();
    }

    // Starts a scrub on the editor's first field; returns the field to go on with.
    ui::ScrubValue* startScrub()
    {
        TlValueEditor* editor = outline->valueEditor();
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return nullptr;
        // value(0) gives nullptr when the editor has no number fields.
        ui::ScrubValue* field = editor->numberFields().value(0);
        // A press at x 5 followed by a move to x 25 is a 20 px drag. This starts the scrub, after
        // which the editor reports that it is editing.
        test::press(field, QPointF(5, 8));
        test::moveTo(field, QPointF(25, 8));
        EXPECT_TRUE(editor->isEditing());
        return field;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    TimelineOutline* outline = nullptr;
    QLineEdit* elsewhere = nullptr;
};

// --- The value editor

TEST_F(OutlineEditors, ScrubbingOrTypingAValueIsOneUndoStepNamedAfterTheProperty)
{
    const int row = transformRow("position");
    outline->openValueEditor(row);
    TlValueEditor* editor = outline->valueEditor();
    ASSERT_NE(editor, nullptr);
    const QString path = QStringLiteral("transform.position");
    // The editor is bound to the plain layer's position in the main composition, and its value
    // there is (300, 300).
    EXPECT_EQ(outline->valueEditorProperty(), (model::PropertyRef{sample.mainComp, sample.plainLayer, path}));
    EXPECT_EQ(editor->value().toPointF(), QPointF(300, 300));

    // It sits over the value column of its row, one pixel into it.
    const QRect rect = outline->rowRect(row);
    EXPECT_TRUE(editor->isVisible());
    // Top-left corner at the value column's x, one pixel below the row's top. Height is 20, width
    // at least 40.
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(outline->layout().valueX, rect.top() + 1));
    EXPECT_EQ(editor->height(), 20);
    EXPECT_GE(editor->width(), 40);

    // The history length is noted first: the whole scrub must add exactly one entry.
    const int before = int(project().historyLabels().size());
    ui::ScrubValue* x = startScrub();
    ASSERT_NE(x, nullptr);
    test::moveTo(x, QPointF(45, 8));
    // The release closes the scrub's batch, so the project is no longer in a batch.
    test::release(x, QPointF(45, 8));
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().historyLabels().size(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Position"));
    const QPointF scrubbed = valueNow(sample.plainLayer, path).toPointF();
    // Dragging right raises only x, and y stays at 300.
    EXPECT_GT(scrubbed.x(), 300);
    EXPECT_EQ(scrubbed.y(), 300);

    // Typing into the second field sets y to 640. This is a second step under the same name.
    test::typeInto(editor->numberFields()[1], QStringLiteral("640"));
    EXPECT_EQ(project().historyLabels().size(), before + 2);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Position"));
    EXPECT_EQ(valueNow(sample.plainLayer, path).toPointF(), QPointF(scrubbed.x(), 640));

    // Moving the current time shows the value there.
    controller->setCurrentTime(4.0);
    EXPECT_EQ(editor->value().toPointF(), valueNow(sample.plainLayer, path).toPointF());
}

TEST_F(OutlineEditors, NoEditorOpensOnLockedLayersOrValuesItCannotEdit)
{
    const int locked = transformRow("position", sample.lockedLayer);
    const int plainLayer = rowOf(sample.plainLayer);
    const int transformGroup = rowOf(sample.lockedLayer, QStringLiteral("transform"), TlRow::Group);
    // The rows tried are the locked layer's position, a layer row, a group row, and the indices -1
    // and one past the last row.
    for (int row : {locked, plainLayer, transformGroup, -1, int(controller->rows().size())}) {
        SCOPED_TRACE(row);
        outline->openValueEditor(row);
        EXPECT_EQ(outline->valueEditor(), nullptr);
    }
}

TEST_F(OutlineEditors, AnEditorInUseIsNeitherReplacedNorMovedByAnotherRow)
{
    const int position = transformRow("position");
    const int rotation = rowOf(sample.plainLayer, QStringLiteral("transform.rotation"), TlRow::PropertyRow);
    outline->openValueEditor(position);
    TlValueEditor* first = outline->valueEditor();
    ui::ScrubValue* x = startScrub();
    ASSERT_NE(x, nullptr);
    const QRect geometry = first->geometry();

    // While the scrub is active, asking for rotation keeps the same editor on position, at the
    // same place.
    outline->openValueEditor(rotation);
    EXPECT_EQ(outline->valueEditor(), first);
    EXPECT_EQ(outline->valueEditorProperty().path, QStringLiteral("transform.position"));
    EXPECT_EQ(first->geometry(), geometry);
    // Releasing ends the scrub, so the editor is idle again.
    test::release(x, QPointF(25, 8));

    // Idle again, the next row takes over.
    outline->openValueEditor(rotation);
    ASSERT_NE(outline->valueEditor(), nullptr);
    EXPECT_NE(outline->valueEditor(), first);
    EXPECT_EQ(outline->valueEditorProperty().path, QStringLiteral("transform.rotation"));
    EXPECT_EQ(outline->valueEditor()->valueType(), model::ValueTypeAngle);
    // The new editor has rotation's angle type and sits one pixel below rotation's row.
    EXPECT_EQ(outline->valueEditor()->geometry().top(), outline->rowRect(rotation).top() + 1);
}

TEST_F(OutlineEditors, AnEditorHidesUnderTheHeaderAndBelowTheBottomAndComesBack)
{
    const int row = transformRow("position");
    const int y = controller->rows().at(row).y;
    outline->openValueEditor(row);
    TlValueEditor* editor = outline->valueEditor();
    ASSERT_NE(editor, nullptr);

    // The row's top in the widget is y - scroll + 22; it must be at least 20 and its bottom (top + 21) inside.
    const int h = outline->height();
    const struct
    {
        int scroll;
        bool visible;
    } cases[] = {
        {y + 2, true}, {y + 3, false}, {y + 43 - h, true}, {y + 42 - h, false}, {0, false}, {y, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scroll);
        // Each scroll must be reachable, or the controller would clamp it and the y check would
        // not hold.
        ASSERT_GE(c.scroll, 0);
        ASSERT_LE(c.scroll, controller->maxScrollY());
        controller->setScrollY(c.scroll);
        EXPECT_EQ(outline->valueEditor(), editor);
        EXPECT_EQ(editor->isVisible(), c.visible);
        // The editor follows its row even while hidden.
        EXPECT_EQ(editor->y(), y - c.scroll + TimelineOutline::headerHeight + 1);
    }
}

TEST_F(OutlineEditors, AnEditorOutlivesItsRowOnlyWhileInUse)
{
    const QString path = QStringLiteral("transform.position");
    const int position = transformRow("position");
    const int before = int(project().historyLabels().size());
    outline->openValueEditor(position);
    TlValueEditor* editor = outline->valueEditor();
    ui::ScrubValue* x = startScrub();
    ASSERT_NE(x, nullptr);

    // The row goes mid-drag: the editor hides, and a hidden field gets no more pointer events, so the drag ends
    // there with what it changed, as one step.
    const QPointF during = valueNow(sample.plainLayer, path).toPointF();
    controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), false, false);
    ASSERT_EQ(controller->rowIndex(sample.plainLayer, path, TlRow::PropertyRow), -1);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->isEditing());
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().historyLabels().size(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Position"));
    EXPECT_EQ(valueNow(sample.plainLayer, path).toPointF(), during);

    // The next placement finds the row still gone and closes it.
    outline->resize(outline->width() - 10, outline->height());
    EXPECT_EQ(outline->valueEditor(), nullptr);
    EXPECT_EQ(outline->valueEditorProperty(), model::PropertyRef());

    // An idle editor closes with its row.
    outline->openValueEditor(transformRow("position"));
    ASSERT_NE(outline->valueEditor(), nullptr);
    // An idle editor on a closed row goes away at once, without needing a resize.
    controller->setExpanded(sample.plainLayer, QStringLiteral("transform"), false, false);
    EXPECT_EQ(outline->valueEditor(), nullptr);
}

TEST_F(OutlineEditors, ACompositionSwitchClosesEditorsWithoutApplyingThem)
{
    outline->openValueEditor(transformRow("position"));
    ASSERT_NE(outline->valueEditor(), nullptr);
    outline->startRename(sample.plainLayer, QString());
    QLineEdit* rename = outline->renameEditor();
    ASSERT_NE(rename, nullptr);
    // The text is typed but never confirmed.
    rename->setText(QStringLiteral("Elsewhere"));
    const int before = int(project().historyLabels().size());

    controller->openComp(sample.precompItem);
    EXPECT_EQ(outline->valueEditor(), nullptr);
    EXPECT_EQ(outline->renameEditor(), nullptr);
    // Queued events run before the checks that no step was recorded and that the name is still
    // Plain.
    settle();
    controller->openComp(sample.mainComp);
    EXPECT_EQ(project().historyLabels().size(), before);
    EXPECT_EQ(layerName(sample.plainLayer), QStringLiteral("Plain"));
}

// --- Inline rename

TEST_F(OutlineEditors, ALayerRenameAppliesOnlyARealNewName)
{
    const struct
    {
        const char* name;
        QString typed;
        std::function<void(QLineEdit*)> finish;
        QString expected;
    } cases[] = {
        {"Return applies", QStringLiteral("  Hero  "), [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); },
         QStringLiteral("Hero")},
        {"Enter applies", QStringLiteral("Keypad"), [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Enter); },
         QStringLiteral("Keypad")},
        {"leaving the field applies", QStringLiteral("Left"),
         [this](QLineEdit*) { elsewhere->setFocus(Qt::MouseFocusReason); }, QStringLiteral("Left")},
        {"Escape discards", QStringLiteral("Gone"), [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Escape); },
         QString()},
        {"blanks rename nothing", QStringLiteral("   "), [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); },
         QString()},
        {"the same name renames nothing", QStringLiteral("Plain"),
         [](QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original name.
        if (layerName(sample.plainLayer) != QStringLiteral("Plain")) {
            // A restoring rename adds its own history entry, which is why the count is taken after
            // it.
            ASSERT_TRUE(project().setLayerName(sample.mainComp, sample.plainLayer, QStringLiteral("Plain")));
        }
        // Focus starts on the outline, so the closing focus check has a known starting point.
        outline->setFocus(Qt::OtherFocusReason);
        const int before = int(project().historyLabels().size());

        outline->startRename(sample.plainLayer, QString());
        QLineEdit* editor = outline->renameEditor();
        ASSERT_NE(editor, nullptr);
        // The field opens focused, with the whole current name selected.
        EXPECT_EQ(editor->selectedText(), QStringLiteral("Plain"));
        EXPECT_TRUE(editor->hasFocus());
        // Over the name, inset a pixel from the row's top and bottom.
        const QRect name = outline->columnRect(controller->rows().at(rowOf(sample.plainLayer)),
                                               TimelineOutline::columnName, outline->layout());
        // The field is the name column's rect minus 1 px at top and bottom and 2 px on the right.
        EXPECT_EQ(editor->geometry(), name.adjusted(0, 1, -2, -1));

        editor->setText(c.typed);
        c.finish(editor);
        // Every way of finishing closes the field at once.
        EXPECT_EQ(outline->renameEditor(), nullptr);
        settle();
        if (c.expected.isEmpty()) {
            EXPECT_EQ(project().historyLabels().size(), before);
            EXPECT_EQ(layerName(sample.plainLayer), QStringLiteral("Plain"));
        } else {
            EXPECT_EQ(project().historyLabels().size(), before + 1);
            EXPECT_EQ(layerName(sample.plainLayer), c.expected);
        }
        // Keys hand the focus back to the outline; a click elsewhere keeps it there.
        EXPECT_EQ(outline->hasFocus(), std::string(c.name) != "leaving the field applies");
    }
}

TEST_F(OutlineEditors, TheRenameFieldShowsTheLayerNameWhileSourceNamesAreShown)
{
    controller->viewState().showSourceNames = true;
    // Rows are rebuilt, so the switch to source names shows up in the rows.
    controller->rebuildRows();
    const int before = int(project().historyLabels().size());
    const struct
    {
        Id layer;
        QString shown;
    } cases[] = {
        {sample.solidLayer, QStringLiteral("Solid")},
        // A nameless layer shows its item's name either way.
        {sample.footageLayer, QStringLiteral("clip.mp4")},
    };
    for (const auto& c : cases) {
        outline->startRename(c.layer, QString());
        ASSERT_NE(outline->renameEditor(), nullptr);
        EXPECT_EQ(outline->renameEditor()->text(), c.shown);
        // Starting another rename applies this one, which is unchanged.
    }
    QTest::keyClick(outline->renameEditor(), Qt::Key_Return);
    EXPECT_EQ(project().historyLabels().size(), before);
    EXPECT_EQ(layerName(sample.solidLayer), QStringLiteral("Solid"));
    // The footage layer's name stays empty: its item name showed in the field but was never
    // stored.
    EXPECT_EQ(layerName(sample.footageLayer), QString());
}

TEST_F(OutlineEditors, GroupRenamesGoToTheirOwnEditsAndKeepTheOtherAttributes)
{
    const Id comp = sample.mainComp;
    const Id effect = project().addEffect(comp, sample.plainLayer, QStringLiteral("fy.gaussianBlur"), -1);
    const Id mask = project().addMaskFromPath(comp, sample.plainLayer, model::PathShape::fromRect({0, 0, 50, 50}),
                                              QString(), model::MaskModeAdd);
    const Id animator =
        project().addTextAnimator(comp, sample.textLayer, {QStringLiteral("opacity")}, QStringLiteral("Animator 1"));
    ASSERT_NE(effect, 0);
    ASSERT_NE(mask, 0);
    ASSERT_NE(animator, 0);
    // The mask gets a colour, subtract mode and inversion, and the animator is disabled. The read
    // functions check that renaming keeps these.
    ASSERT_TRUE(project().setMaskAttributes(comp, sample.plainLayer, mask,
                                            {QString(), QColor(10, 200, 30), model::MaskModeSubtract, true, false}));
    ASSERT_TRUE(project().setTextAnimatorAttributes(comp, sample.textLayer, animator, QString(), false));
    // The three layers are opened, so their group rows exist.
    for (Id layer : {sample.plainLayer, sample.shapeLayer, sample.textLayer})
        controller->setExpanded(layer, QString(), true, true);
    const model::Layer* shape = controller->layerById(sample.shapeLayer);
    ASSERT_NE(shape, nullptr);
    const Id group = shape->contents.value(0).id;

    // Returns the path of the group row for an object of a layer, or an empty string when there is
    // no such row.
    const auto pathOf = [&](Id layer, Id object) {
        for (const TlRow& row : controller->rows()) {
            if (row.kind == TlRow::Group && row.layerId == layer && row.objectId == object)
                return row.path;
        }
        return QString();
    };
    const struct
    {
        const char* name;
        Id layer;
        Id object;
        QString shown;
        std::function<QString(const model::Layer&)> read;
    } cases[] = {
        {"mask", sample.plainLayer, mask, QStringLiteral("Mask 1"),
         [&](const model::Layer& l) {
             const model::Mask* m = l.maskById(mask);
             EXPECT_TRUE(m && m->mode == model::MaskModeSubtract && m->inverted && m->color == QColor(10, 200, 30));
             return m ? m->name : QString();
         }},
        {"effect", sample.plainLayer, effect, QString(),
         [&](const model::Layer& l) { return l.effectById(effect) ? l.effectById(effect)->name : QString(); }},
        {"shape group", sample.shapeLayer, group, QStringLiteral("Rectangle 1"),
         [&](const model::Layer& l) { return l.shapeNodeById(group) ? l.shapeNodeById(group)->name : QString(); }},
        {"text animator", sample.textLayer, animator, QStringLiteral("Animator 1"),
         [&](const model::Layer& l) {
             const model::TextAnimator* a = l.textAnimatorById(animator);
             EXPECT_TRUE(a && !a->enabled);
             return a ? a->name : QString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(c.layer, c.object);
        ASSERT_FALSE(path.isEmpty());
        const int before = int(project().historyLabels().size());
        outline->startRename(c.layer, path);
        QLineEdit* editor = outline->renameEditor();
        ASSERT_NE(editor, nullptr);
        const TlRow& row = controller->rows().at(rowOf(c.layer, path, TlRow::Group));
        EXPECT_EQ(editor->text(), row.label);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(editor->text(), c.shown);
        }
        EXPECT_EQ(editor->geometry(),
                  outline->columnRect(row, TimelineOutline::columnName, outline->layout()).adjusted(0, 1, -2, -1));

        // Each case gets a distinct new name, so a rename that hit the wrong object would show up.
        const QString renamed = QStringLiteral("Renamed %1").arg(QLatin1String(c.name));
        editor->setText(renamed);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(project().historyLabels().size(), before + 1);
        const model::Layer* layer = controller->layerById(c.layer);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(c.read(*layer), renamed);
    }

    // A row the layer no longer has starts nothing.
    outline->startRename(sample.plainLayer, QStringLiteral("masks/999999"));
    EXPECT_EQ(outline->renameEditor(), nullptr);
}

TEST_F(OutlineEditors, ARenameRequestFromTheControllerOpensTheField)
{
    // The controller's rename signal opens the field on the null layer, showing its name.
    emit controller->renameRequested(sample.nullLayer);
    ASSERT_NE(outline->renameEditor(), nullptr);
    EXPECT_EQ(outline->renameEditor()->text(), QStringLiteral("Controller"));
}

// --- Repaints

TEST_F(OutlineEditors, AChangeConfinedToSomeLayersRepaintsOnlyTheirVisibleRows)
{
    PaintRecorder recorder;
    outline->installEventFilter(&recorder);
    settle();
    // Union of the layer rows of the given layers.
    const auto rowsOf = [&](const QList<Id>& layers) {
        QRegion region;
        for (Id layer : layers)
            region += outline->rowRect(rowOf(layer));
        return region;
    };
    const QString position = QStringLiteral("transform.position");
    const Id comp = sample.mainComp;

    const struct
    {
        const char* name;
        std::function<void()> change;
        QRegion expected;
    } cases[] = {
        {"one layer's value",
         [&] {
             project().setValueAtTime({comp, sample.shapeLayer, position}, 0, QPointF(1, 2));
         },
         rowsOf({sample.shapeLayer})},
        // Title's position expression reads the Controller and Shape is its child: their rows change too.
        {"a layer others read",
         [&] {
             project().setValueAtTime({comp, sample.nullLayer, position}, 0, QPointF(3, 4));
         },
         rowsOf({sample.textLayer, sample.nullLayer, sample.shapeLayer})},
        {"a layer scrolled out of view",
         [&] {
             // The footage layer's row lies below the outline, as asserted below, so nothing is
             // painted.
             project().setValueAtTime({comp, sample.footageLayer, QStringLiteral("transform.opacity")}, 0, 50.0);
         },
         QRegion()},
        {"a new layer",
         [&] {
             // A new layer shifts every row, so the whole outline repaints.
             project().addNullLayer(comp, model::LayerPlacement{0.0, 0});
         },
         QRegion(outline->rect())},
    };
    // The footage row's top must lie below the outline's bottom, or the out-of-view case would
    // prove nothing.
    ASSERT_GT(outline->rowRect(rowOf(sample.footageLayer)).top(), outline->height());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The region is cleared before each change, so only that change's paints are compared.
        recorder.painted = QRegion();
        c.change();
        settle();
        // The regions are compared as text, so a mismatch prints both sets of rectangles.
        EXPECT_EQ(describe(recorder.painted), describe(c.expected));
    }
}

} // namespace
} // namespace timeline_outline_editors_test
