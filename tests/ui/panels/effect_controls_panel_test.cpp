/*
 * Tests how the effect controls panel builds and keeps its view of the selected layer's effects.
 * It covers the structure signature that decides between a refresh in place and a rebuild, and the
 * histogram sampling step. It also covers the empty pages and title, rows built from a registered
 * test descriptor, and how edits reach the project as undo entries. The fixture registers a test
 * effect with one parameter of each one-line kind plus a group, then names a null layer and
 * selects it. The panel is created only by makePanel, after any effects a test adds first. Tests
 * either edit the project directly and read the panel's widgets, or click controls and read the
 * project back.
 */
#include "ui/panels/effect_controls_panel.h"

#include "core/effect_registry.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/preview_engine.h"
#include "services/view_request.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/histogram_widget.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/panel_section.h"
#include "ui/kit/point_control.h"
#include "ui/kit/theme.h"
#include "ui/panels/key_navigator.h"
#include "ui/panels/mini_slider.h"
#include "ui/panels/simple_param_controls.h"
#include "ui/panels/stopwatch_button.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

using qv::model::Id;
using qv::ui::EffectControlsPanel;

// Every one-line kind, the first two inside a group, and a layer parameter.
const QString controlsEffect = QStringLiteral("test.effectControls");
// A match name that is never registered, so the panel has to treat its effect as missing.
const QString unregisteredEffect = QStringLiteral("test.effectControlsNotRegistered");

// Builds a descriptor with the four fields every test parameter needs; callers set ranges, options
// and animatable where a test reads them.
qv::core::ParamDescriptor param(const char* key, const char* label, qv::core::ParamKind kind, const QVariant& value)
{
    qv::core::ParamDescriptor descriptor;
    descriptor.key = QString::fromLatin1(key);
    descriptor.label = QString::fromLatin1(label);
    descriptor.kind = kind;
    descriptor.defaultValue = value;
    return descriptor;
}

// Registers the test effect with empty extra arguments. basics and basicsEnd enclose amount and
// invert, so the rows see seven parameters and one collapsible group.
void registerControlsEffect()
{
    using namespace qv::core;
    ParamDescriptor amount = param("amount", "Amount", ParamKindFloat, 50.0);
    amount.min = 0;
    amount.max = 100;
    ParamDescriptor mode = param("mode", "Mode", ParamKindChoice, 0);
    mode.options = {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    // Takes a layer id, zero by default, and is not animatable, so its row hides the stopwatch.
    ParamDescriptor source = param("source", "Source Layer", ParamKindLayer, qlonglong(0));
    source.animatable = false;
    EffectDescriptor descriptor;
    descriptor.id = controlsEffect;
    descriptor.displayName = QStringLiteral("Controls Test");
    descriptor.category = QStringLiteral("Test");
    descriptor.params = {param("basics", "Basics", ParamKindGroupStart, QVariant()),
                         amount,
                         param("invert", "Invert", ParamKindBool, false),
                         param("basicsEnd", "", ParamKindGroupEnd, QVariant()),
                         mode,
                         param("angle", "Angle", ParamKindAngle, 0.0),
                         param("tint", "Tint", ParamKindColor, QColor(Qt::red)),
                         param("center", "Center", ParamKindPoint, QPointF(960, 540)),
                         source};
    qv::effects::EffectRegistry::instance().add(descriptor, {}, {});
}

// Fixture with one composition and one named null layer, selected; the panel under test is reset
// in TearDown.
class EffectControlsPanelTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        registerControlsEffect();
        comp = addComposition();
        layer = addNullLayer(comp);
        // The name shows in the panel's title as Comp 1 • Glow Layer.
        project().setLayerName(comp, layer, QStringLiteral("Glow Layer"));
        session.selection()->setActiveComp(comp);
        session.selection()->setLayers({layer});
    }

    void TearDown() override { panel.reset(); }

    void makePanel()
    {
        panel = std::make_unique<EffectControlsPanel>(&host);
        panel->setContext(context);
        panel->widget()->resize(420, 900);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    qv::model::Project& project() { return *session.project(); }
    QWidget* content() const { return panel->widget(); }
    QString emptyText() const { return content()->findChild<QLabel*>(QStringLiteral("effectControlsEmpty"))->text(); }
    // Page 0 is the empty page with its message label, and page 1 holds the sections.
    int page() const { return content()->findChild<QStackedWidget*>()->currentIndex(); }

    Id addEffect(const QString& matchName = controlsEffect) { return project().addEffect(comp, layer, matchName, -1); }

    // Reads a property from a fresh snapshot held in keep, so the returned pointer stays valid
    // until the next call replaces it; returns null if the layer is gone.
    const qv::model::Property* property(Id effect, const char* key)
    {
        const qv::model::ProjectSnapshot snapshot = project().snapshot();
        keep = snapshot;
        const qv::model::Layer* shown = keep.layerById(comp, layer);
        return shown ? shown->property(QStringLiteral("effects/%1/%2").arg(effect).arg(QLatin1String(key))) : nullptr;
    }

    // A reference to an effect parameter on the test layer, used both to edit the project and to
    // compare with what the panel selects.
    qv::model::PropertyRef ref(Id effect, const char* key) const
    {
        return {comp, layer, QStringLiteral("effects/%1/%2").arg(effect).arg(QLatin1String(key))};
    }

    // The row's control cast to Control, or null when there is no row or the control has another
    // type.
    template <typename Control> Control* control(Id effect, const char* key) const
    {
        const EffectControlsPanel::ParamRow* row = panel->findRow(effect, QString::fromLatin1(key));
        return row ? qobject_cast<Control*>(row->control) : nullptr;
    }

    QObject host;
    std::unique_ptr<EffectControlsPanel> panel;
    Id comp = 0;
    Id layer = 0;
    // Owns the snapshot that the last pointer returned by property() points into.
    qv::model::ProjectSnapshot keep;
};

// The signature is the comp id, a slash, the shown layer id and a colon, then id=matchName; for
// each effect in order, with ! after a missing one. It is none when no layer is shown.
TEST(EffectControlsSignature, NamesLayerEffectsAndMissingMarks)
{
    qv::model::Layer shown;
    shown.id = 9;
    // Comp 4, layer 9 and no effects give 4/9: with nothing after the colon.
    EXPECT_EQ(EffectControlsPanel::structureSignature(4, nullptr), QStringLiteral("none"));
    EXPECT_EQ(EffectControlsPanel::structureSignature(4, &shown), QStringLiteral("4/9:"));

    qv::model::Effect levels;
    levels.id = 12;
    levels.matchName = QStringLiteral("fy.levels");
    qv::model::Effect curves;
    curves.id = 15;
    curves.matchName = QStringLiteral("fy.curves");
    shown.effects = {levels, curves};
    EXPECT_EQ(EffectControlsPanel::structureSignature(4, &shown), QStringLiteral("4/9:12=fy.levels;15=fy.curves;"));

    // Names, switches and values are not part of it.
    shown.effects[0].name = QStringLiteral("Renamed");
    shown.effects[0].enabled = false;
    // Of the three changes only missing alters the text, adding ! after fy.curves.
    shown.effects[1].missing = true;
    EXPECT_EQ(EffectControlsPanel::structureSignature(4, &shown), QStringLiteral("4/9:12=fy.levels;15=fy.curves!;"));
}

// The cases fit the width divided by 320, rounded down, with at least 1: 1920 gives 6, 639 gives
// 1, 640 gives 2, and 0 is raised to 1.
TEST(EffectControlsHistogram, StepSamplesAboutThreeHundredColumns)
{
    const std::pair<int, int> cases[] = {{1920, 6}, {500, 1}, {0, 1}, {639, 1}, {640, 2}, {3840, 12}};
    for (const auto& [width, step] : cases)
        EXPECT_EQ(EffectControlsPanel::histogramStep(width), step) << width;
}

TEST_F(EffectControlsPanelTest, EmptyPagesTitleAndNoteFollowTheSelection)
{
    // A panel without a context still builds its empty page and shows the no-layer text.
    EffectControlsPanel lonely;
    EXPECT_EQ(lonely.widget()->findChild<QLabel*>(QStringLiteral("effectControlsEmpty"))->text(),
              QStringLiteral("No layer selected"));

    session.selection()->setLayers({});
    makePanel();
    EXPECT_EQ(page(), 0);
    EXPECT_EQ(emptyText(), QStringLiteral("No layer selected"));

    session.selection()->setLayers({layer});
    // With a layer but no effects the message points to the effects panel, and the note stays
    // hidden for a single selected layer.
    EXPECT_EQ(emptyText(), QStringLiteral("No effects – double-click an effect in Effects & Presets"));
    auto* title = content()->findChild<qv::ui::ElidedLabel*>(QStringLiteral("effectControlsTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("Comp 1 • Glow Layer"));
    auto* note = content()->findChild<QLabel*>(QStringLiteral("effectControlsNote"));
    EXPECT_TRUE(note->isHidden());

    // The first in selection order is shown, not the top one.
    const Id other = addNullLayer(comp);
    project().setLayerName(comp, other, QStringLiteral("Top Layer"));
    session.selection()->setLayers({layer, other});
    EXPECT_EQ(panel->shownLayerId(), layer);
    EXPECT_FALSE(note->isHidden());
    // With two layers selected, the note counts them.
    EXPECT_EQ(note->text(), QStringLiteral("2 layers selected – showing the first one"));
    session.selection()->setLayers({other});
    EXPECT_EQ(title->text(), QStringLiteral("Comp 1 • Top Layer"));
    EXPECT_TRUE(note->isHidden());
}

// Renames, switch changes and value edits keep the same section widgets, while adding or
// reordering effects builds new ones.
TEST_F(EffectControlsPanelTest, RenameEnableAndValueEditsRefreshInPlaceAddAndReorderRebuild)
{
    const Id first = addEffect();
    const Id second = addEffect(QStringLiteral("fy.levels"));
    makePanel();
    EXPECT_EQ(page(), 1);
    // The effect match names in the signature come from controlsEffect and the registered Levels
    // effect, with real ids filled in.
    EXPECT_EQ(
        panel->signature(),
        QStringLiteral("%1/%2:%3=%4;%5=fy.levels;").arg(comp).arg(layer).arg(first).arg(controlsEffect).arg(second));
    qv::ui::PanelSection* firstSection = panel->sectionOf(first);
    qv::ui::PanelSection* secondSection = panel->sectionOf(second);
    ASSERT_NE(firstSection, nullptr);
    ASSERT_NE(secondSection, nullptr);
    // An empty instance name shows the descriptor's display name.
    EXPECT_EQ(firstSection->title(), QStringLiteral("Controls Test"));
    EXPECT_EQ(secondSection->title(), QStringLiteral("Levels"));
    EXPECT_TRUE(secondSection->isSectionEnabled());

    project().setEffectName(comp, layer, first, QStringLiteral("Mine"));
    project().setEffectEnabled(comp, layer, second, false);
    project().setValue(ref(first, "amount"), 12.0);
    // The pointers are unchanged, so these edits refreshed the sections in place.
    EXPECT_EQ(panel->sectionOf(first), firstSection);
    EXPECT_EQ(panel->sectionOf(second), secondSection);
    EXPECT_EQ(firstSection->title(), QStringLiteral("Mine"));
    EXPECT_FALSE(secondSection->isSectionEnabled());
    auto* amount = control<qv::ui::NumberControl>(first, "amount");
    ASSERT_NE(amount, nullptr);
    EXPECT_DOUBLE_EQ(amount->value().toDouble(), 12.0);

    // The user's click on the switch goes to the project.
    QTest::mouseClick(secondSection->enableSwitch(), Qt::LeftButton);
    // The switch was turned off by the project edit above, so one click turns it back on.
    EXPECT_TRUE(project().snapshot().layerById(comp, layer)->effectById(second)->enabled);
    EXPECT_EQ(panel->sectionOf(second), secondSection);

    const Id third = addEffect(QStringLiteral("fy.curves"));
    ASSERT_NE(third, 0);
    // Adding an effect changes the signature, so every section is rebuilt, the first one included.
    EXPECT_NE(panel->sectionOf(first), firstSection);
    firstSection = panel->sectionOf(first);
    project().reorderEffect(comp, layer, third, 0);
    // Reordering changes the signature as well, so the sections are rebuilt again.
    EXPECT_NE(panel->sectionOf(first), firstSection);
    EXPECT_TRUE(panel->signature().contains(QStringLiteral(":%1=fy.curves;").arg(third)));
}

TEST_F(EffectControlsPanelTest, UnregisteredEffectShowsMissingWithoutRows)
{
    // The effect is appended directly in the layer, and its id is read back from the snapshot
    // below.
    project().editLayer(comp, layer, QStringLiteral("Add"), [](qv::model::Layer& edited) {
        qv::model::Effect effect;
        effect.matchName = unregisteredEffect;
        edited.effects.append(effect);
        return true;
    });
    const Id missing = project().snapshot().layerById(comp, layer)->effects.at(0).id;
    makePanel();
    qv::ui::PanelSection* section = panel->sectionOf(missing);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->title(), QStringLiteral("Missing: %1").arg(unregisteredEffect));
    EXPECT_TRUE(panel->rows().isEmpty());
    EXPECT_TRUE(section->resetGlyph()->isHidden());
    EXPECT_FALSE(section->enableSwitch()->isHidden());
    bool explained = false;
    for (const QLabel* label : section->content()->findChildren<QLabel*>())
        explained |=
            label->text() == QStringLiteral("This effect is not installed. Its settings are kept in the project.");
    EXPECT_TRUE(explained);
    // The signature entry has no !, because the model's missing flag was never set on this effect.
    EXPECT_TRUE(panel->signature().endsWith(QStringLiteral("=%1;").arg(unregisteredEffect)));
}

// Rows follow the descriptor's parameter order, group markers make no rows, and a group header
// collapses only the rows inside the group.
TEST_F(EffectControlsPanelTest, RowsFollowTheDescriptorAndItsGroups)
{
    const Id effect = addEffect();
    makePanel();
    QStringList keys;
    for (const EffectControlsPanel::ParamRow& row : panel->rows())
        keys.append(row.descriptor.key);
    // The two group markers make no rows, so seven keys remain in descriptor order.
    EXPECT_EQ(keys.join(u' '), QStringLiteral("amount invert mode angle tint center source"));
    const EffectControlsPanel::ParamRow* amount = panel->findRow(effect, QStringLiteral("amount"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->path, QStringLiteral("effects/%1/amount").arg(effect));
    EXPECT_EQ(amount->control->objectName(), QStringLiteral("param.amount"));
    // The name column is 122 pixels wide.
    EXPECT_EQ(amount->nameLabel->width(), 122);
    EXPECT_FALSE(panel->findRow(effect, QStringLiteral("source"))->stopwatch->isVisible()) << "layers never animate";

    // The group's header button is named effectGroup. followed by the start marker's key.
    auto* group = panel->sectionOf(effect)->findChild<QAbstractButton*>(QStringLiteral("effectGroup.basics"));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(amount->control->isVisible());
    QTest::mouseClick(group, Qt::LeftButton);
    EXPECT_FALSE(amount->control->isVisible());
    // mode comes after basicsEnd, so collapsing the group leaves it visible.
    EXPECT_TRUE(panel->findRow(effect, QStringLiteral("mode"))->control->isVisible()) << "the group ended before";
    QTest::mouseClick(group, Qt::LeftButton);
    EXPECT_TRUE(amount->control->isVisible());
}

// A slider drag and a checkbox click each add exactly one undo entry, labelled after the
// parameter.
TEST_F(EffectControlsPanelTest, SliderDragAndCheckboxClickAreOneUndoEntryEach)
{
    const Id effect = addEffect();
    makePanel();
    auto* number = control<qv::ui::NumberControl>(effect, "amount");
    ASSERT_NE(number, nullptr);
    qv::ui::MiniSlider* slider = number->slider();
    // History length before the gestures; each gesture adds exactly one entry.
    const int entries = int(project().historyLabels().size());

    const double y = slider->height() / 2.0;
    qv::test::press(slider, {slider->width() * 0.2, y});
    qv::test::moveTo(slider, {slider->width() * 0.4, y});
    // Press and move open a batch that stays open until the release.
    EXPECT_TRUE(project().isInBatch());
    qv::test::moveTo(slider, {slider->width() * 0.6, y});
    // The control keeps what the user is doing while values come back through the project.
    const double dragged = number->value().toDouble();
    qv::test::release(slider, {slider->width() * 0.6, y});
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(project().historyLabels().size(), entries + 1);
    // The entry is labelled Change followed by the parameter's label.
    EXPECT_EQ(project().undoText(), QStringLiteral("Change Amount"));
    EXPECT_DOUBLE_EQ(property(effect, "amount")->value.toDouble(), dragged);

    auto* invert = control<qv::ui::BoolControl>(effect, "invert");
    ASSERT_NE(invert, nullptr);
    QTest::mouseClick(invert->checkBox(), Qt::LeftButton);
    EXPECT_EQ(project().historyLabels().size(), entries + 2);
    EXPECT_EQ(project().undoText(), QStringLiteral("Change Invert"));
    EXPECT_TRUE(property(effect, "invert")->value.toBool());

    // Undoing the checkbox click shows in the control without a rebuild.
    ASSERT_TRUE(project().undo());
    EXPECT_FALSE(invert->value().toBool()) << "undo shows in the control";
}

// amount is keyed 0 at t=0 and 80 at t=2, and the time is set to 1, so the value read there lies
// strictly between the two.
TEST_F(EffectControlsPanelTest, StopwatchOfAnimatedParameterRemovesKeysAndKeepsValue)
{
    const Id effect = addEffect();
    project().setAnimated(ref(effect, "amount"), true, 0.0);
    project().setValueAtTime(ref(effect, "amount"), 0.0, 0.0);
    project().setValueAtTime(ref(effect, "amount"), 2.0, 80.0);
    session.selection()->setCurrentTime(comp, 1.0);
    makePanel();
    const EffectControlsPanel::ParamRow* row = panel->findRow(effect, QStringLiteral("amount"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->stopwatch->isChecked());
    EXPECT_TRUE(row->navigator->isVisible());
    const double atOne = property(effect, "amount")->valueAtTime(1.0).toDouble();
    EXPECT_GT(atOne, 0.0);
    EXPECT_LT(atOne, 80.0);

    // Turning the stopwatch off removes every key and keeps the value at the current time as the
    // static value.
    QTest::mouseClick(row->stopwatch, Qt::LeftButton);
    EXPECT_TRUE(property(effect, "amount")->keyframes.isEmpty());
    EXPECT_DOUBLE_EQ(property(effect, "amount")->value.toDouble(), atOne);
    EXPECT_FALSE(row->stopwatch->isChecked());
    EXPECT_FALSE(row->navigator->isVisible());

    // Turned on again: one key at the current time.
    QTest::mouseClick(row->stopwatch, Qt::LeftButton);
    ASSERT_EQ(property(effect, "amount")->keyframes.size(), 1);
    EXPECT_DOUBLE_EQ(property(effect, "amount")->keyframes.at(0).t, 1.0);
    EXPECT_TRUE(row->stopwatch->isChecked());
}

TEST_F(EffectControlsPanelTest, NavigatorJumpsBetweenKeysAndTogglesTheKeyUnderTheTime)
{
    const Id effect = addEffect();
    // Keys at t=1 and t=3 with the time at 2, so there is a key before and after but none under
    // the time.
    project().setAnimated(ref(effect, "amount"), true, 1.0);
    project().addKeyframe(ref(effect, "amount"), 3.0);
    session.selection()->setCurrentTime(comp, 2.0);
    makePanel();
    qv::ui::KeyNavigator* navigator = panel->findRow(effect, QStringLiteral("amount"))->navigator;
    ASSERT_TRUE(navigator->isVisible());
    EXPECT_TRUE(navigator->hasPrevious());
    EXPECT_FALSE(navigator->onKeyframe());
    EXPECT_TRUE(navigator->hasNext());
    const auto clickPart = [navigator](int part) {
        // Clicks the centre of a navigator part, using the same part rectangles the glyphs are
        // drawn with.
        const QPointF centre = qv::ui::KeyframeGlyphs::navigatorPartRect(QRectF(navigator->rect()), part).center();
        QTest::mouseClick(navigator, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    };

    // With no key under the time, toggling adds one at t=2, which makes three keys.
    clickPart(qv::ui::KeyframeGlyphs::toggleKeyPart);
    EXPECT_EQ(property(effect, "amount")->keyframes.size(), 3);
    EXPECT_TRUE(navigator->onKeyframe());

    // Within the tolerance the key under the time goes.
    session.selection()->setCurrentTime(comp, 2.0 + 5e-7);
    clickPart(qv::ui::KeyframeGlyphs::toggleKeyPart);
    EXPECT_EQ(property(effect, "amount")->keyframes.size(), 2);
    EXPECT_FALSE(navigator->onKeyframe());

    // Next jumps to 3, the last key, so there is no next; previous from 3 then goes to 1, because
    // the key at 2 is gone.
    clickPart(qv::ui::KeyframeGlyphs::nextKeyPart);
    EXPECT_DOUBLE_EQ(session.selection()->currentTime(comp), 3.0);
    EXPECT_TRUE(navigator->onKeyframe());
    EXPECT_FALSE(navigator->hasNext());
    clickPart(qv::ui::KeyframeGlyphs::previousKeyPart);
    EXPECT_DOUBLE_EQ(session.selection()->currentTime(comp), 1.0);
}

TEST_F(EffectControlsPanelTest, ExpressionStateAndErrorsShowOnTheRow)
{
    const Id effect = addEffect();
    makePanel();
    const EffectControlsPanel::ParamRow* row = panel->findRow(effect, QStringLiteral("amount"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->errorLabel->isHidden());
    EXPECT_EQ(row->nameLabel->palette().color(QPalette::WindowText), qv::ui::Theme::color(qv::ui::Theme::text));

    // An enabled expression turns the name label to the expression text colour; disabling it later
    // brings back the normal text colour.
    ASSERT_TRUE(project().setExpression(ref(effect, "amount"), QStringLiteral("value * 2")));
    EXPECT_EQ(row->nameLabel->palette().color(QPalette::WindowText),
              qv::ui::Theme::color(qv::ui::Theme::expressionText));

    // A non-empty error shows the error label with the message as its tooltip, and an empty string
    // hides it again.
    project().setExpressionError(ref(effect, "amount"), QStringLiteral("ReferenceError: nope is not defined"));
    EXPECT_FALSE(row->errorLabel->isHidden());
    EXPECT_EQ(row->errorLabel->toolTip(), QStringLiteral("ReferenceError: nope is not defined"));
    project().setExpressionError(ref(effect, "amount"), QString());
    EXPECT_TRUE(row->errorLabel->isHidden());

    ASSERT_TRUE(project().setExpressionEnabled(ref(effect, "amount"), false));
    EXPECT_EQ(row->nameLabel->palette().color(QPalette::WindowText), qv::ui::Theme::color(qv::ui::Theme::text));
}

// The layer control lists None and then every layer of the composition, numbered from the top; top
// was added last and is listed first.
TEST_F(EffectControlsPanelTest, LayerControlsListEveryLayerOfTheComposition)
{
    const Id top = addNullLayer(comp);
    project().setLayerName(comp, top, QStringLiteral("Top Layer"));
    const Id effect = addEffect();
    makePanel();
    auto* source = control<qv::ui::LayerControl>(effect, "source");
    ASSERT_NE(source, nullptr);
    QStringList items;
    for (int i = 0; i < source->comboBox()->count(); ++i)
        items.append(source->comboBox()->itemText(i));
    EXPECT_EQ(items,
              (QStringList{QStringLiteral("None"), QStringLiteral("1. Top Layer"), QStringLiteral("2. Glow Layer")}));
}

TEST_F(EffectControlsPanelTest, LevelsHistogramFromFinalFramesOfTheWholeComposition)
{
    addEffect(QStringLiteral("fy.levels"));
    makePanel();
    auto* histogram = content()->findChild<qv::ui::HistogramWidget*>(QStringLiteral("levelsHistogram"));
    ASSERT_NE(histogram, nullptr);
    EXPECT_FALSE(histogram->isReadoutVisible());
    // The Levels histogram widget is 84 pixels high and starts with its readout hidden.
    EXPECT_EQ(histogram->height(), 84);

    // A 500×20 all-white frame. At width 500 the step is 1, so all 10,000 pixels are sampled and
    // all fall in luma bin 255.
    QImage image(500, 20, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    qv::services::ViewFrame frame;
    frame.compId = comp;
    frame.image = image;
    // Preliminary frames and frames of one layer are passed over; only a final frame of the whole
    // composition, with layerId 0, feeds the histogram.
    frame.preliminary = true;
    qv::services::PreviewEngine* engine = session.previewEngine();
    emit engine->frameReady(frame);
    frame.preliminary = false;
    frame.layerId = layer;
    emit engine->frameReady(frame);
    EXPECT_FALSE(panel->hasHistogram()) << "a preliminary frame and a layer's frame are passed over";

    frame.layerId = 0;
    emit engine->frameReady(frame);
    ASSERT_TRUE(panel->hasHistogram());
    EXPECT_EQ(histogram->histogram().sampleCount, 500u * 20u) << "step 1 at 500 px";
    EXPECT_EQ(histogram->histogram().luma[255], 500u * 20u);

    // Without a consumer the histogram is dropped.
    project().removeEffects(comp, layer, {project().snapshot().layerById(comp, layer)->effects.at(0).id});
    // With the Levels effect removed, the same frame no longer produces a histogram.
    emit engine->frameReady(frame);
    EXPECT_FALSE(panel->hasHistogram());
}

TEST_F(EffectControlsPanelTest, FocusFollowsClicksPicksAndTheSelectedProperties)
{
    const Id first = addEffect();
    const Id second = addEffect();
    makePanel();
    EXPECT_EQ(panel->focusedEffectId(), 0);

    // A press and release on the header without movement focuses second and selects properties of
    // it.
    qv::test::press(panel->sectionOf(second)->header(), {40, 12});
    qv::test::release(panel->sectionOf(second)->header(), {40, 12});
    EXPECT_EQ(panel->focusedEffectId(), second);
    const QList<qv::model::PropertyRef> selected = session.selection()->properties();
    ASSERT_FALSE(selected.isEmpty());
    for (const qv::model::PropertyRef& property : selected)
        EXPECT_TRUE(property.path.startsWith(QStringLiteral("effects/%1/").arg(second))) << qPrintable(property.path);

    // The focus strip is found as the header child at 0,0 sized 3×24.
    const auto stripShown = [this](Id effect) {
        for (QWidget* child : panel->sectionOf(effect)->header()->findChildren<QWidget*>()) {
            if (child->geometry() == QRect(0, 0, 3, 24))
                return child->isVisible();
        }
        return false;
    };
    EXPECT_TRUE(stripShown(second));
    EXPECT_FALSE(stripShown(first));

    // Selecting a property of first from outside the panel moves the focus and the strip to it.
    session.selection()->setProperties({ref(first, "tint")});
    EXPECT_EQ(panel->focusedEffectId(), first);
    EXPECT_TRUE(stripShown(first));
    EXPECT_FALSE(stripShown(second));

    // A pick focuses the effect and hands the row's property to the viewer; its end reaches the control.
    auto* point = control<qv::ui::PointParamControl>(second, "center");
    ASSERT_NE(point, nullptr);
    QTest::mouseClick(point->pointControl()->pickButton(), Qt::LeftButton);
    EXPECT_EQ(panel->focusedEffectId(), second);
    EXPECT_TRUE(uiState.isPickingPoint());
    EXPECT_EQ(uiState.pickProperty(), ref(second, "center"));
    EXPECT_TRUE(point->pointControl()->isPicking());
    // Ending the pick in the UI state ends the control's picking state.
    uiState.finishPointPick();
    EXPECT_FALSE(point->pointControl()->isPicking());
}

// The mend: a rebuild in the middle of a gesture closes the panel's batch, and only that one.
TEST_F(EffectControlsPanelTest, RemovingAllEffectsMidDragClosesTheGestureBatch)
{
    const Id effect = addEffect();
    makePanel();
    auto* number = control<qv::ui::NumberControl>(effect, "amount");
    ASSERT_NE(number, nullptr);
    qv::ui::MiniSlider* slider = number->slider();
    const double y = slider->height() / 2.0;
    // Press and move open the gesture's batch.
    qv::test::press(slider, {slider->width() * 0.2, y});
    qv::test::moveTo(slider, {slider->width() * 0.7, y});
    ASSERT_TRUE(project().isInBatch());

    // Removing the only effect rebuilds the panel to its empty page, and that rebuild closes the
    // open batch.
    ASSERT_TRUE(project().removeEffects(comp, layer, {effect}));
    EXPECT_FALSE(project().isInBatch());
    EXPECT_EQ(emptyText(), QStringLiteral("No effects – double-click an effect in Effects & Presets"));
    // The slider's late release, if it comes, must not reach the project.
    qv::test::release(slider, {slider->width() * 0.7, y});
    // A release after the rebuild opens no new batch.
    EXPECT_FALSE(project().isInBatch());

    // The removal is a single undo step, and undoing it brings the effect back.
    ASSERT_TRUE(project().canUndo());
    ASSERT_TRUE(project().undo());
    EXPECT_NE(project().snapshot().layerById(comp, layer)->effectById(effect), nullptr);
    // Later edits are entries of their own.
    const Id added = addEffect(QStringLiteral("fy.levels"));
    EXPECT_NE(added, 0);
    EXPECT_FALSE(project().isInBatch());

    // A batch someone else opened stays open through a rebuild and through a gesture of the panel.
    project().beginBatch(QStringLiteral("Outer"));
    // Clearing and restoring the selection forces a rebuild while Outer is open.
    session.selection()->setLayers({});
    session.selection()->setLayers({layer});
    EXPECT_TRUE(project().isInBatch());
    auto* invert = control<qv::ui::BoolControl>(effect, "invert");
    ASSERT_NE(invert, nullptr);
    // The checkbox click inside Outer leaves that batch open.
    QTest::mouseClick(invert->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(project().isInBatch());
    EXPECT_TRUE(project().endBatch());
    // Everything since beginBatch ends up as one entry labelled Outer.
    EXPECT_EQ(project().undoText(), QStringLiteral("Outer"));
}

} // namespace
