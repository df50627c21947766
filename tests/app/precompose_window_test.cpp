// The whole window: pre-composing tells which links to layers left behind it had to cut.
#include "app/main_window.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property_ref.h"

#include "support/main_window_fixture.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QAction>
#include <QDialog>
#include <QPointF>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace precompose_window_test {
namespace {

using qv::model::Id;

// Fixture: "Comp 1" holds two solids. Box 1 moves across two keyframes and Box 2 is parented to
// it. Only Box 1 is selected, so pre-composing moves the parent and leaves its child behind.
class PrecomposeWindowTest : public qv::test::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Comp 1");
        comp = project()->newComposition(settings, 0);
        ASSERT_NE(comp, 0);
        box2 = project()->addSolidLayer(comp, QStringLiteral("Box 2"), QSize(100, 100), Qt::blue, {});
        box1 = project()->addSolidLayer(comp, QStringLiteral("Box 1"), QSize(100, 100), Qt::red, {});
        ASSERT_NE(box1, 0);
        ASSERT_NE(box2, 0);
        const qv::model::PropertyRef position{comp, box1, QStringLiteral("transform.position")};
        // Keyframes at 0 and 2 seconds move Box 1 from x 960 to 1340; this is the motion the child
        // stops following once the link is cut.
        ASSERT_TRUE(project()->setAnimated(position, true, 0.0));
        ASSERT_TRUE(project()->setValueAtTime(position, 0.0, QPointF(960, 540)));
        ASSERT_TRUE(project()->setValueAtTime(position, 2.0, QPointF(1340, 540)));
        // Box 2 becomes the child of Box 1, the link that crosses out of the moved layer.
        ASSERT_TRUE(project()->setLayerParent(comp, box2, box1, true, 0.0));
        selection()->setActiveComp(comp);
        selection()->setLayers({box1});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    Id comp = 0;
    Id box1 = 0;
    Id box2 = 0;
};

TEST_F(PrecomposeWindowTest, MovingAParentAloneSaysTheChildLostIt)
{
    // Answers the options dialog by checking the radio button that moves every attribute into the
    // new composition, then reports it as accepted.
    const auto moveAll = [](QDialog* dialog) {
        for (QRadioButton* choice : dialog->findChildren<QRadioButton*>()) {
            if (choice->text() == QStringLiteral("Move all attributes into the new composition"))
                choice->setChecked(true);
        }
        return int(QDialog::Accepted);
    };
    qv::test::ScriptedDialogs dialogs;
    dialogs.answer(moveAll);
    QAction* precompose = window->action(QStringLiteral("timeline.precompose"));
    ASSERT_NE(precompose, nullptr);
    QV_WAIT_TRUE(precompose->isEnabled());
    precompose->trigger();

    // The options dialog comes first and the message second, so the message is entry 1.
    ASSERT_EQ(dialogs.dialogs.size(), 2);
    const qv::test::ScriptedDialogs::Dialog& told = dialogs.dialogs.at(1);
    EXPECT_EQ(told.objectName, QStringLiteral("messageDialog"));
    EXPECT_EQ(told.title, QStringLiteral("Pre-compose"));
    // Names only: the window shows no layer ids.
    EXPECT_EQ(told.text,
              QStringLiteral("Layer \"Box 2\" lost its parent \"Box 1\", which moved into \"Box 1 Comp 1\": it "
                             "keeps the parent's placement at its in point but no longer follows the "
                             "parent's motion."));
    // The document matches the message: Box 2's parent id is now 0.
    const qv::model::ProjectSnapshot snapshot = project()->snapshot();
    ASSERT_NE(snapshot.layerById(comp, box2), nullptr);
    EXPECT_EQ(snapshot.layerById(comp, box2)->parent, 0);

    // Without a crossing link there is nothing to tell.
    ASSERT_TRUE(project()->undo());
    // Undo brings the parent link back, so it is cleared here to leave no link crossing out of the
    // moved layer.
    ASSERT_TRUE(project()->setLayerParent(comp, box2, 0, true, 0.0));
    selection()->setLayers({box1});
    // The recorded dialogs are cleared and the same answer is set again for the second run.
    dialogs.dialogs.clear();
    dialogs.answer(moveAll);
    QV_WAIT_TRUE(precompose->isEnabled());
    precompose->trigger();
    // Only the options dialog appears; no message follows it.
    EXPECT_EQ(dialogs.dialogs.size(), 1);
}

} // namespace
} // namespace precompose_window_test
