/*
 * Builds the gallery page that shows the keyboard shortcut editor twice: once as it opens, and
 * once after a conflicting assignment. Both dialogs read one sample registry. The page owns that
 * registry and every action in it through their QObject parent, so all of them are deleted with
 * the page. The second dialog is driven only through its child widgets, which it finds by object
 * name, and the order of those calls matters: a row is made current, a key sequence is set, and
 * then Assign is clicked. Each dialog is then turned into a plain widget and framed in a group
 * box, side by side.
 */
#include "gallery/gallery_pages.h"

#include "app/shortcut_editor_dialog.h"
#include "app/shortcut_registry.h"
#include "ui/kit/search_field.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::test::gallery {

namespace {

// One row of the sample command table.
struct GalleryCommand
{
    // Becomes the action's object name, and is the value the tree rows carry under idRole.
    const char* id;
    // Menu path with " > " between levels, handed to the registry as the command's label.
    const char* path;
    // An empty sequence registers a command that has no shortcut.
    QKeySequence shortcut;
};

// A registry of a few window commands, as the menu bar would register them.
ui::ShortcutRegistry* sampleShortcutRegistry(QObject* owner)
{
    // Ctrl+S is held by app.save here, which is why asking for it on Save As in the second dialog
    // conflicts.
    const GalleryCommand commands[] = {
        {"app.newProject", "File > New > New Project", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N)},
        {"app.openProject", "File > Open Project...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"app.closeProject", "File > Close Project", QKeySequence()},
        {"app.save", "File > Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"app.saveAs", "File > Save As > Save As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"app.saveCopy", "File > Save As > Save a Copy...", QKeySequence()},
        {"app.incrementSave", "File > Increment and Save", QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_S)},
        {"app.exit", "File > Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"app.undo", "Edit > Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"app.redo", "Edit > Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"app.preferences", "Edit > Preferences > General...", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"app.shortcuts", "Edit > Keyboard Shortcuts...", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Apostrophe)},
        {"panels.newComposition", "Composition > New Composition...", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"app.maximizePanel", "Window > Maximize Panel Under Cursor", QKeySequence(Qt::Key_QuoteLeft)},
        {"app.panel.effects", "Window > Effects & Presets", QKeySequence()},
        {"app.help", "Help > Frayline Help", QKeySequence(Qt::Key_F1)},
        {"app.about", "Help > About Quorvane Frayline", QKeySequence()},
    };
    // Parented to owner, so the registry lives exactly as long as the page.
    auto* registry = new ui::ShortcutRegistry(owner);
    for (const GalleryCommand& command : commands) {
        // The actions are never added to a widget; they exist only to be registered, and the owner
        // deletes them.
        auto* action = new QAction(owner);
        action->setObjectName(QString::fromLatin1(command.id));
        action->setShortcut(command.shortcut);
        // Every command is registered under the same context string.
        registry->registerAction(action, QStringLiteral("fy_ui"), QString::fromUtf8(command.path));
    }
    return registry;
}

// QTreeWidgetItemIterator walks nested items too, so rows under a menu group are found; returns
// null when no row carries the id.
QTreeWidgetItem* shortcutCommandRow(QTreeWidget* tree, const QString& id)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, ui::ShortcutEditorDialog::idRole).toString() == id)
            return *it;
    }
    return nullptr;
}

QGroupBox* framedShortcutEditor(const QString& title, QDialog* dialog)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    // Without Qt::Widget the dialog stays a top-level window and would open on its own instead of
    // sitting inside the box.
    dialog->setWindowFlags(Qt::Widget);
    layout->addWidget(dialog);
    return box;
}

} // namespace

QWidget* shortcutEditorPage()
{
    auto* page = new QWidget;
    ui::ShortcutRegistry* registry = sampleShortcutRegistry(page);

    // As opened, with Save selected.
    auto* opened = new ui::ShortcutEditorDialog(registry);
    // These object names must match the ones the dialog gives its children, or findChild returns
    // null.
    auto* openedTree = opened->findChild<QTreeWidget*>(QStringLiteral("shortcuts.tree"));
    openedTree->setCurrentItem(shortcutCommandRow(openedTree, QStringLiteral("app.save")));

    // Ctrl+E given to Undo, then Save As asked for Ctrl+S: refused, with Reassign offered; filtered to "ctrl+s".
    auto* conflict = new ui::ShortcutEditorDialog(registry);
    auto* tree = conflict->findChild<QTreeWidget*>(QStringLiteral("shortcuts.tree"));
    auto* keyEdit = conflict->findChild<QKeySequenceEdit*>(QStringLiteral("shortcuts.edit"));
    auto* assign = conflict->findChild<QPushButton*>(QStringLiteral("shortcuts.assign"));
    // Assign acts on whichever row is current when it is clicked, so each row is made current
    // before its key sequence is set.
    tree->setCurrentItem(shortcutCommandRow(tree, QStringLiteral("app.undo")));
    keyEdit->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_E));
    assign->click();
    tree->setCurrentItem(shortcutCommandRow(tree, QStringLiteral("app.saveAs")));
    keyEdit->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_S));
    assign->click();
    auto* search = conflict->findChild<ui::SearchField*>(QStringLiteral("shortcuts.search"));
    // The text is committed explicitly, because no one types into the field before the page is
    // grabbed.
    search->setText(QStringLiteral("ctrl+s"));
    search->commitSearch();

    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(framedShortcutEditor(QStringLiteral("Keyboard shortcuts as opened"), opened));
    // Adding the frames to the row reparents both dialogs under the page.
    row->addWidget(framedShortcutEditor(QStringLiteral("A held key refused, filtered to \"ctrl+s\""), conflict));
    return page;
}

} // namespace qv::test::gallery
