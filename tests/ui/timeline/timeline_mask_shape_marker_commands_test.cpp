/*
 * Checks the timeline controller's commands for masks, shape contents, text animators and markers,
 * using the shared timeline fixture. Helpers read layers, evaluate a mask's path at the current
 * time and list the composition's markers. expectOneEntry wraps a command and checks that it adds
 * exactly one undo entry with the expected label. The tests show that commands act on the selected
 * property rows when there are any, and otherwise on the selected layers. They also show how the
 * controller expands, reveals and selects the rows it creates.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/mask_attributes.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/shape_schema.h"
#include "support/timeline_fixture.h"
#include "ui/kit/timecode_edit.h"
#include "ui/timeline/timeline_mask_rect.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace timeline_mask_shape_marker_commands_test {
namespace {

using namespace qv;
using model::Id;
using Selected = ui::TimelineController::SelectedProperty;

// Adds layer, mask and marker helpers on top of the shared timeline fixture.
class TimelineMaskCommandsTest : public test::TimelineTest
{
protected:
    // std::as_const picks the const viewState overload, so reading state cannot go through the
    // mutable accessor.
    const ui::TimelineController::ViewState& state() const { return std::as_const(*controller).viewState(); }

    // With the default empty path, this checks whether the layer's own row is expanded, not one of
    // its groups.
    bool isOpen(Id layer, const QString& path = QString()) const
    {
        return state().expanded.contains(ui::TimelineController::expansionKey(layer, path));
    }

    // Fails the test on a missing id but still returns a default layer, so callers never
    // dereference null.
    const model::Layer& layer(Id id) const
    {
        const model::Layer* found = controller->layerById(id);
        EXPECT_NE(found, nullptr);
        static const model::Layer none;
        return found ? *found : none;
    }

    // Adds a 50 × 50 square mask in Add mode to the layer in Main. If the add fails, the project's
    // last error is printed.
    Id addMask(Id layerId, bool inverted = false)
    {
        const Id mask = project().addMaskFromPath(sample.mainComp, layerId, model::PathShape::fromRect({0, 0, 50, 50}),
                                                  QString(), model::MaskModeAdd);
        EXPECT_NE(mask, 0u) << project().lastError().toStdString();
        // Rewrites the attributes, keeping the mask's name, colour and mode and setting it
        // inverted.
        if (inverted) {
            const model::Mask* made = layer(layerId).maskById(mask);
            EXPECT_TRUE(project().setMaskAttributes(sample.mainComp, layerId, mask,
                                                    {made->name, made->color, made->mode, true, false}));
        }
        return mask;
    }

    // Row path of a mask. Adding "/path" names its shape property.
    static QString maskPath(Id mask) { return QStringLiteral("masks/%1").arg(mask); }

    model::PathShape maskShape(Id layerId, Id mask) const
    {
        const model::Property* path = layer(layerId).property(maskPath(mask) + QStringLiteral("/path"));
        // Evaluated at the current time, so a keyed path gives its value at the playhead. A
        // missing property gives an empty shape.
        return path ? path->valueAtTime(controller->currentTime()).value<model::PathShape>() : model::PathShape();
    }

    // Times are listed in the composition's own order, and the tests compare them as ordered
    // lists.
    QList<double> compMarkerTimes() const
    {
        QList<double> times;
        for (const model::Marker& marker : controller->comp()->markers)
            times.append(marker.time);
        return times;
    }

    const model::Marker* compMarkerAt(double time) const
    {
        for (const model::Marker& marker : controller->comp()->markers) {
            // Matches within 1e-9, so a time such as 4.01 is found despite floating-point
            // rounding.
            if (qAbs(marker.time - time) < 1e-9)
                return &marker;
        }
        return nullptr;
    }

    // Runs command and expects exactly one new undo entry with the label.
    void expectOneEntry(const QString& label, const std::function<void()>& command)
    {
        // Counts history labels rather than reading the history index, so a command that adds
        // nothing fails the check.
        const qsizetype before = project().historyLabels().size();
        command();
        EXPECT_EQ(project().historyLabels().size(), before + 1);
        EXPECT_EQ(project().undoText(), label);
    }
};

TEST_F(TimelineMaskCommandsTest, NewMaskCoversEachLayerInOneEntryAndSelectsTheNewRows)
{
    // The audio layer is passed over: it cannot have masks.
    selection().setLayers({sample.textLayer, sample.plainLayer, sample.audioLayer});
    // One entry covers both layers that can take a mask.
    expectOneEntry(QStringLiteral("New Mask"), [&] { controller->newMask(); });

    const model::Layer& text = layer(sample.textLayer);
    const model::Layer& plain = layer(sample.plainLayer);
    ASSERT_EQ(text.masks.size(), 1);
    ASSERT_EQ(plain.masks.size(), 1);
    EXPECT_TRUE(layer(sample.audioLayer).masks.isEmpty());
    EXPECT_EQ(text.masks[0].mode, model::MaskModeAdd);

    // The text layer has no size of its own: the composition's rectangle around its origin.
    EXPECT_EQ(maskShape(sample.textLayer, text.masks[0].id), model::PathShape::fromRect({-960, -540, 1920, 1080}));
    // The plain layer's source is 400 × 300, so its mask fits that rectangle from 0, 0.
    EXPECT_EQ(maskShape(sample.plainLayer, plain.masks[0].id), model::PathShape::fromRect({0, 0, 400, 300}));

    // The layer, its masks group and the new mask row are all expanded, and the mask row exists.
    for (const model::Layer* l : {&text, &plain}) {
        EXPECT_TRUE(isOpen(l->id));
        EXPECT_TRUE(isOpen(l->id, QStringLiteral("masks")));
        EXPECT_TRUE(isOpen(l->id, maskPath(l->masks[0].id)));
        EXPECT_GE(controller->rowIndex(l->id, maskPath(l->masks[0].id), ui::TlRow::Group), 0);
    }
    // Both new mask rows are selected, in the order of the selected layers.
    const QList<Selected> rows{{sample.textLayer, maskPath(text.masks[0].id)},
                               {sample.plainLayer, maskPath(plain.masks[0].id)}};
    EXPECT_EQ(controller->propertySelection(), rows);
}

TEST_F(TimelineMaskCommandsTest, NewMaskRectIsTheSourceElseTheCompositionAroundTheOrigin)
{
    const struct
    {
        Id layer;
        QRectF rect;
    } cases[] = {
        {sample.footageLayer, {0, 0, 160, 90}},
        {sample.precompLayer, {0, 0, 1920, 1080}},
        {sample.textLayer, {-960, -540, 1920, 1080}},
        {sample.shapeLayer, {-960, -540, 1920, 1080}},
    };
    // Footage uses its 160 × 90 source. The precomp uses its composition's size from 0, 0. Text
    // and shape layers have no size of their own, so they get the composition's rectangle centred
    // on the origin.
    for (const auto& c : cases) {
        EXPECT_EQ(ui::Timeline::newMaskRect(controller->snapshot(), *controller->comp(), layer(c.layer)), c.rect)
            << layer(c.layer).name.toStdString();
    }
}

TEST_F(TimelineMaskCommandsTest, NewMaskOnARevealedLayerAddsItsRowToTheReveal)
{
    // Reveals a row first, so the new mask row is appended to the reveal instead of expanding the
    // masks group.
    controller->viewState().revealed.insert(sample.plainLayer, {QStringLiteral("transform.position")});
    selection().setLayers({sample.plainLayer});
    controller->newMask();

    ASSERT_EQ(layer(sample.plainLayer).masks.size(), 1);
    const QString row = maskPath(layer(sample.plainLayer).masks[0].id);
    EXPECT_EQ(state().revealed.value(sample.plainLayer), (QStringList{QStringLiteral("transform.position"), row}));
    EXPECT_FALSE(isOpen(sample.plainLayer, QStringLiteral("masks")));
    EXPECT_TRUE(isOpen(sample.plainLayer, row));
}

TEST_F(TimelineMaskCommandsTest, RemoveMasksTakesTheSelectedRowsOrEveryMaskOfTheLayers)
{
    const Id first = addMask(sample.plainLayer);
    const Id second = addMask(sample.plainLayer);
    const Id other = addMask(sample.solidLayer);
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    // Selects the rows out of row order. Only these two rows are removed; the second mask stays.
    controller->setSelectedProperties({{sample.solidLayer, maskPath(other)}, {sample.plainLayer, maskPath(first)}});

    expectOneEntry(QStringLiteral("Remove Mask"), [&] { controller->removeMasks(false); });
    ASSERT_EQ(layer(sample.plainLayer).masks.size(), 1);
    EXPECT_EQ(layer(sample.plainLayer).masks[0].id, second);
    EXPECT_TRUE(layer(sample.solidLayer).masks.isEmpty());
    // The removed rows left the row selection, so nothing more is removed without all.
    EXPECT_TRUE(controller->propertySelection().isEmpty());
    const qsizetype entries = project().historyLabels().size();
    // With no mask rows left selected and the all flag false, nothing is removed and no entry is
    // added.
    controller->removeMasks(false);
    EXPECT_EQ(project().historyLabels().size(), entries);

    // Gives the solid a mask again, so "remove all" has masks on both layers to clear.
    addMask(sample.solidLayer);
    expectOneEntry(QStringLiteral("Remove All Masks"), [&] { controller->removeMasks(true); });
    EXPECT_TRUE(layer(sample.plainLayer).masks.isEmpty());
    EXPECT_TRUE(layer(sample.solidLayer).masks.isEmpty());
}

TEST_F(TimelineMaskCommandsTest, MaskAttributeCommandsFlipEachMaskOnItsOwn)
{
    const Id inverted = addMask(sample.plainLayer, true);
    const Id plain = addMask(sample.plainLayer);
    const Id untouched = addMask(sample.solidLayer);
    selection().setLayers({sample.plainLayer});
    // Row order, not click order.
    controller->setSelectedProperties({{sample.plainLayer, maskPath(plain)}, {sample.plainLayer, maskPath(inverted)}});
    // The inverted mask was added first, so its row comes first even though it was listed second.
    EXPECT_EQ(controller->selectedMasks(),
              (QList<QPair<Id, Id>>{{sample.plainLayer, inverted}, {sample.plainLayer, plain}}));

    // Each selected mask flips on its own: the inverted one turns off and the other turns on. They
    // are not set to one shared value.
    expectOneEntry(QStringLiteral("Invert Mask"), [&] { controller->toggleMaskInverted(); });
    EXPECT_FALSE(layer(sample.plainLayer).maskById(inverted)->inverted);
    EXPECT_TRUE(layer(sample.plainLayer).maskById(plain)->inverted);

    // Without mask rows, every mask of the selected layers.
    controller->setSelectedProperties({});
    // Only the plain layer is selected, so the solid's mask keeps Add.
    expectOneEntry(QStringLiteral("Mask Mode"), [&] { controller->setMaskMode(model::MaskModeSubtract); });
    EXPECT_EQ(layer(sample.plainLayer).maskById(inverted)->mode, model::MaskModeSubtract);
    EXPECT_EQ(layer(sample.plainLayer).maskById(plain)->mode, model::MaskModeSubtract);
    EXPECT_EQ(layer(sample.solidLayer).maskById(untouched)->mode, model::MaskModeAdd);

    // Both masks start unlocked, so the toggle locks both.
    expectOneEntry(QStringLiteral("Lock Mask"), [&] { controller->toggleMaskLocked(); });
    EXPECT_TRUE(layer(sample.plainLayer).maskById(inverted)->locked);
    EXPECT_TRUE(layer(sample.plainLayer).maskById(plain)->locked);
}

TEST_F(TimelineMaskCommandsTest, ResetMaskKeysTheLayerRectangleOnAKeyedPath)
{
    const Id mask = addMask(sample.plainLayer);
    const model::PropertyRef path{sample.mainComp, sample.plainLayer, maskPath(mask) + QStringLiteral("/path")};
    // Animating the path adds a key at 0 s.
    ASSERT_TRUE(project().setAnimated(path, true, 0.0));
    selection().setLayers({sample.plainLayer});
    controller->setCurrentTime(2.0);

    // Because the path is keyed, the reset adds a second key at the current 2 s, holding the
    // layer's 400 × 300 rectangle.
    expectOneEntry(QStringLiteral("Reset Mask"), [&] { controller->resetMask(); });
    const model::Property* property = layer(sample.plainLayer).property(path.path);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property->keyframes.size(), 2);
    EXPECT_EQ(maskShape(sample.plainLayer, mask), model::PathShape::fromRect({0, 0, 400, 300}));
}

TEST_F(TimelineMaskCommandsTest, AddShapeNodeNamesAndPlacesByType)
{
    // The first item in the shape layer's contents is a group holding two items.
    const model::ShapeNode& group = layer(sample.shapeLayer).contents.at(0);
    ASSERT_EQ(group.contents.size(), 2);
    const Id groupId = group.id;

    const struct
    {
        int type;
        QString name;
        int index; // in the group after the addition
        int count;
    } cases[] = {
        // Geometry goes above the fill so the fill paints it.
        {model::ShapeTypeRectangle, QStringLiteral("Rectangle 2"), 1, 3},
        {model::ShapeTypeStroke, QStringLiteral("Stroke 1"), 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The label comes from the shape type's display name, for example "Add Rectangle".
        expectOneEntry(QStringLiteral("Add %1").arg(model::schema::shapeTypeDisplayName(c.type)),
                       [&] { controller->addShapeNode(sample.shapeLayer, groupId, c.type); });
        const QList<model::ShapeNode>& contents = layer(sample.shapeLayer).shapeNodeById(groupId)->contents;
        ASSERT_EQ(contents.size(), c.count);
        // Cases run in sequence on the same group. The rectangle takes index 1 of 3, and the
        // stroke is then placed at index 3 of 4.
        const model::ShapeNode& added = contents.at(c.index);
        EXPECT_EQ(added.type, c.type);
        EXPECT_EQ(added.name, c.name);
        const QString row = QStringLiteral("contents/%1").arg(added.id);
        // The added node becomes the only selected row. The contents, its group and the node
        // itself are expanded.
        EXPECT_EQ(controller->propertySelection(), (QList<Selected>{{sample.shapeLayer, row}}));
        EXPECT_TRUE(isOpen(sample.shapeLayer, QStringLiteral("contents")));
        EXPECT_TRUE(isOpen(sample.shapeLayer, QStringLiteral("contents/%1").arg(groupId)));
        EXPECT_TRUE(isOpen(sample.shapeLayer, row));
    }

    // A group that is not there: the project's refusal is shown and nothing changes.
    const qsizetype entries = project().historyLabels().size();
    // There is no group with this id, so the project refuses, adds no entry and its message is
    // shown as a status.
    controller->addShapeNode(sample.shapeLayer, 999999, model::ShapeTypeEllipse);
    EXPECT_EQ(project().historyLabels().size(), entries);
    // value() returns an empty string rather than failing when the list is empty.
    EXPECT_EQ(recorded.statuses.value(recorded.statuses.size() - 1),
              QStringLiteral("Shape group 999999 does not exist."));
}

TEST_F(TimelineMaskCommandsTest, AddTextAnimatorUsesTheSelectedAnimatorElseMakesOne)
{
    const model::Layer shapeBefore = layer(sample.shapeLayer);
    const model::Layer footageBefore = layer(sample.footageLayer);
    selection().setLayers({sample.textLayer, sample.shapeLayer, sample.footageLayer});

    expectOneEntry(QStringLiteral("Add Text Animator"),
                   [&] { controller->addTextAnimator(QStringLiteral("position")); });
    ASSERT_EQ(layer(sample.textLayer).text.animators.size(), 1);
    // A copy, because adding more animators later may move the stored ones.
    const model::TextAnimator made = layer(sample.textLayer).text.animators.at(0);
    ASSERT_EQ(made.properties.size(), 1);
    EXPECT_EQ(made.properties.at(0).id(), QStringLiteral("position"));
    const QString row = QStringLiteral("text.animators/%1").arg(made.id);
    EXPECT_TRUE(isOpen(sample.textLayer));
    EXPECT_TRUE(isOpen(sample.textLayer, QStringLiteral("text")));
    EXPECT_TRUE(isOpen(sample.textLayer, row));
    EXPECT_GE(controller->rowIndex(sample.textLayer, row, ui::TlRow::Group), 0);
    // The shape and footage layers are compared whole, so no part of them may change.
    EXPECT_EQ(layer(sample.shapeLayer), shapeBefore);
    EXPECT_EQ(layer(sample.footageLayer), footageBefore);

    // With a second animator and the first one's row selected, the property joins the first.
    ASSERT_NE(project().addTextAnimator(sample.mainComp, sample.textLayer, {QStringLiteral("opacity")}, QString()), 0u);
    // Selects the first animator's row, so "scale" is added to it.
    controller->setSelectedProperties({{sample.textLayer, row}});
    expectOneEntry(QStringLiteral("Add Text Animator"), [&] { controller->addTextAnimator(QStringLiteral("scale")); });
    const QList<model::TextAnimator>& animators = layer(sample.textLayer).text.animators;
    ASSERT_EQ(animators.size(), 2);
    QStringList ids;
    for (const model::Property& property : animators.at(0).properties)
        ids.append(property.id());
    EXPECT_TRUE(ids.contains(QStringLiteral("position")) && ids.contains(QStringLiteral("scale")))
        << ids.join(u',').toStdString();
    EXPECT_EQ(animators.at(1).properties.size(), 1);

    expectOneEntry(QStringLiteral("Add Range Selector"), [&] { controller->addRangeSelector(); });
    // The range selector goes to the first animator, the selected one, adding one to the count it
    // had when made.
    EXPECT_EQ(layer(sample.textLayer).text.animators.at(0).selectors.size(), made.selectors.size() + 1);
}

TEST_F(TimelineMaskCommandsTest, NumberedMarkerMovesToTheCurrentTimeAndReplacesWhatIsThere)
{
    // Start 1 s, Cut 3 s, Outro 6 s.
    ASSERT_TRUE(project().addCompMarker(sample.mainComp, model::Marker{8.0, QStringLiteral("3")}));
    controller->setCurrentTime(2.0);
    controller->setNumberedCompMarker(3);
    EXPECT_EQ(compMarkerTimes(), (QList<double>{1.0, 2.0, 3.0, 6.0}));
    EXPECT_EQ(compMarkerAt(2.0)->comment, QStringLiteral("3"));

    // Cut sits at the current time and gives way.
    controller->setCurrentTime(3.0);
    // "Cut" already sits at 3 s, so it is removed and marker "3" takes its place.
    controller->setNumberedCompMarker(3);
    EXPECT_EQ(compMarkerTimes(), (QList<double>{1.0, 3.0, 6.0}));
    // The third and fourth marker fields are zero.
    EXPECT_EQ(*compMarkerAt(3.0), (model::Marker{3.0, QStringLiteral("3"), 0.0, 0}));
}

TEST_F(TimelineMaskCommandsTest, MarkerDialogEditsAreOneEntry)
{
    // Between frames at 25 fps.
    ASSERT_TRUE(project().addCompMarker(sample.mainComp, model::Marker{4.01, QStringLiteral("Between")}));
    // Answer that sets the first timecode field in the marker dialog to t and accepts.
    const auto setTime = [](double t) {
        return [t](QDialog* dialog) {
            dialog->findChildren<ui::TimecodeEdit*>().at(0)->setTime(t);
            return int(QDialog::Accepted);
        };
    };
    const auto setComment = [](const QString& text) {
        return [text](QDialog* dialog) {
            dialog->findChild<QPlainTextEdit*>()->setPlainText(text);
            return int(QDialog::Accepted);
        };
    };
    // Returns whatever result clicking "Delete Marker" left on the dialog, not a fixed Accepted.
    const auto pressDelete = [](QDialog* dialog) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("Delete Marker"))
                button->click();
        }
        return dialog->result();
    };
    const auto cancel = [](QDialog*) { return int(QDialog::Rejected); };

    const struct
    {
        const char* name;
        double at;
        // Each case opens the marker at the given time and answers its dialog in its own way.
        std::function<int(QDialog*)> answer;
        QString label; // empty: no entry
        QList<double> times;
        QString comment = QString(); // of the marker between frames, when set
    } cases[] = {
        {"time moved", 3.0, setTime(5.0), QStringLiteral("Edit Marker"), {1.0, 4.01, 5.0, 6.0}},
        {"time moved onto another marker keeps both",
         3.0,
         setTime(6.0),
         QStringLiteral("Edit Marker"),
         {1.0, 4.01, 6.0, 6.0}},
        {"comment only keeps a time between frames",
         4.01,
         setComment(QStringLiteral("Note")),
         QStringLiteral("Edit Marker"),
         {1.0, 3.0, 4.01, 6.0},
         QStringLiteral("Note")},
        {"deleted", 6.0, pressDelete, QStringLiteral("Edit Marker"), {1.0, 3.0, 4.01}},
        {"cancelled", 1.0, cancel, QString(), {1.0, 3.0, 4.01, 6.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh ScriptedDialogs for each case, so each answer is used only for its own dialog.
        test::ScriptedDialogs dialogs;
        dialogs.answer(c.answer);
        // Each case undoes its entry, so the next one counts by the history position.
        const int before = project().historyIndex();
        // Moving 3 s to 5 s gives 1, 4.01, 5, 6. Moving it to 6 s keeps both markers at 6. Editing
        // only the comment leaves 4.01 unsnapped.
        controller->editCompMarkerAt(c.at);
        if (c.label.isEmpty()) {
            EXPECT_EQ(project().historyIndex(), before);
        } else {
            EXPECT_EQ(project().historyIndex(), before + 1);
            EXPECT_EQ(project().undoText(), c.label);
        }
        EXPECT_EQ(compMarkerTimes(), c.times);
        if (!c.comment.isEmpty()) {
            EXPECT_EQ(compMarkerAt(4.01)->comment, c.comment);
        }
        if (!c.label.isEmpty()) {
            // Undo restores the four starting markers before the next case.
            ASSERT_TRUE(project().undo());
            ASSERT_EQ(compMarkerTimes(), (QList<double>{1.0, 3.0, 4.01, 6.0}));
        }
    }
}

TEST_F(TimelineMaskCommandsTest, NewMarkersGoOnTheSelectedLayersElseOnTheComposition)
{
    controller->setCurrentTime(2.0);
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    // One entry puts an empty marker at the current 2 s on each selected layer.
    expectOneEntry(QStringLiteral("Add Marker"), [&] { controller->addMarker(); });
    for (const Id id : {sample.plainLayer, sample.solidLayer})
        EXPECT_EQ(layer(id).markers, (QList<model::Marker>{{2.0, QString(), 0.0, 0}}));

    // With no layers selected, the dialog version adds the marker to the composition instead.
    selection().setLayers({});
    test::ScriptedDialogs dialogs;
    dialogs.answer([](QDialog* dialog) {
        dialog->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Added"));
        return int(QDialog::Accepted);
    });
    expectOneEntry(QStringLiteral("Add Marker"), [&] { controller->addCompMarkerDialog(); });
    ASSERT_NE(compMarkerAt(2.0), nullptr);
    EXPECT_EQ(compMarkerAt(2.0)->comment, QStringLiteral("Added"));
}

} // namespace
} // namespace timeline_mask_shape_marker_commands_test
