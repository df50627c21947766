/*
 * Tests the effects panel widget against a live UI session, with a composition of two null layers
 * and a chosen layer selection. Each test seeds the favourites and recent lists in QSettings and
 * the selection, then builds the panel with makePanel. It then drives the panel through its search
 * field, tree rows, mouse and key input, actions and menu items. Results are checked in several
 * places: the project snapshot (effect match names, history index, undo text), the persisted
 * settings, the selection's property refs, and the fixture's recorded status messages and panel
 * requests. An extra effect whose name and category contain an ampersand is registered so that
 * menu-text escaping can be seen.
 */
#include "ui/panels/effects_panel.h"

#include "core/effect_registry.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/drag_formats.h"
#include "ui/kit/search_field.h"
#include "ui/panels/effect_tree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMimeData>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <memory>

namespace effects_panel_test {
namespace {

using qv::model::Id;
using qv::ui::EffectsPanel;
using qv::ui::EffectTree;

// An effect id the tests expect the registry to know; rows for it are looked up under its category
// and under the favourites and recent sections.
const QString blurId = QStringLiteral("fy.gaussianBlur");
// A name with an ampersand, so menu texts show whether it was escaped.
const QString ampersandEffect = QStringLiteral("test.effectsPanelAmpersand");

// Called from every SetUp before a panel exists, so the effect is among the registry's
// descriptors, categories and menu items when the panel first fills.
void registerAmpersandEffect()
{
    qv::core::EffectDescriptor descriptor;
    descriptor.id = ampersandEffect;
    descriptor.displayName = QStringLiteral("Salt & Pepper");
    descriptor.category = QStringLiteral("Test & Noise");
    qv::effects::EffectRegistry::instance().add(descriptor, {}, {});
}

// Only used with registered ids, because the descriptor lookup result is dereferenced without a
// check.
QString displayName(const QString& effectId)
{
    return qv::effects::EffectRegistry::instance().descriptor(effectId)->displayName;
}

class EffectsPanelTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        // Base setup runs first so that session and context exist before layers are added and the
        // active composition is set.
        UiSessionTest::SetUp();
        registerAmpersandEffect();
        comp = addComposition();
        first = addNullLayer(comp);
        second = addNullLayer(comp);
        session.selection()->setActiveComp(comp);
    }

    // Destroys the panel at the end of each test, while the session it was given through
    // setContext still exists.
    void TearDown() override { panel.reset(); }

    void makePanel()
    {
        // The panel is parented to host and reads settings and selection as it is built, so tests
        // seed both before calling this.
        panel = std::make_unique<EffectsPanel>(&host);
        panel->setContext(context);
        // A tall widget keeps the rows the tests click on inside the viewport; waiting for
        // exposure gives real geometry for visualItemRect and mouse events.
        panel->widget()->resize(320, 700);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    qv::model::Project& project() { return *session.project(); }
    EffectTree* tree() const { return panel->tree(); }

    void search(const QString& text)
    {
        panel->searchField()->setText(text);
        // Committing applies the text at once, so the tree is already refiltered when the test
        // inspects it.
        panel->searchField()->commitSearch();
    }

    // Returns match names in the layer's effect order, which lets tests check that new effects are
    // appended after existing ones.
    QStringList effectsOf(Id layer)
    {
        QStringList names;
        const qv::model::ProjectSnapshot snapshot = project().snapshot();
        for (const qv::model::Effect& effect : snapshot.layerById(comp, layer)->effects)
            names.append(effect.matchName);
        return names;
    }

    // The top-level row with that key, or null.
    QTreeWidgetItem* topRow(const QString& key) const
    {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            // Section rows are found by key, not text: the special sections use "*favourites" and
            // "*recent", and category rows use the category name.
            if (tree()->topLevelItem(i)->data(0, EffectsPanel::sectionKeyRole).toString() == key)
                return tree()->topLevelItem(i);
        }
        return nullptr;
    }

    // The effect row under that top-level row.
    QTreeWidgetItem* effectRow(const QString& key, const QString& effectId) const
    {
        QTreeWidgetItem* parent = topRow(key);
        for (int i = 0; parent && i < parent->childCount(); ++i) {
            if (parent->child(i)->data(0, EffectsPanel::effectIdRole).toString() == effectId)
                return parent->child(i);
        }
        return nullptr;
    }

    QPoint cellCentre(QTreeWidgetItem* row, int column) const
    {
        // Both coordinates are in viewport space; e.g. a column at x 280 that is 40 wide gives x
        // 300, at the vertical centre of the row's rectangle.
        return {tree()->columnViewportPosition(column) + tree()->columnWidth(column) / 2,
                tree()->visualItemRect(row).center().y()};
    }

    // Press, release, double-click and release, as the platform delivers them.
    void doubleClick(const QPoint& point) const
    {
        // The events go to the viewport, where the tree's item views receive mouse input.
        QWidget* viewport = tree()->viewport();
        qv::test::press(viewport, point);
        qv::test::release(viewport, point);
        qv::test::sendMouse(viewport, QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
        qv::test::release(viewport, point);
    }

    QString categoryOf(const QString& effectId) const
    {
        return qv::effects::EffectRegistry::instance().descriptor(effectId)->category;
    }

    QObject host;
    std::unique_ptr<EffectsPanel> panel;
    Id comp = 0;
    Id first = 0;
    Id second = 0;
};

TEST_F(EffectsPanelTest, FirstFillSearchAndClearingSetWhichRowsAreOpen)
{
    // The unknown id "no.such" is stored next to blur to check that the fill skips ids the
    // registry lacks.
    QSettings().setValue(QStringLiteral("effectsPanel/favourites"), QStringList{blurId, QStringLiteral("no.such")});
    QSettings().setValue(QStringLiteral("effectsPanel/recent"), QStringList{blurId});
    makePanel();
    EXPECT_EQ(tree()->objectName(), QStringLiteral("effectsTree"));
    EXPECT_EQ(panel->searchField()->objectName(), QStringLiteral("effectsSearch"));

    // Two special sections come first, followed by one collapsed row per registry category.
    ASSERT_GE(tree()->topLevelItemCount(), 3);
    QTreeWidgetItem* favourites = tree()->topLevelItem(0);
    QTreeWidgetItem* recent = tree()->topLevelItem(1);
    EXPECT_EQ(favourites->text(0), QStringLiteral("Favourites"));
    EXPECT_EQ(recent->text(0), QStringLiteral("Recently Used"));
    // An id the registry does not know gets no row.
    EXPECT_EQ(favourites->childCount(), 1);
    EXPECT_TRUE(favourites->isExpanded());
    EXPECT_TRUE(recent->isExpanded());
    const QStringList categories = qv::effects::EffectRegistry::instance().categories();
    EXPECT_EQ(tree()->topLevelItemCount(), 2 + categories.size());
    for (int i = 2; i < tree()->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree()->topLevelItem(i)->isExpanded()) << tree()->topLevelItem(i)->text(0).toStdString();
    QTreeWidgetItem* blur = favourites->child(0);
    // The name column's tooltip joins the display name and category with an en dash; the star
    // column's tooltip names the toggle action.
    EXPECT_EQ(blur->toolTip(0), QStringLiteral("%1 – %2").arg(displayName(blurId), categoryOf(blurId)));
    EXPECT_EQ(blur->toolTip(EffectTree::starColumn), QStringLiteral("Remove from Favourites"));
    // Section rows are only enabled, so they cannot be selected or dragged.
    EXPECT_EQ(favourites->flags(), Qt::ItemIsEnabled);

    // Padding and capitals check that the query is trimmed and matched case-insensitively.
    search(QStringLiteral("  BLUR "));
    QSet<QString> expected;
    // An effect matches when either its display name or its category contains the query, so the
    // expected set of category rows is built the same way from the registry.
    for (const qv::core::EffectDescriptor& descriptor : qv::effects::EffectRegistry::instance().descriptors()) {
        if (descriptor.displayName.contains(QStringLiteral("blur"), Qt::CaseInsensitive) ||
            descriptor.category.contains(QStringLiteral("blur"), Qt::CaseInsensitive))
            expected.insert(descriptor.category);
    }
    ASSERT_FALSE(expected.isEmpty());
    QSet<QString> shown;
    // While searching, only matching categories appear, all expanded, with no favourites or recent
    // sections; each child matches by its own name or its category's.
    for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree()->topLevelItem(i);
        shown.insert(row->text(0));
        EXPECT_TRUE(row->isExpanded()) << row->text(0).toStdString();
        for (int c = 0; c < row->childCount(); ++c) {
            const bool matches = row->child(c)->text(0).contains(QStringLiteral("blur"), Qt::CaseInsensitive) ||
                                 row->text(0).contains(QStringLiteral("blur"), Qt::CaseInsensitive);
            EXPECT_TRUE(matches) << row->child(c)->text(0).toStdString();
        }
    }
    EXPECT_EQ(shown, expected);

    // A query nothing matches leaves the tree empty, with no section rows at all.
    search(QStringLiteral("matches no effect at all"));
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    // Clearing the search brings back the first-fill layout, with the categories collapsed again.
    search(QString());
    EXPECT_EQ(tree()->topLevelItemCount(), 2 + categories.size());
    for (int i = 2; i < tree()->topLevelItemCount(); ++i)
        EXPECT_FALSE(tree()->topLevelItem(i)->isExpanded());

    // Later fills keep what the user opened or closed.
    topRow(categoryOf(blurId))->setExpanded(true);
    favourites = topRow(QStringLiteral("*favourites"));
    favourites->setExpanded(false);
    // A rebuild keeps the user's expansion state per section key.
    panel->rebuildTree();
    EXPECT_TRUE(topRow(categoryOf(blurId))->isExpanded());
    EXPECT_FALSE(topRow(QStringLiteral("*favourites"))->isExpanded());
}

TEST_F(EffectsPanelTest, ApplyAddsToEverySelectedLayerInOneStepAndSelectsTheFirstNewEffect)
{
    // The second layer already holds a levels effect, so the applied blur must come after it.
    const Id existing = project().addEffect(comp, second, QStringLiteral("fy.levels"), -1);
    ASSERT_NE(existing, 0);
    session.selection()->setLayers({first, second});
    makePanel();
    const int historyBefore = project().historyIndex();

    // Enter on the row, as the user activates it.
    search(QStringLiteral("gaussian"));
    // The gaussian search leaves blur as the first child of its category row.
    QTreeWidgetItem* row = topRow(categoryOf(blurId))->child(0);
    ASSERT_EQ(row->data(0, EffectsPanel::effectIdRole).toString(), blurId);
    tree()->setCurrentItem(row);
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Return);

    EXPECT_EQ(effectsOf(first), QStringList{blurId});
    EXPECT_EQ(effectsOf(second), (QStringList{QStringLiteral("fy.levels"), blurId}));
    // Applying to two layers adds exactly one undo step, labelled with the effect's display name.
    EXPECT_EQ(project().historyIndex(), historyBefore + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Apply %1").arg(displayName(blurId)));
    EXPECT_EQ(panel->recent(), QStringList{blurId});
    EXPECT_EQ(QSettings().value(QStringLiteral("effectsPanel/recent")).toStringList(), QStringList{blurId});
    // A successful apply asks for the effect controls panel to be shown.
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("effectControls")});

    const qv::model::ProjectSnapshot snapshot = project().snapshot();
    const qv::model::Effect& added = snapshot.layerById(comp, first)->effects.first();
    const QList<qv::model::PropertyRef> selected = session.selection()->properties();
    // The selection becomes every parameter of the new effect on the first selected layer, in
    // parameter order, as paths "effects/<effect id>/<param id>".
    ASSERT_EQ(selected.size(), added.params.size());
    for (qsizetype i = 0; i < selected.size(); ++i) {
        EXPECT_EQ(selected[i].layerId, first);
        EXPECT_EQ(selected[i].path, QStringLiteral("effects/%1/%2").arg(added.id).arg(added.params[i].id()));
    }
    // A search is kept: Recently Used comes back only when it is cleared.
    EXPECT_EQ(topRow(QStringLiteral("*recent")), nullptr);
    search(QString());
    ASSERT_NE(effectRow(QStringLiteral("*recent"), blurId), nullptr);
}

TEST_F(EffectsPanelTest, RecentlyUsedKeepsTheEightLatestMostRecentFirst)
{
    session.selection()->setLayers({first});
    makePanel();
    QStringList applied;
    // Goes through registry order, applying "fy." effects until nine succeed; prepend keeps the
    // list newest first, matching the panel's order.
    for (const qv::core::EffectDescriptor& descriptor : qv::effects::EffectRegistry::instance().descriptors()) {
        if (applied.size() == 9)
            break;
        if (descriptor.id.startsWith(QLatin1String("fy.")) && !panel->applyEffect(descriptor.id).isEmpty())
            applied.prepend(descriptor.id);
    }
    ASSERT_EQ(applied.size(), 9);
    // Applying one again moves it to the front instead of listing it twice.
    panel->applyEffect(applied.at(3));
    applied.move(3, 0);
    applied.removeLast();
    EXPECT_EQ(panel->recent(), applied);
    EXPECT_EQ(QSettings().value(QStringLiteral("effectsPanel/recent")).toStringList(), applied);
    EXPECT_EQ(topRow(QStringLiteral("*recent"))->childCount(), 8);
}

TEST_F(EffectsPanelTest, WithoutSelectedLayersNothingAppliesAndTheCommandsAreDisabled)
{
    // The recent list is seeded so that the apply-last action has a name to show while nothing is
    // selected.
    QSettings().setValue(QStringLiteral("effectsPanel/recent"), QStringList{ampersandEffect});
    project().addEffect(comp, first, blurId, -1);
    makePanel();

    // With no layers selected, applyEffect returns an empty result, posts one status, and leaves
    // the recent list unchanged.
    EXPECT_TRUE(panel->applyEffect(blurId).isEmpty());
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Select a layer to apply the effect to.")});
    EXPECT_EQ(panel->recent(), QStringList{ampersandEffect});
    QAction* applyLast = panel->action(QStringLiteral("applyLastEffect"));
    EXPECT_FALSE(applyLast->isEnabled());
    // The ampersand in the display name is doubled so the action text shows it literally instead
    // of making a mnemonic.
    EXPECT_EQ(applyLast->text(), QStringLiteral("Apply Last Effect: Salt && Pepper"));
    EXPECT_FALSE(panel->action(QStringLiteral("removeAllEffects"))->isEnabled());
    // Each registered effect has its own action, named "effect." plus the id, which follows layer
    // selection like the apply-last action.
    EXPECT_FALSE(panel->action(QStringLiteral("effect.") + blurId)->isEnabled());

    session.selection()->setLayers({second});
    EXPECT_TRUE(applyLast->isEnabled());
    EXPECT_TRUE(panel->action(QStringLiteral("effect.") + blurId)->isEnabled());
    // The selected layer has no effects yet.
    EXPECT_FALSE(panel->action(QStringLiteral("removeAllEffects"))->isEnabled());
    session.selection()->setLayers({second, first});
    EXPECT_TRUE(panel->action(QStringLiteral("removeAllEffects"))->isEnabled());

    // A last effect the registry no longer knows gives the plain text.
    QSettings().setValue(QStringLiteral("effectsPanel/recent"), QStringList{QStringLiteral("no.such")});
    EffectsPanel other;
    other.setContext(context);
    EXPECT_EQ(other.action(QStringLiteral("applyLastEffect"))->text(), QStringLiteral("Apply Last Effect"));
    EXPECT_FALSE(other.action(QStringLiteral("applyLastEffect"))->isEnabled());
}

TEST_F(EffectsPanelTest, RefusingLayersLeaveOneStatusAndRecentAlone)
{
    // An audio layer refuses effects.
    ASSERT_TRUE(project().editLayer(comp, first, QStringLiteral("Make Audio"), [](qv::model::Layer& layer) {
        // Changing the type inside editLayer records it as a project edit; the lambda returns true
        // to keep the change.
        layer.type = qv::model::LayerTypeAudio;
        return true;
    }));
    session.selection()->setLayers({first});
    makePanel();
    const int historyBefore = project().historyIndex();

    // A refusal posts exactly one non-empty status, adds no history step and no recent entry, and
    // requests no panel.
    EXPECT_TRUE(panel->applyEffect(blurId).isEmpty());
    ASSERT_EQ(recorded.statuses.size(), 1);
    EXPECT_FALSE(recorded.statuses.first().isEmpty());
    EXPECT_TRUE(panel->recent().isEmpty());
    EXPECT_EQ(project().historyIndex(), historyBefore);
    EXPECT_TRUE(recorded.panels.isEmpty());
}

TEST_F(EffectsPanelTest, RemoveAllClearsEverySelectedLayerInOneStep)
{
    project().addEffect(comp, first, blurId, -1);
    project().addEffect(comp, first, QStringLiteral("fy.levels"), -1);
    project().addEffect(comp, second, blurId, -1);
    // A third layer with an effect, left out of the selection, shows that removal only touches
    // selected layers.
    const Id untouched = addNullLayer(comp);
    project().addEffect(comp, untouched, blurId, -1);
    session.selection()->setLayers({first, second});
    makePanel();
    const int historyBefore = project().historyIndex();

    panel->action(QStringLiteral("removeAllEffects"))->trigger();
    EXPECT_TRUE(effectsOf(first).isEmpty());
    EXPECT_TRUE(effectsOf(second).isEmpty());
    EXPECT_EQ(effectsOf(untouched), QStringList{blurId});
    // Clearing both layers is one undo step named "Remove All Effects".
    EXPECT_EQ(project().historyIndex(), historyBefore + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Remove All Effects"));
    // Once the selected layers are empty, the action is disabled and a direct call returns 0.
    EXPECT_FALSE(panel->action(QStringLiteral("removeAllEffects"))->isEnabled());
    EXPECT_EQ(panel->removeAllEffects(), 0);
}

TEST_F(EffectsPanelTest, StarPressesToggleFavouritesWithoutSelectingOrApplying)
{
    QSettings().setValue(QStringLiteral("effectsPanel/favourites"), QStringList{QStringLiteral("fy.levels")});
    session.selection()->setLayers({first});
    makePanel();
    search(QStringLiteral("gaussian"));

    QTreeWidgetItem* row = effectRow(categoryOf(blurId), blurId);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->toolTip(EffectTree::starColumn), QStringLiteral("Add to Favourites"));
    // A click in the star column adds blur to the end of the favourites list and saves it, without
    // selecting the row or applying the effect.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, cellCentre(row, EffectTree::starColumn));
    const QStringList both{QStringLiteral("fy.levels"), blurId};
    EXPECT_EQ(panel->favourites(), both);
    EXPECT_EQ(QSettings().value(QStringLiteral("effectsPanel/favourites")).toStringList(), both);
    EXPECT_TRUE(tree()->selectedItems().isEmpty());
    row = effectRow(categoryOf(blurId), blurId);
    EXPECT_EQ(row->toolTip(EffectTree::starColumn), QStringLiteral("Remove from Favourites"));

    search(QString());
    row = effectRow(QStringLiteral("*favourites"), QStringLiteral("fy.levels"));
    ASSERT_NE(row, nullptr);
    // The same star on a favourites-section row removes that entry, leaving only blur.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, cellCentre(row, EffectTree::starColumn));
    EXPECT_EQ(panel->favourites(), QStringList{blurId});
}

TEST_F(EffectsPanelTest, OnlyADoubleClickOnAnEffectNameApplies)
{
    QSettings().setValue(QStringLiteral("effectsPanel/favourites"), QStringList{blurId});
    session.selection()->setLayers({first});
    makePanel();

    // Double-clicking the name column of an effect row applies it to the selected layer.
    doubleClick(cellCentre(effectRow(QStringLiteral("*favourites"), blurId), 0));
    EXPECT_EQ(effectsOf(first), QStringList{blurId});

    // Neither the star column nor a category row applies anything.
    QTreeWidgetItem* category = topRow(categoryOf(blurId));
    doubleClick(cellCentre(category, 0));
    // Blur is in the recent section after the apply above; double-clicking its star column only
    // toggles the favourite, so the layer still holds a single blur.
    doubleClick(cellCentre(effectRow(QStringLiteral("*recent"), blurId), EffectTree::starColumn));
    EXPECT_EQ(effectsOf(first), QStringList{blurId});
}

TEST_F(EffectsPanelTest, DraggedRowsCarryOnlyTheEffectId)
{
    QSettings().setValue(QStringLiteral("effectsPanel/favourites"), QStringList{blurId});
    makePanel();
    // The tree offers one MIME format, which carries effect ids only.
    EXPECT_EQ(tree()->mimeTypes(), QStringList{QStringLiteral("application/x-qvfy-effect")});

    QTreeWidgetItem* favourites = topRow(QStringLiteral("*favourites"));
    // The first category row is included to show that non-effect rows add nothing, so the payload
    // is just blur's id as UTF-8.
    const std::unique_ptr<QMimeData> data(tree()->mimeData({favourites->child(0), tree()->topLevelItem(2)}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("application/x-qvfy-effect")});
    EXPECT_EQ(data->data(QStringLiteral("application/x-qvfy-effect")), blurId.toUtf8());
    // A selection of section rows alone yields no MIME data.
    EXPECT_EQ(tree()->mimeData({favourites}), nullptr);
    EXPECT_TRUE(favourites->child(0)->flags().testFlag(Qt::ItemIsDragEnabled));
}

TEST_F(EffectsPanelTest, EffectMenuListsTheCommandsThenEveryEffectByCategory)
{
    makePanel();
    const QList<qv::ui::PanelMenuItem> items = panel->menuItems();
    const QList<qv::core::EffectDescriptor> descriptors = qv::effects::EffectRegistry::instance().descriptors();
    // Six leading entries (four commands and two separators with no action) are followed by one
    // entry per registry descriptor, in registry order.
    ASSERT_EQ(items.size(), 6 + descriptors.size());
    const QStringList leading{
        QStringLiteral("panels.showEffectControls"), QStringLiteral("panels.findEffect"),       QString(),
        QStringLiteral("panels.applyLastEffect"),    QStringLiteral("panels.removeAllEffects"), QString()};
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].menu, QStringLiteral("Effect"));
        if (i < leading.size()) {
            EXPECT_EQ(items[i].action ? items[i].action->objectName() : QString(), leading[i]) << i;
            continue;
        }
        // Effect entries are named "panels.effect." plus the id; the ampersand effect checks
        // escaping in both the action text and the submenu title.
        const qv::core::EffectDescriptor& descriptor = descriptors[i - leading.size()];
        ASSERT_NE(items[i].action, nullptr);
        EXPECT_EQ(items[i].action->objectName(), QStringLiteral("panels.effect.") + descriptor.id);
        if (descriptor.id == ampersandEffect) {
            EXPECT_EQ(items[i].action->text(), QStringLiteral("Salt && Pepper"));
            EXPECT_EQ(items[i].submenu, QStringLiteral("Test && Noise"));
        }
    }
    // Show effect controls is bound to F3, and apply last effect to Ctrl+Alt+Shift+E.
    EXPECT_EQ(items[0].action->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(items[3].action->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E));

    // Triggering show effect controls, then find effect, asks for the two panels in that order;
    // find effect also selects the text already in the search field.
    items[0].action->trigger();
    panel->searchField()->setText(QStringLiteral("blur"));
    items[1].action->trigger();
    EXPECT_EQ(recorded.panels, (QStringList{QStringLiteral("effectControls"), QStringLiteral("effects")}));
    EXPECT_EQ(panel->searchField()->selectedText(), QStringLiteral("blur"));
}

} // namespace
} // namespace effects_panel_test
