/*
 * Exercises the project panel's tree of project items through real widget events. It covers the
 * empty page and its import button, sorting by column, how rows show each footage kind, search,
 * in-place renaming, and the Delete and Backspace keys. It also covers hidden columns kept in
 * QSettings, the two-way link between the tree and the session's selection, and double-click
 * opening. The last tests check the panel's actions and menu entries, finished imports, and the
 * reuse of row objects across project edits. Most tests fill the project first and then call
 * makePanel, which builds a shown panel under a host QObject. Requests the panel makes of the
 * application, such as an import, a panel to show or a status text, are checked through the
 * fixture's recorded lists.
 */
#include "ui/panels/project_panel.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/project_data.h"
#include "model/vocabulary.h"
#include "services/footage_import.h"
#include "services/footage_manager.h"
#include "support/ui_fixtures.h"
#include "ui/kit/search_field.h"
#include "ui/kit/theme.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace project_panel_test {

// A stand-in for the viewer panel, found by its object name.
class FakeViewerPanel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Item ids passed to openFootageViewer, in call order.
    QList<qlonglong> opened;

public slots:
    // Returns true. In DoubleClickOpensEachKind the panel then asks for no viewer panel, and
    // recorded.panels keeps its single entry.
    bool openFootageViewer(qlonglong itemId)
    {
        opened.append(itemId);
        return true;
    }
};

namespace {

using qv::model::Id;
using qv::ui::ProjectPanel;

// Every record lasts 4.0 seconds. Only the audio kind has audio and lacks video, which lets the
// row and sort tests rely on those flags.
qv::model::ItemFootage footage(qv::model::FootageKind kind, int width, int height, qv::model::FrameRate rate,
                               const QString& path = QStringLiteral("/media/none/clip.mov"))
{
    qv::model::ItemFootage record;
    record.kind = kind;
    record.path = path;
    record.width = width;
    record.height = height;
    record.duration = 4.0;
    record.frameRate = rate;
    record.hasVideo = kind != qv::model::FootageKindAudio;
    record.hasAudio = kind == qv::model::FootageKindAudio;
    return record;
}

class ProjectPanelTest : public qv::test::UiSessionTest
{
protected:
    // A panel under a host object, as the main window holds it.
    void makePanel()
    {
        // Replaces any earlier panel, so a second call builds a fresh one that reads its stored
        // settings again, as the hidden-columns test needs.
        panel = std::make_unique<ProjectPanel>(&host);
        panel->setContext(context);
        panel->widget()->resize(700, 500);
        panel->widget()->show();
        // Waits for the window to be exposed, because the mouse clicks and visual rects used later
        // need a laid-out, visible tree.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    void TearDown() override { panel.reset(); }

    QTreeWidget* tree() const { return panel->tree(); }
    // Takes the first stacked widget under the panel. Index 0 is the empty page, and the tree is
    // the other page.
    QStackedWidget* pages() const { return panel->widget()->findChild<QStackedWidget*>(); }
    qv::model::Project& project() { return *session.project(); }

    QList<Id> topLevelOrder() const
    {
        QList<Id> ids;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            ids.append(ProjectPanel::itemIdOf(tree()->topLevelItem(i)));
        return ids;
    }

    // Clicks aim at the centre of the row's visual rectangle, so the row must be on screen with
    // its parents expanded.
    QPoint rowCentre(Id id) const { return tree()->visualItemRect(panel->rowOf(id)).center(); }

    // The open editor; closed ones linger until deleted later.
    QLineEdit* openEditor() const
    {
        // Returns the first visible line edit, which is the editor that is still open.
        for (QLineEdit* editor : tree()->viewport()->findChildren<QLineEdit*>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }

    void doubleClick(Id id)
    {
        // A plain click comes first, as a user's double-click begins with one, so the row is
        // already current and selected when the double-click arrives.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(id));
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(id));
    }

    QObject host;
    std::unique_ptr<ProjectPanel> panel;
};

TEST_F(ProjectPanelTest, EmptyPageUntilTheFirstItemAndAfterTheLast)
{
    makePanel();
    EXPECT_EQ(pages()->currentIndex(), 0);
    QWidget* empty = pages()->currentWidget();
    bool hintShown = false;
    for (const QLabel* label : empty->findChildren<QLabel*>())
        hintShown |= label->text() == QStringLiteral("No footage yet.\nImport files, or drop them here.");
    EXPECT_TRUE(hintShown);
    auto* import = empty->findChild<QToolButton*>(QStringLiteral("projectImport"));
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->text(), QStringLiteral("Import…"));
    QTest::mouseClick(import, Qt::LeftButton);
    // The import button asks the application for the "import" command rather than opening a dialog
    // itself.
    EXPECT_EQ(recorded.named, QStringList{QStringLiteral("import")});

    const Id folder = project().newFolder(QStringLiteral("Shots"));
    EXPECT_EQ(pages()->currentWidget(), tree());
    ASSERT_NE(panel->rowOf(folder), nullptr);
    // A newly added folder's row starts expanded.
    EXPECT_TRUE(panel->rowOf(folder)->isExpanded());

    project().deleteItems({folder}, true);
    // Deleting the last item returns the panel to the empty page and leaves no top-level rows.
    EXPECT_EQ(pages()->currentIndex(), 0);
    EXPECT_EQ(panel->rowOf(folder), nullptr);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

// Equal sort numbers fall back to the text, equal texts to the id; a 0/0 rate is a plain 0, never a NaN.
TEST_F(ProjectPanelTest, SortByNumbersThenTextThenId)
{
    using namespace qv::model;
    const Id wide = project().importFootage(footage(FootageKindVideo, 1920, 1080, {24000, 1001}), "Wide");
    const Id tall = project().importFootage(footage(FootageKindStill, 1080, 1920, {30, 1}), "Tall");
    const Id folder = project().newFolder(QStringLiteral("Zed"));
    const Id audio = project().importFootage(footage(FootageKindAudio, 0, 0, {0, 1}), "Audio");
    const Id solid = project().newSolid(QStringLiteral("Red"), QSize(1920, 1080), Qt::red);
    // A 0/0 rate gives no real number, and the panel must still sort this row by a plain 0.
    const Id broken = project().importFootage(footage(FootageKindVideo, 640, 360, {0, 0}), "Broken");
    CompSettings settings;
    settings.name = QStringLiteral("Comp");
    settings.frameRate = FrameRate{24, 1};
    const Id comp = project().newComposition(settings);
    makePanel();

    const auto rank = [this](Id id) { return topLevelOrder().indexOf(id); };
    tree()->sortByColumn(ProjectPanel::columnSize, Qt::AscendingOrder);
    // Items with no size, the folder and the audio file, come before the smallest sized footage.
    EXPECT_LT(rank(folder), rank(broken));
    EXPECT_LT(rank(audio), rank(broken));
    EXPECT_LT(rank(broken), rank(tall));
    EXPECT_LT(rank(tall), rank(wide));
    // The wide clip and the red solid both read "1920 x 1080". The id decides between them, and
    // the earlier-created clip comes first.
    EXPECT_LT(rank(wide), rank(solid)) << "same size text: the older item first";
    EXPECT_LT(rank(solid), rank(comp));
    EXPECT_EQ(panel->rowOf(tall)->text(ProjectPanel::columnSize), QStringLiteral("1080 x 1920"));

    tree()->sortByColumn(ProjectPanel::columnFrameRate, Qt::AscendingOrder);
    // The broken rate is stored under sortRole as 0.0. That places it before 24000/1001 (about
    // 23.976) and before the composition's 24.
    EXPECT_EQ(panel->rowOf(broken)->data(ProjectPanel::columnFrameRate, ProjectPanel::sortRole).toDouble(), 0.0);
    EXPECT_LT(rank(broken), rank(wide));
    EXPECT_LT(rank(wide), rank(comp)) << "23.976 before 24";
    // Descending order reverses the same keys: 24, then 23.976, then 0.
    tree()->sortByColumn(ProjectPanel::columnFrameRate, Qt::DescendingOrder);
    EXPECT_LT(rank(comp), rank(wide));
    EXPECT_LT(rank(wide), rank(broken));
}

TEST_F(ProjectPanelTest, RowsShowWhatEachKindHas)
{
    using namespace qv::model;
    ItemFootage gone = footage(FootageKindVideo, 320, 240, {25, 1}, QStringLiteral("/media/none/gone.mov"));
    gone.missing = true;
    const Id missing = project().importFootage(gone, "Gone");
    const Id audio = project().importFootage(footage(FootageKindAudio, 0, 0, {0, 1}), "Voice");
    makePanel();

    const QTreeWidgetItem* row = panel->rowOf(missing);
    // A missing file's row is italic, carries its path in the tooltip and uses the theme's warning
    // colour.
    EXPECT_TRUE(row->font(ProjectPanel::columnName).italic());
    EXPECT_EQ(row->toolTip(ProjectPanel::columnName), QStringLiteral("Missing: /media/none/gone.mov"));
    EXPECT_EQ(row->foreground(ProjectPanel::columnName).color(), qv::ui::Theme::color(qv::ui::Theme::warning));
    EXPECT_EQ(row->text(ProjectPanel::columnFilePath), QStringLiteral("/media/none/gone.mov"));
    EXPECT_EQ(row->text(ProjectPanel::columnSize), QStringLiteral("320 x 240"));
    // The footage row must not accept drops.
    EXPECT_FALSE(row->flags() & Qt::ItemIsDropEnabled);

    row = panel->rowOf(audio);
    EXPECT_FALSE(row->font(ProjectPanel::columnName).italic());
    EXPECT_EQ(row->toolTip(ProjectPanel::columnName), QStringLiteral("Voice"));
    // Audio has no picture, so its Size and Frame Rate cells stay empty while its Duration still
    // shows the four seconds.
    EXPECT_TRUE(row->text(ProjectPanel::columnSize).isEmpty());
    EXPECT_TRUE(row->text(ProjectPanel::columnFrameRate).isEmpty());
    EXPECT_EQ(row->text(ProjectPanel::columnDuration), QStringLiteral("0:00:04:00"));
}

TEST_F(ProjectPanelTest, SearchOpensTheWayToADeepItemAndClearingKeepsItOpen)
{
    const Id outer = project().newFolder(QStringLiteral("Outer"));
    const Id inner = project().newFolder(QStringLiteral("Inner"), outer);
    const Id deep = project().newSolid(QStringLiteral("Deep Red"), QSize(8, 8), Qt::red, inner);
    const Id other = project().newSolid(QStringLiteral("Blue"), QSize(8, 8), Qt::blue);
    makePanel();
    // Collapsing both folders makes the search's own expansion of the path visible to the checks
    // below.
    panel->rowOf(inner)->setExpanded(false);
    panel->rowOf(outer)->setExpanded(false);

    auto* search = panel->widget()->findChild<qv::ui::SearchField*>(QStringLiteral("projectSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText().startsWith(QStringLiteral("Search items")), true);
    // The typed text has spaces around it and a lower-case word, yet it must still find "Deep
    // Red".
    QTest::keyClicks(search, QStringLiteral(" deep "));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_FALSE(panel->rowOf(deep)->isHidden());
    EXPECT_FALSE(panel->rowOf(outer)->isHidden());
    // A non-matching row is hidden, while the ancestors of a match stay visible and are expanded.
    EXPECT_TRUE(panel->rowOf(other)->isHidden());
    EXPECT_TRUE(panel->rowOf(outer)->isExpanded());
    EXPECT_TRUE(panel->rowOf(inner)->isExpanded());

    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    // Emptying the search brings every row back and leaves the folders that the search opened
    // still expanded.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_FALSE(panel->rowOf(other)->isHidden());
    EXPECT_TRUE(panel->rowOf(outer)->isExpanded());
    EXPECT_TRUE(panel->rowOf(inner)->isExpanded());
}

TEST_F(ProjectPanelTest, RenameWithReturnTrimsAndRefusesBlanks)
{
    const Id solid = project().newSolid(QStringLiteral("Red"), QSize(8, 8), Qt::red);
    makePanel();

    struct Case
    {
        QString typed;
        QString stored;
    };
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("Red")},
        {QStringLiteral("  X  "), QStringLiteral("X")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Focus and the current row are set on each pass, because the previous pass's editor took
        // the focus.
        tree()->setFocus();
        tree()->setCurrentItem(panel->rowOf(solid));
        QTest::keyClick(tree(), Qt::Key_Return);
        QLineEdit* editor = openEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits on a queued call.
        QCoreApplication::processEvents();
        // A blank name is refused and the old name stays. Other names are stored with surrounding
        // spaces trimmed, in both the project and the row.
        EXPECT_EQ(project().snapshot().itemById(solid)->name, c.stored);
        EXPECT_EQ(panel->rowOf(solid)->text(ProjectPanel::columnName), c.stored);
    }

    // Comments keep what was typed; columns other than Name and Comment have no editor.
    panel->rowOf(solid)->setText(ProjectPanel::columnComment, QStringLiteral("  keep me "));
    EXPECT_EQ(project().snapshot().itemById(solid)->comment, QStringLiteral("  keep me "));
    // Asking for an editor on the Size column opens none.
    tree()->editItem(panel->rowOf(solid), ProjectPanel::columnSize);
    EXPECT_EQ(openEditor(), nullptr);
}

// Delete and Backspace in the tree go the trash button's way, asking first about an item in use, and never reach
// the window's own Delete (the timeline's, which removes layers); with nothing selected, or while a name is being
// typed, no item goes.
TEST_F(ProjectPanelTest, DeleteKeysInTheTreeGoTheTrashButtonsWay)
{
    const Id main = addComposition(QStringLiteral("Main"));
    const Id pre = addComposition(QStringLiteral("Pre"));
    ASSERT_NE(project().addLayerFromItem(main, pre, qv::model::LayerPlacement{}), 0);
    const Id solid = project().newSolid(QStringLiteral("Red"), QSize(8, 8), Qt::red);
    makePanel();
    QWidget* window = panel->widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A window-wide action on both keys stands for the timeline's Delete. It counts how often it
    // fires, and every case expects zero.
    QAction windowDelete(window);
    windowDelete.setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    windowDelete.setShortcutContext(Qt::WindowShortcut);
    window->addAction(&windowDelete);
    int fired = 0;
    QObject::connect(&windowDelete, &QAction::triggered, [&fired] { ++fired; });

    enum Way {
        selected,   // a click on the row
        deselected, // a click, then a Ctrl+click that takes the row out again
        renaming,   // Return opened the name editor
    };
    const struct
    {
        const char* name;
        Id item;
        Way way;
        Qt::Key key;
        int answer; // the button of the in-use question; -1: none is asked
        bool gone;
    } cases[] = {
        {"Delete on an unused solid", solid, selected, Qt::Key_Delete, -1, true},
        {"Backspace on a composition in use, cancelled", pre, selected, Qt::Key_Backspace, 1, false},
        {"Delete on a composition in use, confirmed", pre, selected, Qt::Key_Delete, 0, true},
        {"nothing selected", solid, deselected, Qt::Key_Delete, -1, false},
        {"the name editor takes the key", solid, renaming, Qt::Key_Delete, -1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh scripted dialog set per case. The answer clicks the button at that index in the
        // in-use question, 1 cancelling and 0 confirming.
        qv::test::ScriptedDialogs dialogs;
        if (row.answer >= 0)
            dialogs.clickButton(row.answer);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(row.item));
        if (row.way == deselected)
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(row.item));
        if (row.way == renaming)
            QTest::keyClick(tree(), Qt::Key_Return);
        ASSERT_EQ(panel->selectedIds().isEmpty(), row.way == deselected);
        QWidget* focus = QApplication::focusWidget();
        // The key must go to the tree or to a widget inside it, such as the name editor, for the
        // case to test the panel's handling.
        ASSERT_TRUE(focus == tree() || tree()->isAncestorOf(focus));
        const QString undoBefore = project().undoText();

        QTest::keyClick(focus, row.key);
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(dialogs.dialogs.size(), row.answer >= 0 ? 1 : 0);
        EXPECT_EQ(project().snapshot().itemById(row.item) == nullptr, row.gone);
        if (row.item == pre) {
            // Deleting the precomposition also removes its layer from Main, so the layer list
            // empties exactly when the item goes.
            EXPECT_EQ(project().snapshot().compositionById(main)->layers.isEmpty(), row.gone);
        }
        if (row.way == renaming) {
            // Escape closes the name editor without renaming, and processing events lets it be
            // deleted, so the next case starts with no editor open.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        if (row.gone) {
            EXPECT_EQ(project().undoText(), QStringLiteral("Delete Item"));
            // Undo brings the item back, so later cases that reuse the solid and the
            // precomposition still find their rows.
            ASSERT_TRUE(project().undo());
        } else {
            // When nothing was deleted, the undo stack's top entry must be unchanged.
            EXPECT_EQ(project().undoText(), undoBefore);
        }
    }
}

TEST_F(ProjectPanelTest, HiddenColumnsAreStoredAndNameNeverHides)
{
    qv::test::ScriptedDialogs dialogs;
    makePanel();
    QHeaderView* header = tree()->header();
    dialogs.pickMenuText(QStringLiteral("Type"));
    // Each emitted request opens the header menu, and the scripted dialogs pick the named entry,
    // which hides that column.
    emit header->customContextMenuRequested(QPoint(10, 5));
    dialogs.pickMenuText(QStringLiteral("Comment"));
    emit header->customContextMenuRequested(QPoint(10, 5));
    ASSERT_EQ(dialogs.menus.size(), 2);
    // The menu lists every column except Name, so Name can never be chosen for hiding.
    EXPECT_EQ(dialogs.menus.front(), (QStringList{"Type", "Size", "Frame Rate", "Duration", "File Path", "Comment"}));
    EXPECT_TRUE(tree()->isColumnHidden(ProjectPanel::columnType));
    EXPECT_TRUE(tree()->isColumnHidden(ProjectPanel::columnComment));
    // Hiding Type and Comment stores them under this settings key as the strings "1" and "6".
    EXPECT_EQ(QSettings().value("projectPanel/hiddenColumns").toStringList(), (QStringList{"1", "6"}));

    panel->setColumnVisible(ProjectPanel::columnName, false);
    // Asking the panel to hide Name leaves it shown.
    EXPECT_FALSE(tree()->isColumnHidden(ProjectPanel::columnName));

    makePanel();
    EXPECT_TRUE(tree()->isColumnHidden(ProjectPanel::columnType));
    EXPECT_TRUE(tree()->isColumnHidden(ProjectPanel::columnComment));

    // Of these stored entries, only Frame Rate must end up hidden after the panel is rebuilt.
    QSettings().setValue("projectPanel/hiddenColumns", QStringList{"0", "x", "3", "7"});
    makePanel();
    for (int column = 0; column < ProjectPanel::columnCount; ++column)
        EXPECT_EQ(tree()->isColumnHidden(column), column == ProjectPanel::columnFrameRate) << column;
}

TEST_F(ProjectPanelTest, SelectionFollowsBothWays)
{
    qv::model::Selection& selection = *session.selection();
    const Id folder = project().newFolder(QStringLiteral("Shots"));
    const Id inside = project().newSolid(QStringLiteral("Inside"), QSize(8, 8), Qt::red, folder);
    const Id comp = addComposition(QStringLiteral("Comp"));
    makePanel();
    panel->rowOf(folder)->setExpanded(false);

    // The unknown id has no row. The panel selects the known item, expands its folder to reveal
    // it, makes it current, and drops the unknown id from the session's selection.
    selection.setItems({inside, 987654});
    EXPECT_TRUE(panel->rowOf(inside)->isSelected());
    EXPECT_TRUE(panel->rowOf(folder)->isExpanded());
    EXPECT_EQ(tree()->currentItem(), panel->rowOf(inside));
    EXPECT_EQ(selection.items(), QList<Id>{inside}) << "an id without a row drops out";

    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(comp));
    EXPECT_EQ(selection.items(), QList<Id>{comp});
    // With a composition selected, Composition Settings is enabled.
    EXPECT_TRUE(panel->action("compositionSettings")->isEnabled());
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(inside));
    EXPECT_EQ(selection.items().size(), 2);
    // With two items selected, Interpret Footage is disabled, while the delete button stays
    // enabled.
    EXPECT_FALSE(panel->action("interpretFootage")->isEnabled());
    EXPECT_TRUE(panel->widget()->findChild<QToolButton*>(QStringLiteral("projectDelete"))->isEnabled());
}

TEST_F(ProjectPanelTest, DoubleClickOpensEachKind)
{
    using namespace qv::model;
    const Id folder = project().newFolder(QStringLiteral("Shots"));
    const Id comp = addComposition(QStringLiteral("Comp"));
    const Id clip = project().importFootage(footage(FootageKindVideo, 64, 36, {25, 1}), "Clip");
    project().newSolid(QStringLiteral("Inside"), QSize(8, 8), Qt::red, folder);
    makePanel();

    doubleClick(comp);
    // Double-clicking a composition makes it the active composition and asks for the timeline
    // panel.
    EXPECT_EQ(session.selection()->activeComp(), comp);
    EXPECT_EQ(recorded.panels, QStringList{QStringLiteral("timeline")});

    // The viewer is made a child of the host, where the panel looks it up by the object name
    // "viewerPanel".
    auto* viewer = new FakeViewerPanel(&host);
    viewer->setObjectName(QStringLiteral("viewerPanel"));
    doubleClick(clip);
    EXPECT_EQ(viewer->opened, QList<qlonglong>{clip});
    EXPECT_EQ(session.selection()->items(), QList<Id>{clip});
    // The viewer opened the clip itself, so the clip was selected and no panel request was
    // recorded.
    EXPECT_EQ(recorded.panels.size(), 1);
    delete viewer;
    doubleClick(clip);
    // With no viewer object present, the panel falls back to asking the application for the
    // "viewer" panel.
    EXPECT_EQ(recorded.panels.last(), QStringLiteral("viewer"));

    const bool expanded = panel->rowOf(folder)->isExpanded();
    doubleClick(folder);
    // Double-clicking a folder toggles its expansion instead of opening anything.
    EXPECT_EQ(panel->rowOf(folder)->isExpanded(), !expanded);
}

TEST_F(ProjectPanelTest, ActionsAndMenuEntries)
{
    makePanel();
    struct Case
    {
        const char* id;
        QString text;
        QKeySequence shortcut;
    };
    const Case cases[] = {
        {"newFolder", QStringLiteral("New Folder"), QKeySequence(QStringLiteral("Ctrl+Alt+Shift+N"))},
        {"newSolid", QStringLiteral("Solid…"), QKeySequence(QStringLiteral("Ctrl+Y"))},
        {"newComposition", QStringLiteral("New Composition…"), QKeySequence(QStringLiteral("Ctrl+N"))},
        {"compositionSettings", QStringLiteral("Composition Settings…"), QKeySequence(QStringLiteral("Ctrl+K"))},
        {"interpretFootage", QStringLiteral("Main…"), QKeySequence(QStringLiteral("Ctrl+Alt+G"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAction* action = panel->action(QString::fromLatin1(c.id));
        ASSERT_NE(action, nullptr);
        // Every action's object name is its id with a "panels." prefix.
        EXPECT_EQ(action->objectName(), QStringLiteral("panels.") + QString::fromLatin1(c.id));
        EXPECT_EQ(action->text(), c.text);
        EXPECT_EQ(action->shortcut(), c.shortcut);
    }
    QStringList entries;
    for (const qv::ui::PanelMenuItem& item : panel->menuItems())
        entries.append(item.menu + QLatin1Char('/') + item.submenu + QLatin1Char('/') + item.action->objectName());
    EXPECT_EQ(entries, (QStringList{"File/New/panels.newFolder", "File/New/panels.newSolid",
                                    "File/Interpret Footage/panels.interpretFootage",
                                    "Composition//panels.newComposition", "Composition//panels.compositionSettings"}));
}

// A finished import selects what it brought, and tells about files that were already there.
TEST_F(ProjectPanelTest, FinishedImportSelectsItsItems)
{
    using namespace qv::model;
    const Id fresh = project().importFootage(footage(FootageKindStill, 8, 8, {30, 1}), QStringLiteral("Fresh"));
    const Id old = project().importFootage(footage(FootageKindStill, 8, 8, {30, 1}), QStringLiteral("Old"));
    makePanel();

    qv::services::ImportReport report;
    report.imported.append({QStringLiteral("/media/none/fresh.png"), fresh, {}});
    report.alreadyPresent.append({QStringLiteral("/media/none/old.png"), old, {}});
    emit session.footageManager()->importFinished(report);
    // Newly imported items come first, then the files that were already present, in report order;
    // all of them end up selected.
    EXPECT_EQ(session.selection()->items(), (QList<Id>{fresh, old}));
    EXPECT_TRUE(panel->rowOf(fresh)->isSelected());
    // The report's own summary is posted once as the status text.
    EXPECT_EQ(recorded.statuses, QStringList{report.summary()});
    // Interpret Footage becomes enabled because the new selection holds only footage.
    EXPECT_TRUE(panel->action("interpretFootage")->isEnabled());
}

// Layer edits leave the list alone; item edits refill the rows they touch and keep every row object.
TEST_F(ProjectPanelTest, OnlyListChangesRebuildAndRowsAreReused)
{
    const Id comp = addComposition(QStringLiteral("Comp"));
    const Id layer = addNullLayer(comp);
    const Id folder = project().newFolder(QStringLiteral("Shots"));
    const Id solid = project().newSolid(QStringLiteral("Red"), QSize(8, 8), Qt::red);
    makePanel();
    QTreeWidgetItem* compRow = panel->rowOf(comp);
    QTreeWidgetItem* solidRow = panel->rowOf(solid);
    // A mark that only a refill of the row would wipe.
    compRow->setText(ProjectPanel::columnType, QStringLiteral("marked"));

    ASSERT_TRUE(project().setLayerName(comp, layer, QStringLiteral("Renamed")));
    // Renaming a layer changes no item, so the composition's row keeps the mark.
    EXPECT_EQ(compRow->text(ProjectPanel::columnType), QStringLiteral("marked"));

    ASSERT_TRUE(project().moveItems({solid}, folder));
    // Moving the solid keeps every row object, reparents the solid's row under the folder's row,
    // and refills the composition's row, which wipes the mark.
    EXPECT_EQ(panel->rowOf(comp), compRow);
    EXPECT_EQ(panel->rowOf(solid), solidRow);
    EXPECT_EQ(solidRow->parent(), panel->rowOf(folder));
    EXPECT_EQ(compRow->text(ProjectPanel::columnType), QStringLiteral("Composition"));
}

} // namespace
} // namespace project_panel_test

#include "project_panel_test.moc"
