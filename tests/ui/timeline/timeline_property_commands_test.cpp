/*
 * Tests the timeline controller's commands that change layer properties and attributes: resetting
 * values, transforms and groups, parenting, track mattes, layer switches, attribute commands,
 * separate dimensions, expressions, enabling effect, shape and animator rows, and the value
 * dialog. Each test drives the controller of the TimelineTest base on its sample project, then
 * reads the result from a fresh project snapshot through the helpers below. The undo history index
 * counts entries, so a test can show that a command made exactly one entry, or none, and undoText
 * gives that entry's label. Dialogs and menus are answered by ScriptedDialogs callbacks that are
 * set up before the command runs.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "model/vocabulary.h"
#include "support/keyframe_builders.h"
#include "support/timeline_fixture.h"
#include "ui/timeline/auto_orient_dialog.h"
#include "ui/timeline/edit_value_dialog.h"
#include "ui/timeline/text_edit_dialog.h"
#include "ui/timeline/timeline_default_values.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QPointF>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>

namespace timeline_property_commands_test {
namespace {

using namespace qv;
using model::Id;
using model::PropertyRef;
using ui::TlRow;

// The status shown when a track matte is asked for on the top layer, which has no layer above it.
constexpr const char* kTopLayerMessage =
    "The top layer has no layer above it to use as a matte. Choose the matte layer in the Track Matte column.";

// Helpers that read the project after each command and that open rows for the row-based commands.
class TimelinePropertyCommands : public test::TimelineTest
{
protected:
    // Every reference made here points into the main composition.
    PropertyRef ref(Id layer, const QString& path) const { return {sample.mainComp, layer, path}; }

    const model::Layer& layer(Id id) const
    {
        // A new snapshot is taken on each call, so the result reflects the latest edit.
        const model::Layer* found = session.project()->snapshot().layerById(sample.mainComp, id);
        EXPECT_NE(found, nullptr);
        // A missing layer fails the expectation and yields a default layer, so the test can go on
        // to report further failures without a null dereference.
        static const model::Layer missing;
        return found ? *found : missing;
    }

    const model::Property& property(Id id, const QString& path) const
    {
        const model::Property* found = layer(id).property(path);
        EXPECT_NE(found, nullptr) << path.toStdString();
        // The same fallback for a path the layer does not have; the path is printed with the
        // failure.
        static const model::Property missing;
        return found ? *found : missing;
    }

    // Undo steps up to the current state; redo steps left by an undo do not count.
    int entries() { return project().historyIndex(); }

    // The row of the path under the layer, opening the groups on the way.
    TlRow rowOf(Id layerId, const QString& group, const QString& path, int kind)
    {
        // A group's rows exist only once the groups above it are open: first the layer itself,
        // given by the empty group path, then the named group.
        controller->setExpanded(layerId, QString(), true, false);
        controller->setExpanded(layerId, group, true, false);
        // rowIndex gives -1 when no row matches, and a default TlRow is returned in that case.
        const int index = controller->rowIndex(layerId, path, kind);
        EXPECT_GE(index, 0) << path.toStdString();
        return index >= 0 ? controller->rows().at(index) : TlRow();
    }
};

TEST_F(TimelinePropertyCommands, ResetValuesComeFromTheLayerSourceAndTheCompositionSize)
{
    struct Case
    {
        Id layer;
        const char* path;
        QVariant expected;
    };
    // Anchor points take their reset value from each layer's own source, so they differ by layer;
    // for the footage layer, position as a pair or as separate X and Y parts, opacity and scale
    // reset to fixed values.
    const Case cases[] = {
        {sample.footageLayer, "transform.anchorPoint", QPointF(80, 45)},
        {sample.plainLayer, "transform.anchorPoint", QPointF(200, 150)},
        {sample.nullLayer, "transform.anchorPoint", QPointF(50, 50)},
        {sample.precompLayer, "transform.anchorPoint", QPointF(960, 540)},
        // No source size: the anchor goes to the layer's origin.
        {sample.textLayer, "transform.anchorPoint", QPointF(0, 0)},
        {sample.shapeLayer, "transform.anchorPoint", QPointF(0, 0)},
        {sample.footageLayer, "transform.position", QPointF(960, 540)},
        {sample.footageLayer, "transform.xPosition", 960.0},
        {sample.footageLayer, "transform.yPosition", 540.0},
        {sample.footageLayer, "transform.opacity", 100.0},
        {sample.footageLayer, "transform.scale", QPointF(100, 100)},
    };
    // defaultPropertyValue is called directly on a snapshot, the composition and the layer,
    // without making any edit.
    const model::ProjectSnapshot snapshot = project().snapshot();
    const model::Composition& composition = *snapshot.compositionById(sample.mainComp);
    for (const Case& c : cases) {
        const QString path = QLatin1String(c.path);
        SCOPED_TRACE(path.toStdString() + " of " + layer(c.layer).name.toStdString());
        EXPECT_EQ(
            ui::Timeline::defaultPropertyValue(snapshot, composition, layer(c.layer), path, property(c.layer, path)),
            c.expected);
    }

    // Through the command, on a value that differs and without keys: the project's own label.
    const PropertyRef anchor = ref(sample.footageLayer, QStringLiteral("transform.anchorPoint"));
    // The value is moved away from the default so that the reset changes something and makes an
    // entry.
    ASSERT_TRUE(project().setValue(anchor, QPointF(3, 4)));
    const int before = entries();
    controller->resetProperty(anchor);
    EXPECT_EQ(property(sample.footageLayer, anchor.path).value, QVariant(QPointF(80, 45)));
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Anchor Point"));
}

TEST_F(TimelinePropertyCommands, ResetTransformDropsKeysAndKeepsExpressionsInOneEntry)
{
    const QString position = QStringLiteral("transform.position");
    const QString opacity = QStringLiteral("transform.opacity");
    // The text layer's rotation is moved off its default so that its reset shows.
    ASSERT_TRUE(project().setValue(ref(sample.textLayer, QStringLiteral("transform.rotation")), 45.0));
    // Both selected layers are reset within one undo entry.
    selection().setLayers({sample.plainLayer, sample.textLayer});
    const int before = entries();

    controller->resetTransform();

    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Reset Transform"));
    const model::Property& plainPosition = property(sample.plainLayer, position);
    // Keys are dropped and the static value is set to the default.
    EXPECT_TRUE(plainPosition.keyframes.isEmpty());
    EXPECT_EQ(plainPosition.value, QVariant(QPointF(960, 540)));
    EXPECT_TRUE(property(sample.plainLayer, opacity).keyframes.isEmpty());
    EXPECT_EQ(property(sample.plainLayer, opacity).value, QVariant(100.0));
    EXPECT_EQ(property(sample.plainLayer, QStringLiteral("transform.anchorPoint")).value, QVariant(QPointF(200, 150)));
    EXPECT_EQ(property(sample.textLayer, QStringLiteral("transform.rotation")).value, QVariant(0.0));
    // The expression on the text layer's position survives the reset.
    EXPECT_EQ(property(sample.textLayer, position).expression,
              QStringLiteral("thisComp.layer(\"Controller\").transform.position"));
}

TEST_F(TimelinePropertyCommands, TheTransformRowResetsOnlyItsLayerAndKeepsTheSelection)
{
    const QString opacity = QStringLiteral("transform.opacity");
    // The solid layer's opacity, changed here, shows whether the reset reached a layer other than
    // the row's.
    ASSERT_TRUE(project().setValue(ref(sample.solidLayer, opacity), 40.0));
    // The selection is the solid layer, not the row's plain layer: the row decides what is reset.
    selection().setLayers({sample.solidLayer});
    const TlRow row = rowOf(sample.plainLayer, QString(), QStringLiteral("transform"), TlRow::Group);
    const int before = entries();

    controller->resetGroup(row);

    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Reset Transform"));
    EXPECT_TRUE(property(sample.plainLayer, opacity).keyframes.isEmpty());
    EXPECT_EQ(property(sample.plainLayer, QStringLiteral("transform.position")).value, QVariant(QPointF(960, 540)));
    EXPECT_EQ(property(sample.solidLayer, opacity).value, QVariant(40.0));
    EXPECT_EQ(selection().layers(), QList<Id>{sample.solidLayer});
}

TEST_F(TimelinePropertyCommands, ResettingAMaskGroupKeysTheDefaultsAtTheCurrentTimeAndKeepsTheShape)
{
    const model::PathShape drawn = model::PathShape::fromRect({0, 0, 50, 50});
    // A mask named Edge with a rectangular path; its group path is masks/ followed by the mask id.
    const Id mask = project().addMaskFromPath(sample.mainComp, sample.plainLayer, drawn, QStringLiteral("Edge"),
                                              model::MaskModeAdd);
    ASSERT_NE(mask, 0);
    const QString group = QStringLiteral("masks/%1").arg(mask);
    const QString feather = group + QStringLiteral("/feather");
    const QString expansion = group + QStringLiteral("/expansion");
    // Feather is keyed at 1 s and 4 s, while expansion is set without keys.
    ASSERT_TRUE(project().setKeyframes(ref(sample.plainLayer, feather),
                                       {test::key(1.0, QPointF(10, 10)), test::key(4.0, QPointF(30, 30))}));
    ASSERT_TRUE(project().setValue(ref(sample.plainLayer, expansion), 12.0));
    // At 2 s, between the feather keys, so the reset must add a key rather than change an existing
    // one.
    controller->setCurrentTime(2.0);
    const TlRow row = rowOf(sample.plainLayer, QStringLiteral("masks"), group, TlRow::Group);
    ASSERT_EQ(row.label, QStringLiteral("Edge"));
    const int before = entries();

    controller->resetGroup(row);

    EXPECT_EQ(entries(), before + 1);
    // The entry is labelled with the mask's name.
    EXPECT_EQ(project().undoText(), QStringLiteral("Reset Edge"));
    const QList<model::Keyframe>& keys = property(sample.plainLayer, feather).keyframes;
    // Keyed properties get a default key at the current time and keep their other keys: 10,10 at 1
    // s, 0,0 at 2 s and 30,30 at 4 s.
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0].v, QVariant(QPointF(10, 10)));
    EXPECT_DOUBLE_EQ(keys[1].t, 2.0);
    EXPECT_EQ(keys[1].v, QVariant(QPointF(0, 0)));
    EXPECT_EQ(keys[2].v, QVariant(QPointF(30, 30)));
    // Unkeyed properties are simply set to their default.
    EXPECT_EQ(property(sample.plainLayer, expansion).value, QVariant(0.0));
    // The path keeps the drawn shape and gains no key.
    const model::Property& path = property(sample.plainLayer, group + QStringLiteral("/path"));
    EXPECT_EQ(path.value, QVariant::fromValue(drawn));
    EXPECT_TRUE(path.keyframes.isEmpty());
    // Other layers' groups are untouched.
    EXPECT_EQ(property(sample.plainLayer, QStringLiteral("transform.position")).keyframes.size(), 2);
}

TEST_F(TimelinePropertyCommands, SetParentSkipsTheParentItselfAndReportsACycleAfterTheBatch)
{
    int before = entries();
    // The parent is in its own list: it is skipped, the other layers take it, and one entry holds
    // the whole batch.
    controller->setParentLayer({sample.plainLayer, sample.nullLayer, sample.solidLayer}, sample.nullLayer);
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Parent"));
    EXPECT_EQ(layer(sample.plainLayer).parent, sample.nullLayer);
    EXPECT_EQ(layer(sample.solidLayer).parent, sample.nullLayer);
    EXPECT_EQ(layer(sample.nullLayer).parent, 0);
    // Skipping the parent itself reports nothing.
    EXPECT_TRUE(recorded.statuses.isEmpty());

    // Shape is the Controller's child: parenting the Controller to it would close a loop.
    before = entries();
    // The change that would close a loop is refused while the text layer is still parented; one
    // entry is made and the refusal is reported once, after the batch.
    controller->setParentLayer({sample.nullLayer, sample.textLayer}, sample.shapeLayer);
    EXPECT_EQ(layer(sample.nullLayer).parent, 0);
    EXPECT_EQ(layer(sample.textLayer).parent, sample.shapeLayer);
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("That would make the layer its own ancestor.")});
}

TEST_F(TimelinePropertyCommands, TheParentMenuListsTheOtherLayersByPositionWithTheirNamesAsWritten)
{
    // A name with an ampersand shows whether the menu texts are escaped.
    ASSERT_TRUE(project().setLayerName(sample.mainComp, sample.solidLayer, QStringLiteral("A&B")));
    selection().setLayers({sample.plainLayer, sample.footageLayer});
    test::ScriptedDialogs dialogs;
    // The scripted answer picks the entry whose data is the solid layer's id.
    dialogs.pickMenuEntry(QVariant::fromValue(sample.solidLayer));
    controller->parentToMenu();

    ASSERT_EQ(dialogs.menus.size(), 1);
    const QStringList& texts = dialogs.menus.first();
    EXPECT_EQ(texts.value(0), QStringLiteral("None"));
    EXPECT_EQ(texts.value(1), QStringLiteral("1. Title"));
    // The recorder strips mnemonics: an unescaped "&" would have vanished.
    EXPECT_TRUE(texts.contains(QStringLiteral("6. A&B")));
    EXPECT_FALSE(texts.contains(QStringLiteral("7. Plain")));
    EXPECT_TRUE(texts.contains(QStringLiteral("8. Locked")));
    // One None entry plus every layer except the two selected ones, out of the sample's thirteen
    // layers.
    EXPECT_EQ(texts.size(), 1 + 13 - 2);
    EXPECT_EQ(layer(sample.plainLayer).parent, sample.solidLayer);
    EXPECT_EQ(layer(sample.footageLayer).parent, sample.solidLayer);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Parent"));

    // Choosing None clears the parent of both selected layers.
    dialogs.pickMenuText(QStringLiteral("None"));
    controller->parentToMenu();
    EXPECT_EQ(layer(sample.plainLayer).parent, 0);
    EXPECT_EQ(layer(sample.footageLayer).parent, 0);

    // Nothing chosen changes nothing.
    const int before = entries();
    // No pick is scripted this time, so nothing is chosen; the menu is still shown, making three
    // showings in all.
    controller->parentToMenu();
    EXPECT_EQ(dialogs.menus.size(), 3);
    EXPECT_EQ(entries(), before);
}

TEST_F(TimelinePropertyCommands, TrackMattesTakeTheLayerAboveAndRefuseTheTopOnce)
{
    using model::TrackMatteType;
    struct Case
    {
        const char* name;
        QList<Id> layers;
        int type;
        Id matte;
        // Per listed layer, the matte type and layer afterwards.
        QList<std::pair<int, Id>> after;
        // refusal: whether the top-layer status is expected; entry: whether one undo entry is
        // made.
        bool refusal;
        bool entry;
    };
    const Id top = sample.textLayer;
    // A matte of -1 asks for the layer above each listed layer. A refused layer is left without a
    // matte and the status is reported, and a batch with at least one accepted layer still makes
    // one entry.
    const Case cases[] = {
        {"top layer alone", {top}, model::TrackMatteTypeAlpha, -1, {{model::TrackMatteTypeNone, 0}}, true, false},
        {"below the top",
         {sample.plainLayer},
         model::TrackMatteTypeAlpha,
         -1,
         {{model::TrackMatteTypeAlpha, sample.solidLayer}},
         false,
         true},
        {"top and another",
         {top, sample.plainLayer},
         model::TrackMatteTypeLuma,
         -1,
         {{model::TrackMatteTypeNone, 0}, {model::TrackMatteTypeLuma, sample.solidLayer}},
         true,
         true},
        {"an existing matte stays",
         {sample.mattedLayer},
         model::TrackMatteTypeLumaInverted,
         -1,
         {{model::TrackMatteTypeLumaInverted, sample.matteLayer}},
         false,
         true},
        {"none removes it",
         {sample.mattedLayer},
         model::TrackMatteTypeNone,
         -1,
         {{model::TrackMatteTypeNone, 0}},
         false,
         true},
        {"a chosen matte",
         {sample.plainLayer},
         model::TrackMatteTypeAlpha,
         sample.nullLayer,
         {{model::TrackMatteTypeAlpha, sample.nullLayer}},
         false,
         true},
        {"the layer itself",
         {sample.plainLayer},
         model::TrackMatteTypeAlpha,
         sample.plainLayer,
         {{model::TrackMatteTypeNone, 0}},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Statuses are cleared for each case, so each refusal is counted on its own.
        recorded.statuses.clear();
        const int before = entries();
        controller->setTrackMatte(c.type, c.matte, c.layers);
        for (int i = 0; i < c.layers.size(); ++i) {
            EXPECT_EQ(int(layer(c.layers[i]).matteType), c.after[i].first) << i;
            EXPECT_EQ(layer(c.layers[i]).matte, c.after[i].second) << i;
        }
        EXPECT_EQ(recorded.statuses, c.refusal ? QStringList{QLatin1String(kTopLayerMessage)} : QStringList());
        EXPECT_EQ(entries(), before + (c.entry ? 1 : 0));
        if (c.entry) {
            EXPECT_EQ(project().undoText(), QStringLiteral("Track Matte"));
            // Each accepted case is undone, so the next one starts from the sample's own mattes.
            ASSERT_TRUE(project().undo());
        }
    }
}

TEST_F(TimelinePropertyCommands, ToggledSwitchesGoOnUnlessAllAreOn)
{
    // The solid layer starts with solo on and the plain layer with it off.
    ASSERT_TRUE(project().setLayerSwitch(sample.mainComp, sample.solidLayer, model::LayerSwitchSolo, true));
    selection().setLayers({sample.plainLayer, sample.solidLayer});
    int before = entries();
    // Since not every selected layer has solo on, the toggle turns it on for all of them.
    controller->toggleLayerSwitch(model::LayerSwitchSolo);
    EXPECT_TRUE(layer(sample.plainLayer).switches.solo);
    EXPECT_TRUE(layer(sample.solidLayer).switches.solo);
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Layer Switch"));

    // Now every selected layer has it on, so the toggle turns it off for all.
    controller->toggleLayerSwitch(model::LayerSwitchSolo);
    EXPECT_FALSE(layer(sample.plainLayer).switches.solo);
    EXPECT_FALSE(layer(sample.solidLayer).switches.solo);

    // One layer gets the command's label too; a number outside the list counts as off and changes nothing.
    selection().setLayers({sample.plainLayer});
    controller->toggleGuideLayer();
    EXPECT_TRUE(layer(sample.plainLayer).switches.guide);
    EXPECT_EQ(project().undoText(), QStringLiteral("Layer Switch"));
    before = entries();
    controller->toggleLayerSwitch(12);
    EXPECT_EQ(entries(), before);
}

TEST_F(TimelinePropertyCommands, SwitchesSetDuringAnInteractionJoinItsEntry)
{
    const int before = entries();
    // Edits made inside an interaction join its single entry, under the interaction's label.
    controller->beginInteraction(QStringLiteral("Paint Switches"));
    controller->setLayerSwitch({sample.plainLayer}, model::LayerSwitchVideo, false, QString());
    // The label passed here is not used while the interaction is open.
    controller->setLayerSwitch({sample.solidLayer}, model::LayerSwitchVideo, false, QStringLiteral("Other"));
    // The switch changes at once, before the commit.
    EXPECT_FALSE(layer(sample.plainLayer).switches.video);
    controller->commitInteraction();
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Paint Switches"));
    EXPECT_FALSE(layer(sample.solidLayer).switches.video);
}

TEST_F(TimelinePropertyCommands, AttributeCommandsAreOneEntryUnderTheirLabelEvenForOneLayer)
{
    // Each case runs a command on the plain layer, checks its effect and expects one entry
    // labelled as the case is named.
    struct Case
    {
        const char* label;
        std::function<void()> run;
        std::function<bool()> done;
    };
    const Id plain = sample.plainLayer;
    test::ScriptedDialogs dialogs;
    const Case cases[] = {
        {"Blending Mode", [&] { controller->setBlendMode(model::BlendModeMultiply, {}); },
         [&] { return layer(plain).blendMode == model::BlendModeMultiply; }},
        {"Label Colour", [&] { controller->setLabelColour({plain}, 3); }, [&] { return layer(plain).label == 3; }},
        {"Layer Quality", [&] { controller->setQuality(model::QualityDraft); },
         [&] { return layer(plain).switches.quality == model::QualityDraft; }},
        {"Layer Switch", [&] { controller->setLayerSwitch({plain}, model::LayerSwitchShy, true, QString()); },
         [&] { return layer(plain).switches.shy; }},
        {"Fade Switches",
         [&] {
             controller->setLayerSwitch({plain}, model::LayerSwitchEffects, false, QStringLiteral("Fade Switches"));
         },
         [&] { return !layer(plain).switches.effects; }},
        {"Hide Other Video", [&] { controller->hideOtherVideo(); },
         [&] {
             // Hide Other Video keeps the selected layer's video on and turns it off on the other
             // layers.
             return layer(plain).switches.video && !layer(sample.textLayer).switches.video &&
                    !layer(sample.audioLayer).switches.video;
         }},
        {"Unlock All Layers", [&] { controller->unlockAllLayers(); },
         [&] { return !layer(sample.lockedLayer).switches.locked; }},
        {"Auto-Orient",
         [&] {
             // The scripted answer checks only the Orient Along Path radio button, then accepts.
             dialogs.answer([](QDialog* dialog) {
                 for (QRadioButton* button : dialog->findChildren<QRadioButton*>())
                     button->setChecked(button->text() == QStringLiteral("Orient Along Path"));
                 return int(QDialog::Accepted);
             });
             controller->autoOrientDialog();
         },
         [&] { return layer(plain).autoOrient == model::AutoOrientAlongPath; }},
        {"Separate Dimensions", [&] { controller->toggleSeparateDimensions(); },
         [&] { return layer(plain).separated; }},
    };
    // The plain layer is the selection for every case, including the commands given an empty list
    // or no list.
    selection().setLayers({plain});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int before = entries();
        c.run();
        EXPECT_TRUE(c.done());
        EXPECT_EQ(entries(), before + 1);
        EXPECT_EQ(project().undoText(), QLatin1String(c.label));
    }

    // A single edit outside any batch keeps the project's own label.
    const int before = entries();
    controller->setValue(ref(plain, QStringLiteral("transform.rotation")), 30.0);
    EXPECT_EQ(property(plain, QStringLiteral("transform.rotation")).value, QVariant(30.0));
    EXPECT_EQ(entries(), before + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Rotation"));
}

TEST_F(TimelinePropertyCommands, SeparatingDimensionsShowsTheRevealedPositionAsItsParts)
{
    const Id plain = sample.plainLayer;
    selection().setLayers({plain});
    // Position is revealed on the plain layer before the split.
    controller->reveal(ui::TlReveal::Position, false);
    const auto shown = [&](const char* path) {
        return controller->rowIndex(plain, QLatin1String(path), TlRow::PropertyRow) >= 0;
    };
    ASSERT_TRUE(shown("transform.position"));

    // Splitting replaces the revealed position with its X and Y parts, both in the rows and in the
    // revealed list.
    controller->toggleSeparateDimensions();
    EXPECT_TRUE(layer(plain).separated);
    EXPECT_TRUE(shown("transform.xPosition"));
    EXPECT_TRUE(shown("transform.yPosition"));
    EXPECT_FALSE(shown("transform.position"));
    // std::as_const calls the const overload of viewState.
    EXPECT_EQ(std::as_const(*controller).viewState().revealed.value(plain),
              QStringList({QStringLiteral("transform.xPosition"), QStringLiteral("transform.yPosition")}));

    // Joining again shows the combined position and drops its parts; the toggle's entry is
    // labelled Separate Dimensions.
    controller->toggleSeparateDimensions();
    EXPECT_FALSE(layer(plain).separated);
    EXPECT_EQ(project().undoText(), QStringLiteral("Separate Dimensions"));
    EXPECT_TRUE(shown("transform.position"));
    EXPECT_FALSE(shown("transform.xPosition"));
}

TEST_F(TimelinePropertyCommands, ExpressionsStartOnTheSelectedPropertyAndGoAway)
{
    // With no property selected, the command only reports a status and opens no expression edit.
    controller->addExpression();
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Select a property to add an expression.")});
    EXPECT_TRUE(controller->expressionEdit().path.isEmpty());

    const PropertyRef opacity = ref(sample.plainLayer, QStringLiteral("transform.opacity"));
    selection().setProperties({opacity});
    // On the selected property it writes an expression and points the expression edit at that
    // property.
    controller->addExpression();
    EXPECT_EQ(controller->expressionEdit(), opacity);
    EXPECT_FALSE(property(sample.plainLayer, opacity.path).expression.isEmpty());

    EXPECT_TRUE(controller->setExpressionEnabled(opacity, false));
    EXPECT_FALSE(property(sample.plainLayer, opacity.path).expressionEnabled);

    // Removing clears both the expression and the open edit.
    controller->removeExpression(opacity);
    EXPECT_TRUE(controller->expressionEdit().path.isEmpty());
    EXPECT_TRUE(property(sample.plainLayer, opacity.path).expression.isEmpty());
    // An unknown path is reported as a failure.
    EXPECT_FALSE(controller->setExpressionEnabled(ref(sample.plainLayer, QStringLiteral("no.such")), true));
}

TEST_F(TimelinePropertyCommands, RowsOfEffectsShapeElementsAndAnimatorsSwitchOnAndOff)
{
    // A Gaussian blur effect on the plain layer, a text animator named Fade on the text layer, and
    // the shape layer's first content group give one row of each kind.
    const Id effect = project().addEffect(sample.mainComp, sample.plainLayer, QStringLiteral("fy.gaussianBlur"), -1);
    ASSERT_NE(effect, 0) << project().lastError().toStdString();
    const Id animator = project().addTextAnimator(sample.mainComp, sample.textLayer, {QStringLiteral("opacity")},
                                                  QStringLiteral("Fade"));
    ASSERT_NE(animator, 0) << project().lastError().toStdString();
    const Id group = layer(sample.shapeLayer).contents.value(0).id;
    ASSERT_NE(group, 0);

    struct Case
    {
        Id layer;
        QString groupPath;
        QString path;
        std::function<bool()> enabled;
    };
    const Case cases[] = {
        {sample.plainLayer, QStringLiteral("effects"), QStringLiteral("effects/%1").arg(effect),
         [&] { return layer(sample.plainLayer).effectById(effect)->enabled; }},
        {sample.shapeLayer, QStringLiteral("contents"), QStringLiteral("contents/%1").arg(group),
         [&] { return layer(sample.shapeLayer).shapeNodeById(group)->enabled; }},
        {sample.textLayer, QStringLiteral("text"), QStringLiteral("text.animators/%1").arg(animator),
         [&] { return layer(sample.textLayer).textAnimatorById(animator)->enabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const TlRow row = rowOf(c.layer, c.groupPath, c.path, TlRow::Group);
        EXPECT_TRUE(controller->isRowEnabled(row));
        const int before = entries();
        // Turning the row off changes the element itself and makes one entry; the row reads the
        // change back.
        controller->setRowEnabled(row, false);
        EXPECT_FALSE(c.enabled());
        EXPECT_FALSE(controller->isRowEnabled(row));
        EXPECT_EQ(entries(), before + 1);
        controller->setRowEnabled(row, true);
        EXPECT_TRUE(c.enabled());
    }
    // Toggling leaves the animator's name as it was.
    EXPECT_EQ(layer(sample.textLayer).textAnimatorById(animator)->name, QStringLiteral("Fade"));

    // Any other row is on and ignores the switch.
    const TlRow transform = rowOf(sample.plainLayer, QString(), QStringLiteral("transform"), TlRow::Group);
    const int before = entries();
    // The transform row ignores the switch and makes no entry.
    controller->setRowEnabled(transform, false);
    EXPECT_TRUE(controller->isRowEnabled(transform));
    EXPECT_EQ(entries(), before);
}

TEST_F(TimelinePropertyCommands, TheValueDialogWritesAtItsKeyOrAtTheCurrentTime)
{
    const PropertyRef opacity = ref(sample.plainLayer, QStringLiteral("transform.opacity"));
    test::ScriptedDialogs dialogs;
    QList<double> shown;
    // Scripts the next dialog: if it is the value dialog with a spin box, the value it opened with
    // is recorded, the given value is typed and the dialog is accepted; any other dialog is
    // rejected.
    const auto typeValue = [&](double value) {
        dialogs.answer([&shown, value](QDialog* dialog) {
            auto* field = dialog->findChild<QDoubleSpinBox*>();
            if (!qobject_cast<ui::EditValueDialog*>(dialog) || !field)
                return int(QDialog::Rejected);
            shown.append(field->value());
            field->setValue(value);
            return int(QDialog::Accepted);
        });
    };
    controller->setCurrentTime(2.0);

    typeValue(70.0);
    // -1 passes no key time, so the value is written at the current time, 2 s.
    controller->editValueDialog(opacity, -1.0);
    // Within the key tolerance of the key at 4 s: that key changes.
    typeValue(50.0);
    controller->editValueDialog(opacity, 4.0000004);

    ASSERT_EQ(shown.size(), 2);
    // The dialog opens on the property's value at that time: 75 at 2 s and 25 at the key at 4 s.
    EXPECT_DOUBLE_EQ(shown[0], 75.0);
    EXPECT_DOUBLE_EQ(shown[1], 25.0);
    const QList<model::Keyframe>& keys = property(sample.plainLayer, opacity.path).keyframes;
    // The write at 2 s added a key between the existing ones; the write near 4 s changed that key
    // instead of adding a fourth.
    ASSERT_EQ(keys.size(), 3);
    EXPECT_DOUBLE_EQ(keys[1].t, 2.0);
    EXPECT_EQ(keys[1].v, QVariant(70.0));
    EXPECT_EQ(keys[2].v, QVariant(50.0));

    // A cancelled dialog writes nothing; a text property opens the text dialog.
    const int before = entries();
    // With no answer scripted for it, this dialog is cancelled.
    controller->editValueDialog(opacity, -1.0);
    EXPECT_EQ(entries(), before);
    // The text dialog must open on the current text, Title, before Headline is typed.
    dialogs.answer([](QDialog* dialog) {
        auto* edit = dialog->findChild<QPlainTextEdit*>();
        if (!qobject_cast<ui::TextEditDialog*>(dialog) || !edit || edit->toPlainText() != QStringLiteral("Title"))
            return int(QDialog::Rejected);
        edit->setPlainText(QStringLiteral("Headline"));
        return int(QDialog::Accepted);
    });
    const PropertyRef text = ref(sample.textLayer, QStringLiteral("text.sourceText"));
    controller->editValueDialog(text, -1.0);
    EXPECT_EQ(property(sample.textLayer, text.path).value.value<model::TextDocument>().text,
              QStringLiteral("Headline"));
}

// OK on the value dialog without a change writes nothing; between two keys the write would have added a third.
TEST_F(TimelinePropertyCommands, AnUntouchedValueDialogAddsNoKey)
{
    const PropertyRef opacity = ref(sample.plainLayer, QStringLiteral("transform.opacity"));
    test::ScriptedDialogs dialogs;
    // Between the keys at 1 s and 4 s.
    controller->setCurrentTime(2.5);
    // A copy of the keys, compared after the dialog closes.
    const QList<model::Keyframe> keys = property(sample.plainLayer, opacity.path).keyframes;
    ASSERT_GE(keys.size(), 2);
    const int before = entries();
    // OK is clicked with the value as shown, and the dialog's own result is returned.
    dialogs.answer([](QDialog* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    });
    controller->editValueDialog(opacity, -1.0);
    // The dialog did open, so the unchanged keys do not come from a skipped dialog.
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(property(sample.plainLayer, opacity.path).keyframes, keys);
}

} // namespace
} // namespace timeline_property_commands_test
