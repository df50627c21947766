/*
 * Checks that a drag on an effect parameter control still ends as one undoable edit when the mouse
 * release never arrives, because a modal dialog takes the pointer or the panel's content is
 * hidden. A test effect with an amount, an angle and a point parameter is registered and added to
 * a null layer, and an EffectControlsPanel is built for it. Each LostPressGesture names a widget
 * inside a ParamControl and three points to press and move over. For each gesture and each kind of
 * loss, the test checks that the project's batch closes, that history advances by exactly one step
 * with the expected undo text, and that undo restores the stored value.
 */
#include "ui/panels/param_control.h"

#include "core/effect_registry.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "support/pointer_loss_input.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/angle_dial.h"
#include "ui/kit/point_control.h"
#include "ui/kit/scrub_value.h"
#include "ui/kit/scrub_vector.h"
#include "ui/panels/effect_controls_panel.h"
#include "ui/panels/mini_slider.h"
#include "ui/panels/simple_param_controls.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace param_control_pointer_loss_test {
namespace {

using qv::model::Id;
using qv::test::PointerLoss;
using qv::ui::EffectControlsPanel;
using qv::ui::ParamControl;

// Effect id used both to register the descriptor and to add the effect to the layer, so the two
// must match.
const QString lostPressEffect = QStringLiteral("test.lostPress");

// Registers amount as a float defaulting to 50 and limited to 0..100, angle defaulting to 0, and
// center as a point defaulting to 960, 540; SetUp calls this before adding the effect.
void registerLostPressEffect()
{
    using namespace qv::core;
    // Builds a descriptor with only key, label, kind and default set; limits are assigned
    // afterwards on the returned copy, as amount shows.
    const auto param = [](const char* key, const char* label, ParamKind kind, const QVariant& value) {
        ParamDescriptor descriptor;
        descriptor.key = QString::fromLatin1(key);
        descriptor.label = QString::fromLatin1(label);
        descriptor.kind = kind;
        descriptor.defaultValue = value;
        return descriptor;
    };
    ParamDescriptor amount = param("amount", "Amount", ParamKindFloat, 50.0);
    amount.min = 0;
    amount.max = 100;
    EffectDescriptor descriptor;
    descriptor.id = lostPressEffect;
    descriptor.displayName = QStringLiteral("Lost Press Test");
    descriptor.category = QStringLiteral("Test");
    descriptor.params = {amount, param("angle", "Angle", ParamKindAngle, 0.0),
                         param("center", "Center", ParamKindPoint, QPointF(960, 540))};
    qv::effects::EffectRegistry::instance().add(descriptor, {}, {});
}

// A control's part that a person drags, and the press and move positions on it.
struct LostPressGesture
{
    // Label added to the failure trace, so a failure tells which gesture broke.
    const char* name;
    // Parameter key, used to find both the panel row and the stored property
    // "effects/<effect>/<key>".
    const char* key;
    // Undo text the finished edit must carry, such as "Change Amount".
    const char* undoText;
    // Finds the widget to drag inside the control; the test stops with a failure if it returns
    // null.
    std::function<QWidget*(ParamControl*)> part;
    // Gives exactly three positions in the part's own coordinates: the press, then two moves.
    std::function<QList<QPointF>(QWidget* part)> path;
};

// Builds one composition with a selected null layer that carries the test effect, plus an effect
// controls panel whose rows hold the ParamControls under test.
class ParamControlPointerLossTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        registerLostPressEffect();
        comp = addComposition();
        layer = addNullLayer(comp);
        // The layer is made active and selected before the panel is created, so that setContext
        // finds the effect's rows.
        session.selection()->setActiveComp(comp);
        session.selection()->setLayers({layer});
        effect = session.project()->addEffect(comp, layer, lostPressEffect, -1);
        // An id of 0 means addEffect added nothing, and every later lookup would fail.
        ASSERT_NE(effect, 0);
        panel = std::make_unique<EffectControlsPanel>(&host);
        panel->setContext(context);
        panel->widget()->resize(420, 700);
    }

    // Destroys the panel, and with it its controls, before the session the fixture base holds is
    // torn down.
    void TearDown() override { panel.reset(); }

    // Reads the value from a fresh project snapshot, not from the control, so it shows what the
    // model actually holds; it returns an invalid QVariant if the layer or property is absent.
    QVariant stored(const char* key) const
    {
        const qv::model::ProjectSnapshot snapshot = session.project()->snapshot();
        const qv::model::Layer* shown = snapshot.layerById(comp, layer);
        const qv::model::Property* property =
            shown ? shown->property(QStringLiteral("effects/%1/%2").arg(effect).arg(QLatin1String(key))) : nullptr;
        return property ? property->value : QVariant();
    }

    // Looks up the panel row for this effect and key; null means the panel built no row for it.
    ParamControl* control(const char* key) const
    {
        const EffectControlsPanel::ParamRow* row = panel->findRow(effect, QString::fromLatin1(key));
        return row ? row->control : nullptr;
    }

    QObject host;
    std::unique_ptr<EffectControlsPanel> panel;
    Id comp = 0;
    Id layer = 0;
    Id effect = 0;
};

TEST_F(ParamControlPointerLossTest, ADragWhoseReleaseGoesElsewhereIsOneUndoStepAndUndoWorksAgain)
{
    // Drags left to right along the part's middle row. At a width of 200 the points are x 4, 80
    // and 160.
    const auto across = [](QWidget* part) {
        const double y = part->height() / 2.0;
        return QList<QPointF>{{4, y}, {part->width() * 0.4, y}, {part->width() * 0.8, y}};
    };
    const LostPressGesture gestures[] = {
        {"amount by its slider", "amount", "Change Amount",
         [](ParamControl* c) -> QWidget* { return qobject_cast<qv::ui::NumberControl*>(c)->slider(); }, across},
        {"amount by its field", "amount", "Change Amount",
         [](ParamControl* c) -> QWidget* { return qobject_cast<qv::ui::NumberControl*>(c)->field(); },
         [](QWidget* part) {
             const double y = part->height() / 2.0;
             return QList<QPointF>{{4, y}, {14, y}, {24, y}};
         }},
        {"angle by its dial", "angle", "Change Angle",
         [](ParamControl* c) -> QWidget* { return qobject_cast<qv::ui::AngleControl*>(c)->dial(); },
         [](QWidget* part) {
             // Centre of a dial assumed to sit in a 20 px square, vertically centred; at a height
             // of 40 it is (10, 20). The three points go above, right and below it, so the drag
             // turns the dial.
             const QPointF centre(10, (part->height() - 20) / 2.0 + 10);
             return QList<QPointF>{centre + QPointF(0, -7), centre + QPointF(7, 0), centre + QPointF(0, 7)};
         }},
        {"center by its X field", "center", "Change Center",
         [](ParamControl* c) -> QWidget* {
             return qobject_cast<qv::ui::PointParamControl*>(c)
                 ->pointControl()
                 ->vector()
                 ->findChild<qv::ui::ScrubValue*>();
         },
         [](QWidget* part) {
             const double y = part->height() / 2.0;
             return QList<QPointF>{{4, y}, {14, y}, {24, y}};
         }},
    };
    for (const LostPressGesture& gesture : gestures) {
        // Every gesture is tried against both kinds of pointer loss, which gives eight runs on the
        // same panel.
        for (const PointerLoss loss : {PointerLoss::modalDialog, PointerLoss::hidden}) {
            SCOPED_TRACE(std::string(gesture.name) + ", " + qv::test::pointerLossName(loss));
            QWidget* content = panel->widget();
            // Shown and activated on every run, because the previous hidden case left the content
            // hidden.
            content->show();
            content->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(content));
            qv::model::Project& project = *session.project();
            // History position before the drag; the lost release must add exactly one step past
            // it.
            const int history = project.historyIndex();
            const QVariant before = stored(gesture.key);
            ParamControl* control = this->control(gesture.key);
            ASSERT_NE(control, nullptr);
            QWidget* part = gesture.part(control);
            ASSERT_NE(part, nullptr);
            const QList<QPointF> path = gesture.path(part);

            qv::test::press(part, path[0]);
            qv::test::moveTo(part, path[1]);
            qv::test::moveTo(part, path[2]);
            // The press and the two moves must have opened a batch and already written a changed
            // value; otherwise the later checks would pass without testing anything.
            ASSERT_TRUE(project.isInBatch());
            const QVariant dragged = stored(gesture.key);
            ASSERT_NE(dragged, before);

            // Hiding the panel's content is what closing the panel does.
            qv::test::losePointer(loss == PointerLoss::hidden ? content : part, loss);
            // Losing the pointer must close the batch as if the button were released, keeping the
            // dragged value rather than dropping it.
            EXPECT_FALSE(project.isInBatch());
            EXPECT_EQ(project.historyIndex(), history + 1);
            EXPECT_EQ(project.undoText(), QString::fromLatin1(gesture.undoText));
            EXPECT_EQ(stored(gesture.key), dragged);

            // One undo must go back to the value from before the press, which shows the whole drag
            // became a single history step.
            ASSERT_TRUE(project.undo());
            EXPECT_EQ(stored(gesture.key), before);
            EXPECT_EQ(project.historyIndex(), history);
        }
    }
}

} // namespace
} // namespace param_control_pointer_loss_test
