/*
 * Tests for the project panel's commands: describing which items are in use, making folders,
 * relinking missing footage, deleting, duplicating, the context menu's entries and setting labels.
 * The fixture attaches one ProjectPanel to the session context from qv::test::UiSessionTest. Its
 * helpers build items and layers straight through the project, while selection goes through the
 * panel so the commands act on what the tree holds. Where a command would ask the user, a
 * qv::test::ScriptedDialogs is set up first: it supplies the scripted answers and records each
 * dialog, file choice and revealed path for the checks that follow.
 */
#include "ui/panels/project_panel.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "support/footage_fixtures.h"
#include "support/ui_fixtures.h"

#include <QAction>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSize>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace project_panel_commands_test {
namespace {

using qv::model::Id;
using qv::ui::ProjectPanel;

class ProjectPanelCommandsTest : public qv::test::UiSessionTest
{
protected:
    // The panel gets the context before any test runs; without it the panel has no project to act
    // on, as the detached panel in the folder test shows.
    ProjectPanelCommandsTest() { panel.setContext(context); }

    qv::model::Project& project() { return *session.project(); }

    // Makes a 64×36 red solid; folder 0 puts it at the top level. EXPECT rather than ASSERT, so a
    // failed creation is reported and the test still goes on.
    Id addSolid(const QString& name, Id folder = 0)
    {
        const Id id = project().newSolid(name, QSize(64, 36), Qt::red, folder);
        EXPECT_NE(id, 0);
        return id;
    }

    Id addLayerOf(Id comp, Id item)
    {
        // A default LayerPlacement is used; the tests only count layers and check which item they
        // use, not where the layers sit.
        const Id layer = project().addLayerFromItem(comp, item, qv::model::LayerPlacement{});
        EXPECT_NE(layer, 0);
        return layer;
    }

    // Dereferences the snapshot item, so the id must name an existing item.
    QString nameOf(Id id) { return project().snapshot().itemById(id)->name; }

    // Selects through the panel and checks that the tree took it.
    void select(const QList<Id>& ids)
    {
        // Both lists are sorted before comparing, because selectedIds need not keep the order in
        // which the ids were passed.
        panel.selectItems(ids);
        QList<qint64> selected = panel.selectedIds();
        std::sort(selected.begin(), selected.end());
        QList<qint64> wanted(ids.begin(), ids.end());
        std::sort(wanted.begin(), wanted.end());
        ASSERT_EQ(selected, wanted);
    }

    // The panel hands over a menu with no parent; the unique_ptr deletes it, and the actions found
    // under it, when it leaves scope.
    std::unique_ptr<QMenu> contextMenu() { return std::unique_ptr<QMenu>(panel.createContextMenu(nullptr)); }

    static QAction* entry(QMenu* menu, const QString& objectName)
    {
        // Looks the action up by object name anywhere below the menu, submenus included; the name
        // goes into the failure message so a missing entry is named.
        QAction* found = menu->findChild<QAction*>(objectName);
        EXPECT_TRUE(found) << objectName.toStdString();
        return found;
    }

    ProjectPanel panel;
};

// Who keeps items alive: compositions outside the list, with every layer that uses the item counted.
TEST_F(ProjectPanelCommandsTest, InUseDescriptionNamesTheOutsideUsersAndCountsTheirLayers)
{
    // Layers: A holds one layer of B and two of clip, C holds one of clip. That gives clip 3
    // layers over A and C, and B 1 layer in A.
    const Id a = addComposition(QStringLiteral("A"));
    const Id b = addComposition(QStringLiteral("B"));
    const Id c = addComposition(QStringLiteral("C"));
    const Id folder = project().newFolder(QStringLiteral("Plates"));
    const Id clip = addSolid(QStringLiteral("clip"), folder);
    const Id unused = addSolid(QStringLiteral("spare"));
    addLayerOf(a, b);
    addLayerOf(a, clip);
    addLayerOf(a, clip);
    addLayerOf(c, clip);

    struct Case
    {
        QList<Id> ids;
        QString text;
    };
    // Worked case: deleting clip together with C drops C's layer from the count, leaving "2 layers
    // in A". The id 987654 names no item and adds nothing.
    const Case cases[] = {
        {{b}, QStringLiteral("\"B\" is used by 1 layer in A.")},
        // A composition that goes too is no user.
        {{a, b}, QString()},
        {{clip}, QStringLiteral("\"clip\" is used by 3 layers in A, C.")},
        {{clip, c}, QStringLiteral("\"clip\" is used by 2 layers in A.")},
        // A folder speaks for what it holds.
        {{folder}, QStringLiteral("\"clip\" is used by 3 layers in A, C.")},
        {{b, folder, clip}, QStringLiteral("\"B\" is used by 1 layer in A.\n\"clip\" is used by 3 layers in A, C.")},
        {{unused, a, 987654}, QString()},
    };
    // The expected text is streamed, so a failure shows which case broke.
    for (const Case& test : cases)
        EXPECT_EQ(panel.inUseDescription(test.ids), test.text) << test.text.toStdString();
}

TEST_F(ProjectPanelCommandsTest, NewFoldersTakeTheNextFreeUntitledName)
{
    // A solid of the name does not take it from a folder.
    addSolid(QStringLiteral("Untitled Folder 2"));
    const Id first = panel.newFolder();
    const Id second = panel.newFolder();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(nameOf(first), QStringLiteral("Untitled Folder"));
    EXPECT_EQ(nameOf(second), QStringLiteral("Untitled Folder 2"));
    // The first folder is selected once made, so the second lands inside it.
    EXPECT_EQ(project().snapshot().itemById(first)->parent, 0);
    EXPECT_EQ(project().snapshot().itemById(second)->parent, first);
    EXPECT_EQ(project().undoText(), QStringLiteral("New Folder"));

    // A panel with no context cannot make anything and returns 0.
    ProjectPanel detached;
    EXPECT_EQ(detached.newFolder(), 0);
}

TEST_F(ProjectPanelCommandsTest, NewFolderLandsBesideTheSelectedItem)
{
    const Id shots = project().newFolder(QStringLiteral("Shots"));
    // The solid sits inside Shots; with it selected, the new folder goes into the solid's parent,
    // not into the solid.
    const Id solid = addSolid(QStringLiteral("Red"), shots);
    select({solid});
    const Id made = panel.newFolder();
    ASSERT_NE(made, 0);
    EXPECT_EQ(project().snapshot().itemById(made)->parent, shots);
    // Making the folder also moves the selection onto it.
    EXPECT_EQ(panel.selectedIds(), QList<qint64>{made});
}

// A missing file found again brings the others that moved with it; the rest is still reported missing.
TEST_F(ProjectPanelCommandsTest, FindMissingFootageRelinksAndReportsWhatCameBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = dir.filePath(QStringLiteral("shoot"));
    QStringList files;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        files.append(before + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(qv::test::writeTestPng(files.last()));
    }
    qv::services::FootageManager& footage = *session.footageManager();
    qv::services::ImportOptions options;
    // Sequence detection is off, so the four stills come in as four separate items, as the size
    // check asserts.
    options.sequences = false;
    ASSERT_EQ(footage.importFilesBlocking(files, options).itemIds().size(), 4);

    {
        // With nothing missing, Find Missing Footage is offered but disabled; the braces destroy
        // this menu before the next one is built.
        const std::unique_ptr<QMenu> menu = contextMenu();
        EXPECT_FALSE(entry(menu.get(), QStringLiteral("ctxFindMissing"))->isEnabled());
    }

    const QString after = dir.filePath(QStringLiteral("archive"));
    // Renaming the folder makes all four paths stale, and removing d.png makes one file unfindable
    // under the new folder. updateFootageStatus re-checks the files so all four report missing.
    ASSERT_TRUE(QDir().rename(before, after));
    QFile::remove(after + QStringLiteral("/d.png"));
    footage.updateFootageStatus(false);
    ASSERT_EQ(footage.missingFootage().size(), 4);

    qv::test::ScriptedDialogs dialogs;
    // Only a.png is chosen. Relinking finds b and c beside it in archive, so the status says "and
    // 2 other", and d stays missing (1).
    dialogs.choosePaths({after + QStringLiteral("/a.png")});
    const std::unique_ptr<QMenu> menu = contextMenu();
    QAction* findMissing = entry(menu.get(), QStringLiteral("ctxFindMissing"));
    ASSERT_TRUE(findMissing->isEnabled());
    findMissing->trigger();

    ASSERT_EQ(dialogs.fileChoices.size(), 1);
    // The second recorded field of the file choice names the missing file being sought.
    EXPECT_EQ(dialogs.fileChoices[0].value(1), QStringLiteral("Find \"a.png\""));
    ASSERT_FALSE(recorded.statuses.isEmpty());
    EXPECT_EQ(recorded.statuses.last(),
              QStringLiteral("Relinked \"a.png\" and 2 other missing items. 1 item is still missing."));
    EXPECT_EQ(footage.missingFootage().size(), 1);

    // A cancelled file choice changes nothing; a file that is no footage is shown in a dialog.
    findMissing->trigger();
    EXPECT_EQ(dialogs.fileChoices.size(), 2);
    EXPECT_EQ(footage.missingFootage().size(), 1);
    // This path has no file behind it, so the relink fails and a "Relink" dialog reports it.
    dialogs.choosePaths({after + QStringLiteral("/nothing.png")});
    findMissing->trigger();
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs[0].title, QStringLiteral("Relink"));
    EXPECT_FALSE(dialogs.dialogs[0].text.isEmpty());
}

// A precomposition in use asks first; Cancel keeps everything, Delete takes the item and the layer that used it.
TEST_F(ProjectPanelCommandsTest, DeletingAnItemInUseAsksAndTakesItsLayers)
{
    const Id a = addComposition(QStringLiteral("A"));
    const Id b = addComposition(QStringLiteral("B"));
    addLayerOf(a, b);
    qv::test::ScriptedDialogs dialogs;

    select({b});
    // Button 1 is Cancel: deleteSelected returns false and B stays.
    dialogs.clickButton(1);
    EXPECT_FALSE(panel.deleteSelected());
    ASSERT_EQ(dialogs.dialogs.size(), 1);
    EXPECT_EQ(dialogs.dialogs[0].title, QStringLiteral("Delete"));
    EXPECT_EQ(dialogs.dialogs[0].text, QStringLiteral("\"B\" is used by 1 layer in A.\n\nDeleting also removes "
                                                      "those layers. You can undo this."));
    ASSERT_TRUE(project().snapshot().itemById(b));

    // Button 0 confirms. B and A's only layer go together, and a single undo brings both back.
    dialogs.clickButton(0);
    EXPECT_TRUE(panel.deleteSelected());
    EXPECT_FALSE(project().snapshot().itemById(b));
    EXPECT_TRUE(project().snapshot().compositionById(a)->layers.isEmpty());
    ASSERT_TRUE(project().undo());
    EXPECT_TRUE(project().snapshot().itemById(b));
    EXPECT_EQ(project().snapshot().compositionById(a)->layers.size(), 1);

    // Both together: nobody outside uses B, so nothing is asked.
    select({a, b});
    EXPECT_TRUE(panel.deleteSelected());
    EXPECT_EQ(dialogs.dialogs.size(), 2);
    EXPECT_FALSE(project().snapshot().itemById(a));
    EXPECT_FALSE(project().snapshot().itemById(b));
}

TEST_F(ProjectPanelCommandsTest, DuplicatingACompositionAndASolidIsOneStepAndSelectsTheCopies)
{
    const Id comp = addComposition(QStringLiteral("Main"));
    const Id solid = addSolid(QStringLiteral("Red"));
    // "Red 2" is taken, so the copy of Red becomes "Red 3" while Main becomes "Main 2".
    addSolid(QStringLiteral("Red 2"));
    addLayerOf(comp, solid);
    addNullLayer(comp);
    // Work area and switches are set so the checks below can confirm the copy carries them over.
    ASSERT_TRUE(project().setWorkArea(comp, 1.0, 4.0));
    ASSERT_TRUE(project().setCompositionSwitches(comp, true, true, false));
    // History size before the command; duplicating both items must add exactly one entry.
    const int steps = int(project().historyLabels().size());

    select({comp, solid});
    const QList<qint64> copies = panel.duplicateSelected();
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(project().historyLabels().size(), steps + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Duplicate"));
    QList<qint64> selected = panel.selectedIds();
    std::sort(selected.begin(), selected.end());
    // The sorted selection must match the list of copies, so only the copies end up selected.
    EXPECT_EQ(selected, copies);

    const qv::model::ProjectSnapshot snapshot = project().snapshot();
    EXPECT_EQ(snapshot.itemById(copies[0])->name, QStringLiteral("Main 2"));
    EXPECT_EQ(snapshot.itemById(copies[1])->name, QStringLiteral("Red 3"));
    const qv::model::Composition& source = *snapshot.compositionById(comp);
    const qv::model::Composition& copy = *snapshot.compositionById(copies[0]);
    ASSERT_EQ(copy.layers.size(), source.layers.size());
    // Each copied layer gets a new id but keeps the same source item, with the layer order
    // unchanged.
    for (int i = 0; i < copy.layers.size(); ++i) {
        EXPECT_NE(copy.layers[i]->id, source.layers[i]->id);
        EXPECT_EQ(copy.layers[i]->source, source.layers[i]->source);
    }
    EXPECT_EQ(copy.workArea, source.workArea);
    EXPECT_TRUE(copy.hideShy);
    EXPECT_TRUE(copy.enableMotionBlur);
}

// What the menu offers for one footage item used by a composition whose name holds an ampersand.
TEST_F(ProjectPanelCommandsTest, ContextMenuForOneFootageItem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("plate.png"));
    ASSERT_TRUE(qv::test::writeTestPng(file));
    qv::services::ImportOptions options;
    options.sequences = false;
    // Sequence detection is off, so the single png comes in as one footage item.
    const QList<Id> imported = session.footageManager()->importFilesBlocking({file}, options).itemIds();
    ASSERT_EQ(imported.size(), 1);
    const Id plate = imported[0];
    const Id comp = addComposition(QStringLiteral("Cut & Grade"));
    addComposition(QStringLiteral("Unused"));
    // Two layers of the plate are made in order; the reveal later selects them as {upper, lower}.
    const Id lower = addLayerOf(comp, plate);
    const Id upper = addLayerOf(comp, plate);

    // The finished import selected the plate; the first menu is the one for an empty selection.
    select({});
    {
        const std::unique_ptr<QMenu> none = contextMenu();
        EXPECT_EQ(none->objectName(), QStringLiteral("projectContextMenu"));
        // With no selection, every one of these item commands is disabled.
        for (const char* name : {"ctxNewCompFromSelection", "ctxRelink", "ctxReveal", "ctxRename", "ctxDuplicate",
                                 "ctxDelete", "ctxFindMissing"})
            EXPECT_FALSE(entry(none.get(), QLatin1String(name))->isEnabled()) << name;
    }

    select({plate});
    const std::unique_ptr<QMenu> menu = contextMenu();
    struct Case
    {
        const char* name;
        QString text;
        bool enabled;
    };
    // For one footage item, Duplicate is disabled and Find Missing is disabled because nothing is
    // missing; the rest is enabled.
    const Case cases[] = {
        {"ctxNewCompFromSelection", QStringLiteral("New Composition from Selection"), true},
        {"ctxReplaceFootage", QStringLiteral("File…"), true},
        {"ctxReloadFootage", QStringLiteral("Reload Footage"), true},
        {"ctxRelink", QStringLiteral("Relink…"), true},
        {"ctxFindMissing", QStringLiteral("Find Missing Footage"), false},
        {"ctxReveal", QStringLiteral("Reveal in File Manager"), true},
        {"ctxRename", QStringLiteral("Rename"), true},
        {"ctxDuplicate", QStringLiteral("Duplicate"), false},
        {"ctxDelete", QStringLiteral("Delete"), true},
    };
    for (const Case& test : cases) {
        QAction* action = entry(menu.get(), QLatin1String(test.name));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->text(), test.text) << test.name;
        EXPECT_EQ(action->isEnabled(), test.enabled) << test.name;
    }
    // Solid settings are not offered for footage.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("ctxSolidSettings")));

    // One entry per composition, its name shown literally.
    QMenu* reveal = menu->findChild<QMenu*>(QStringLiteral("ctxRevealInComposition"));
    ASSERT_TRUE(reveal);
    ASSERT_EQ(reveal->actions().size(), 1);
    QAction* revealComp = reveal->actions()[0];
    EXPECT_EQ(revealComp->objectName(), QStringLiteral("ctxRevealComp%1").arg(comp));
    // Qt reads a single '&' in action text as a mnemonic marker, so the name is shown with it
    // doubled.
    EXPECT_EQ(revealComp->text(), QStringLiteral("Cut && Grade"));
    revealComp->trigger();
    // Triggering makes the composition active, selects every layer that uses the plate and asks
    // for the timeline panel.
    EXPECT_EQ(session.selection()->activeComp(), comp);
    EXPECT_EQ(session.selection()->layers(), (QList<Id>{upper, lower}));
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("timeline")});

    // Reveal in File Manager hands the plate's file path to the scripted dialogs, which record it.
    qv::test::ScriptedDialogs dialogs;
    entry(menu.get(), QStringLiteral("ctxReveal"))->trigger();
    EXPECT_EQ(dialogs.revealed, QStringList{file});
}

// Three items take the chosen label in one step.
TEST_F(ProjectPanelCommandsTest, SetLabelChangesTheWholeSelectionInOneStep)
{
    const QList<Id> ids{addSolid(QStringLiteral("One")), addComposition(QStringLiteral("Two")),
                        project().newFolder(QStringLiteral("Three"))};
    const int steps = int(project().historyLabels().size());
    select(ids);
    qv::test::ScriptedDialogs dialogs;
    const std::unique_ptr<QMenu> menu = contextMenu();
    QMenu* labels = nullptr;
    // The submenu has no object name checked here, so it is found by its title.
    for (QMenu* sub : menu->findChildren<QMenu*>())
        if (sub->title() == QStringLiteral("Set Label"))
            labels = sub;
    ASSERT_TRUE(labels);
    ASSERT_TRUE(labels->isEnabled());
    QAction* label5 = nullptr;
    // Each label entry carries its label index as action data; entry 5 is picked by that value.
    for (QAction* action : labels->actions())
        if (action->data() == QVariant(5))
            label5 = action;
    ASSERT_TRUE(label5);
    label5->trigger();

    // All three items change within one history step labelled "Set Label".
    EXPECT_EQ(project().historyLabels().size(), steps + 1);
    EXPECT_EQ(project().undoText(), QStringLiteral("Set Label"));
    for (Id id : ids)
        EXPECT_EQ(project().snapshot().itemById(id)->label, 5);
}

} // namespace
} // namespace project_panel_commands_test
