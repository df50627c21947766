/*
 * Tests PanelBase through CountingPanel, a subclass that logs each connectSession round and which
 * round's connection heard each project change. The UiSessionTest fixture supplies the session, a
 * context whose callbacks fill recorded, and helpers that add compositions and null layers. The
 * tests cover several areas: reconnecting once per context and per new project with the old
 * connections dropped, behaviour with an empty context, dialog parenting, wrapping in one scroll
 * area, ownership of the content widget, panel actions and selectedLayerIds.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "support/ui_fixtures.h"
#include "ui/kit/panel_base.h"
#include "ui/kit/panel_helpers.h"

#include <QAction>
#include <QDockWidget>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <gtest/gtest.h>

namespace {

using namespace qv;

// Listens to the project's changes, tagging each call with the round of connectSession that made the connection.
class CountingPanel : public ui::PanelBase
{
public:
    // Builds the panel with the title "Probe" and the right dock area.
    explicit CountingPanel(const QString& id = QStringLiteral("probe"))
        : PanelBase(id, QStringLiteral("Probe"), Qt::RightDockWidgetArea)
    {
    }

    using PanelBase::makeCaptionLabel;
    using PanelBase::setWidget;

    // Counts connectSession calls; the next call's number is rounds + 1.
    int rounds = 0;
    // One entry per Project::changed received, holding the round whose connection fired.
    QList<int> heardFromRound;

protected:
    void connectSession() override
    {
        // The round is captured by value so each lambda keeps its own number; a stale connection
        // would show up as an older round in heardFromRound.
        const int round = ++rounds;
        // Appending to connections() leaves the connection with the base, which the tests below
        // show drops it on the next round.
        connections().append(connect(session()->project(), &model::Project::changed, this,
                                     [this, round] { heardFromRound.append(round); }));
    }
};

using PanelBaseTest = test::UiSessionTest;

TEST_F(PanelBaseTest, IsAnIPanelNamedAfterItsId)
{
    CountingPanel panel(QStringLiteral("align"));
    QObject* object = &panel;
    // The cast succeeds only because PanelBase exposes the IPanel interface; objectName becomes
    // "panel." plus the id.
    ui::IPanel* asPanel = qobject_cast<ui::IPanel*>(object);
    ASSERT_NE(asPanel, nullptr);
    EXPECT_EQ(asPanel->object(), object);
    EXPECT_EQ(asPanel->id(), QStringLiteral("align"));
    EXPECT_EQ(asPanel->defaultArea(), int(Qt::RightDockWidgetArea));
    EXPECT_TRUE(asPanel->menuItems().isEmpty());
    EXPECT_EQ(panel.objectName(), QStringLiteral("panel.align"));
}

TEST_F(PanelBaseTest, EachOpenedProjectReconnectsOnceAndDropsTheOldConnections)
{
    CountingPanel panel;
    panel.setContext(context);
    // setContext runs connectSession at once, and each newProject adds a round: 1 + 2 = 3.
    EXPECT_EQ(panel.rounds, 1);
    ASSERT_TRUE(session.newProject().ok());
    ASSERT_TRUE(session.newProject().ok());
    EXPECT_EQ(panel.rounds, 3);

    // Opening resets the project, which the connections of that moment hear; only the last round is left after.
    panel.heardFromRound.clear();
    ASSERT_NE(addComposition(), 0);
    // Only round 3's connection hears the change, so rounds 1 and 2 were disconnected.
    EXPECT_EQ(panel.heardFromRound, QList<int>{3});
}

TEST_F(PanelBaseTest, ASecondContextLeavesNoSecondReconnect)
{
    CountingPanel panel;
    panel.setContext(context);
    // Two setContext calls make two rounds, but the next newProject adds only one (3, not 4), so
    // the project hook is not registered twice.
    panel.setContext(context);
    EXPECT_EQ(panel.rounds, 2);
    ASSERT_TRUE(session.newProject().ok());
    EXPECT_EQ(panel.rounds, 3);
}

TEST_F(PanelBaseTest, WithoutSessionOrCallbacksNothingHappens)
{
    CountingPanel panel;
    // An empty context has no session, so connectSession is never called; projectSnapshot still
    // returns an empty project.
    panel.setContext(ui::PanelContext());
    EXPECT_EQ(panel.rounds, 0);
    EXPECT_TRUE(panel.projectSnapshot()->items.isEmpty());
    EXPECT_EQ(panel.dialogParent(), nullptr);
    // With no callbacks these requests go nowhere; the test only needs them to return.
    panel.showStatus(QStringLiteral("dropped"));
    panel.showPanel(QStringLiteral("viewer"));

    auto* content = new QWidget;
    panel.setWidget(content);
    // With no host, dialogParent falls back to the panel's own widget.
    EXPECT_EQ(panel.dialogParent(), content);
}

TEST_F(PanelBaseTest, ReachesTheSessionAndTheHostThroughItsContext)
{
    QWidget host;
    context.host = &host;
    CountingPanel panel;
    panel.setWidget(new QWidget);
    panel.setContext(context);
    ASSERT_NE(addComposition(QStringLiteral("Main")), 0);

    // A host in the context takes precedence over the panel's widget.
    EXPECT_EQ(panel.dialogParent(), &host);
    ASSERT_EQ(panel.projectSnapshot()->items.size(), 1);
    EXPECT_EQ(panel.projectSnapshot()->items.first()->name, QStringLiteral("Main"));
    panel.showStatus(QStringLiteral("Copied"));
    panel.showPanel(QStringLiteral("timeline"));
    // recorded collects exactly what the context callbacks received, one entry per call.
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Copied")});
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("timeline")});
}

TEST_F(PanelBaseTest, WrapsItsContentInOneScrollArea)
{
    CountingPanel panel(QStringLiteral("info"));
    panel.wrapInScrollArea();
    // Wrapping before any widget is set leaves the panel without one.
    EXPECT_EQ(panel.widget(), nullptr);

    auto* content = new QWidget;
    panel.setWidget(content);
    // setWidget names the content "panelWidget." plus the id.
    EXPECT_EQ(content->objectName(), QStringLiteral("panelWidget.info"));
    // The second call is a no-op: the scroll area takes the name, the content is renamed
    // "panelContent." plus the id, and no nested scroll area appears.
    panel.wrapInScrollArea();
    panel.wrapInScrollArea();

    auto* scroll = qobject_cast<QScrollArea*>(panel.widget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->objectName(), QStringLiteral("panelWidget.info"));
    EXPECT_EQ(scroll->minimumSize(), QSize(120, 48));
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->widget(), content);
    EXPECT_EQ(content->objectName(), QStringLiteral("panelContent.info"));
    EXPECT_EQ(scroll->findChildren<QScrollArea*>().size(), 0);

    QLabel* caption = panel.makeCaptionLabel(QStringLiteral("Align to"));
    // The caption is parented to the content inside the scroll area, not to the scroll area.
    EXPECT_EQ(caption->parent(), content);
}

TEST_F(PanelBaseTest, LeavesADockedWidgetToItsDockAndDeletesAnUndockedOne)
{
    QPointer<QWidget> undocked = new QWidget;
    {
        CountingPanel panel;
        panel.setWidget(undocked);
    }
    EXPECT_TRUE(undocked.isNull());

    CountingPanel panel;
    auto* dock = new QDockWidget;
    auto* docked = new QWidget;
    panel.setWidget(docked);
    panel.wrapInScrollArea();
    // The dock now owns the scroll area; deleting the dock deletes it, and the panel then reports
    // no widget instead of deleting it again.
    dock->setWidget(panel.widget());
    delete dock;
    EXPECT_EQ(panel.widget(), nullptr);
}

TEST_F(PanelBaseTest, PanelActionsAreNamedAndOwnedByThePanel)
{
    CountingPanel panel;
    // The action name becomes "panels." plus the given name, and an empty key sequence leaves no
    // shortcut.
    QAction* plain = ui::makePanelAction(&panel, QStringLiteral("findEffect"), QStringLiteral("Find"), QKeySequence());
    QAction* keyed =
        ui::makePanelAction(&panel, QStringLiteral("playPreview"), QStringLiteral("Play"), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(plain->parent(), &panel);
    EXPECT_EQ(plain->objectName(), QStringLiteral("panels.findEffect"));
    EXPECT_EQ(plain->text(), QStringLiteral("Find"));
    EXPECT_TRUE(plain->shortcut().isEmpty());
    EXPECT_EQ(keyed->shortcut(), QKeySequence(Qt::Key_Space));
}

TEST_F(PanelBaseTest, SelectedLayerIdsKeepSelectionOrderAndOnlyLayersThatExist)
{
    // A null session gives an empty list.
    EXPECT_TRUE(ui::selectedLayerIds(nullptr).isEmpty());

    const model::Id comp = addComposition();
    const model::Id a = addNullLayer(comp);
    const model::Id b = addNullLayer(comp);
    const model::Id c = addNullLayer(comp);
    ASSERT_TRUE(a && b && c);
    model::Selection* selection = session.selection();
    selection->setActiveComp(comp);
    // 999 is not a layer of the composition (as after a deletion the selection has not seen yet).
    selection->setLayers({c, 999, a, b});
    // Selection order c, a, b is kept and the unknown id 999 is skipped.
    EXPECT_EQ(ui::selectedLayerIds(&session), (QList<qint64>{c, a, b}));

    // An active comp that matches no composition yields nothing, even though layer a exists.
    selection->setActiveComp(comp + 1000);
    selection->setLayers({a});
    EXPECT_TRUE(ui::selectedLayerIds(&session).isEmpty());
}

} // namespace
