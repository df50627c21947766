/*
 * Edits shortcuts in a working copy, pendingShortcuts, which maps each command id to one key
 * sequence and is seeded from each action's first current shortcut. The tree groups commands by
 * the part of their menu path before " > ", and rowsById lets updateRow refresh a single row.
 * Assign, Reassign, Remove, Default and Reset All change only the copy, and they check conflicts
 * against the copy, not the live actions. OK calls applyChanges, which pushes every difference to
 * the registry and saves the overrides; Cancel drops the copy.
 */
#include "app/shortcut_editor_dialog.h"

#include "app/shortcut_registry.h"
#include "ui/kit/search_field.h"
#include "ui/kit/theme.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// Only the first occurrence splits the path, so "Edit > Find > Next" gives the group "Edit" and
// the command "Find > Next".
const QString kPathSeparator = QStringLiteral(" > ");

} // namespace

ShortcutEditorDialog::ShortcutEditorDialog(ShortcutRegistry* registry, QWidget* parent)
    : QDialog(parent), registry(registry)
{
    setObjectName(QStringLiteral("shortcutEditorDialog"));
    setWindowTitle(tr("Keyboard Shortcuts"));

    search = new SearchField(this);
    search->setObjectName(QStringLiteral("shortcuts.search"));
    search->setPlaceholder(tr("Search commands and shortcuts"));
    search->setSearchDelay(80);

    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("shortcuts.tree"));
    tree->setHeaderLabels({tr("Command"), tr("Shortcut"), tr("Default")});
    tree->setRootIsDecorated(true);
    tree->setAlternatingRowColors(true);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* keyLabel = new QLabel(tr("Shortcut:"), this);
    keyEdit = new QKeySequenceEdit(this);
    keyEdit->setObjectName(QStringLiteral("shortcuts.edit"));
    keyEdit->setClearButtonEnabled(true);
    keyLabel->setBuddy(keyEdit);
    // Turning off auto-default keeps a focused button from taking Enter away from the dialog's OK.
    const auto makeButton = [this](const char* name, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        return button;
    };
    assignButton = makeButton("shortcuts.assign", tr("Assign"));
    reassignButton = makeButton("shortcuts.reassign", tr("Reassign"));
    reassignButton->setToolTip(tr("Take the shortcut away from the command that has it now"));
    removeButton = makeButton("shortcuts.clear", tr("Remove"));
    defaultButton = makeButton("shortcuts.reset", tr("Default"));

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("shortcuts.message"));
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    // Two lines are reserved so that a wrapping conflict message does not resize the layout.
    message->setMinimumHeight(2 * fontMetrics().lineSpacing());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* resetAll = buttons->addButton(tr("Reset All to Defaults"), QDialogButtonBox::ResetRole);
    resetAll->setObjectName(QStringLiteral("shortcuts.resetAll"));

    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(keyLabel);
    keyRow->addWidget(keyEdit, 1);
    keyRow->addWidget(assignButton);
    keyRow->addWidget(reassignButton);
    keyRow->addWidget(removeButton);
    keyRow->addWidget(defaultButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search);
    layout->addWidget(tree, 1);
    layout->addLayout(keyRow);
    layout->addWidget(message);
    layout->addWidget(buttons);

    connect(search, &SearchField::searchChanged, this, [this](const QString& text, int) { applyFilter(text); });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &ShortcutEditorDialog::updateButtons);
    // One combination only: a second one typed before the field settles is dropped (the field reports its
    // sequence only when it settles; assignFromEditor reads the first combination itself).
    connect(keyEdit, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& sequence) {
        if (sequence.count() > 1)
            keyEdit->setKeySequence(QKeySequence(sequence[0]));
    });
    connect(assignButton, &QPushButton::clicked, this, [this] { assignFromEditor(false); });
    connect(reassignButton, &QPushButton::clicked, this, [this] { assignFromEditor(true); });
    connect(removeButton, &QPushButton::clicked, this, [this] {
        // Remove stores an empty sequence. An empty sequence never conflicts, so this always
        // succeeds for a known id.
        const QString id = currentId();
        if (id.isEmpty())
            return;
        assignPending(id, QKeySequence(), false);
        keyEdit->clear();
    });
    connect(defaultButton, &QPushButton::clicked, this, &ShortcutEditorDialog::resetSelectedToDefault);
    connect(resetAll, &QPushButton::clicked, this, &ShortcutEditorDialog::resetAllToDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        applyChanges();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Only the first shortcut of each action is copied. An entry whose action is gone starts with
    // no shortcut.
    for (const ShortcutEntry& entry : registry->entries())
        pendingShortcuts.insert(entry.id, entry.action ? entry.action->shortcut() : QKeySequence());
    rebuildTree();
    updateButtons();
    resize(760, 600);
}

ShortcutEditorDialog::~ShortcutEditorDialog() = default;

// Rebuilds the grouped tree from the registry's entries. For example, "File > Save" becomes the
// group "File" with the row "Save", while a path without the separator is used as both group and
// command name. Group rows carry no id, so currentId() is empty when a group row is current, and
// the buttons treat that as no selection.
void ShortcutEditorDialog::rebuildTree()
{
    tree->clear();
    rowsById.clear();
    QHash<QString, QTreeWidgetItem*> groups;
    for (const ShortcutEntry& entry : registry->entries()) {
        const qsizetype cut = entry.menuPath.indexOf(kPathSeparator);
        const QString group = cut < 0 ? entry.menuPath : entry.menuPath.left(cut);
        const QString command = cut < 0 ? entry.menuPath : entry.menuPath.mid(cut + kPathSeparator.size());
        // Taking a reference inserts a null slot the first time a group is seen, so each group row
        // is created only once.
        QTreeWidgetItem*& groupRow = groups[group];
        if (!groupRow) {
            groupRow = new QTreeWidgetItem(tree, {group});
            groupRow->setFlags(Qt::ItemIsEnabled);
            groupRow->setFont(0, Theme::demiBoldFont());
        }
        // The Default column shows only the first default sequence.
        const QString defaultText =
            entry.defaults.isEmpty() ? QString() : entry.defaults.constFirst().toString(QKeySequence::NativeText);
        auto* row = new QTreeWidgetItem(groupRow, {command, QString(), defaultText});
        row->setData(0, idRole, entry.id);
        row->setToolTip(0, entry.id);
        rowsById.insert(entry.id, row);
        // The row has to be in rowsById before updateRow can fill in its Shortcut column.
        updateRow(entry.id);
    }
    tree->expandAll();
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

// Writes the pending sequence into the Shortcut column and shows it in italics when it differs
// from the default. For example, a command with the default Ctrl+O whose shortcut has been removed
// shows an empty italic cell.
void ShortcutEditorDialog::updateRow(const QString& id)
{
    QTreeWidgetItem* row = rowsById.value(id);
    if (!row)
        return;
    const QKeySequence pending = pendingShortcuts.value(id);
    row->setText(1, pending.toString(QKeySequence::NativeText));
    QFont font = Theme::uiFont();
    font.setItalic(pending != registry->defaultShortcut(id));
    row->setFont(1, font);
}

QString ShortcutEditorDialog::currentId() const
{
    const QTreeWidgetItem* row = tree->currentItem();
    return row ? row->data(0, idRole).toString() : QString();
}

QString ShortcutEditorDialog::commandName(const QString& id) const
{
    const ShortcutEntry* entry = registry->entry(id);
    return entry ? entry->menuPath : id;
}

// Runs on every selection change. Reassign is always switched off here, because only a refused
// assignment on the current row switches it on. The key field is then loaded with the selected
// command's pending sequence.
void ShortcutEditorDialog::updateButtons()
{
    const QString id = currentId();
    const bool command = !id.isEmpty();
    keyEdit->setEnabled(command);
    assignButton->setEnabled(command);
    removeButton->setEnabled(command);
    defaultButton->setEnabled(command);
    reassignButton->setEnabled(false);
    if (command)
        keyEdit->setKeySequence(pendingShortcuts.value(id));
    else
        keyEdit->clear();
}

// Matching ignores case. A group whose name matches shows all of its commands; otherwise a row is
// shown if its command name or its pending shortcut text matches. A group with no visible rows is
// hidden, and an empty or all-blank filter shows everything.
void ShortcutEditorDialog::applyFilter(const QString& text)
{
    const QString filter = text.trimmed();
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        const bool groupMatches = group->text(0).contains(filter, Qt::CaseInsensitive);
        bool anyShown = false;
        for (int r = 0; r < group->childCount(); ++r) {
            QTreeWidgetItem* row = group->child(r);
            const bool shown = filter.isEmpty() || groupMatches || row->text(0).contains(filter, Qt::CaseInsensitive) ||
                               row->text(1).contains(filter, Qt::CaseInsensitive);
            row->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        group->setHidden(!anyShown);
    }
}

void ShortcutEditorDialog::assignFromEditor(bool reassign)
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const QKeySequence typed = keyEdit->keySequence();
    // Only the first combination is used, so typing Ctrl+K followed by Ctrl+S assigns Ctrl+K.
    assignPending(id, typed.isEmpty() ? typed : QKeySequence(typed[0]), reassign);
}

// Returns the id of the first other command whose pending sequence equals the given one, or an
// empty string. Because it reads the working copy, a key already freed in the dialog counts as
// free even if a live action still holds it. An empty sequence or an unknown id never conflicts.
QString ShortcutEditorDialog::pendingConflict(const QString& id, const QKeySequence& sequence) const
{
    if (sequence.isEmpty() || !registry->entry(id))
        return QString();
    for (const ShortcutEntry& entry : registry->entries()) {
        if (entry.id != id && pendingShortcuts.value(entry.id) == sequence)
            return entry.id;
    }
    return QString();
}

bool ShortcutEditorDialog::assignPending(const QString& id, const QKeySequence& sequence, bool reassign)
{
    if (!pendingShortcuts.contains(id))
        return false;
    const QString keyText = sequence.toString(QKeySequence::NativeText);
    // Without reassign, the first conflict stops the assignment: the copy is left as it was, the
    // message names the command that holds the key, and Reassign becomes available. With reassign,
    // each holder in turn loses the key in the copy. The loop ends because a holder that has been
    // cleared no longer matches.
    for (QString holder = pendingConflict(id, sequence); !holder.isEmpty(); holder = pendingConflict(id, sequence)) {
        if (!reassign) {
            message->setText(tr("%1 is already the shortcut of \"%2\". Every command works in the whole window, so a "
                                "key can run only one. Choose Reassign to move it here, or pick another key.")
                                 .arg(keyText, commandName(holder)));
            reassignButton->setEnabled(true);
            return false;
        }
        pendingShortcuts.insert(holder, QKeySequence());
        updateRow(holder);
    }
    pendingShortcuts.insert(id, sequence);
    updateRow(id);
    reassignButton->setEnabled(false);
    if (sequence.isEmpty())
        message->setText(tr("\"%1\" has no shortcut now.").arg(commandName(id)));
    else
        message->setText(tr("%1 now runs \"%2\".").arg(keyText, commandName(id)));
    return true;
}

void ShortcutEditorDialog::resetSelectedToDefault()
{
    const QString id = currentId();
    if (id.isEmpty() || !pendingShortcuts.contains(id))
        return;
    // Reset passes reassign=true, so the default key is taken from any command that holds it in
    // the copy.
    assignPending(id, registry->defaultShortcut(id), true);
    keyEdit->setKeySequence(pendingShortcuts.value(id));
}

// Writes each default straight into the copy, without the conflict check that assignPending makes.
void ShortcutEditorDialog::resetAllToDefaults()
{
    for (const ShortcutEntry& entry : registry->entries()) {
        pendingShortcuts.insert(entry.id, entry.defaults.isEmpty() ? QKeySequence() : entry.defaults.constFirst());
        updateRow(entry.id);
    }
    message->setText(tr("All shortcuts are back to their defaults."));
    reassignButton->setEnabled(false);
    updateButtons();
}

void ShortcutEditorDialog::applyChanges()
{
    // Every key about to move is freed first, so a swap between two commands never meets itself.
    const QList<ShortcutEntry>& entries = registry->entries();
    for (const ShortcutEntry& entry : entries) {
        const auto pending = pendingShortcuts.constFind(entry.id);
        // The first pass clears every live shortcut that is about to change. For example, if A has
        // Ctrl+1 and B has Ctrl+2 and the copy swaps them, both are cleared here, and the second
        // pass then assigns each key with no conflict.
        if (pending != pendingShortcuts.cend() && registry->currentShortcut(entry.id) != *pending)
            registry->assign(entry.id, QKeySequence(), true);
    }
    for (const ShortcutEntry& entry : entries) {
        const auto pending = pendingShortcuts.constFind(entry.id);
        // takeOver is true, so a key that another action still holds is taken from it.
        if (pending != pendingShortcuts.cend() && registry->currentShortcut(entry.id) != *pending)
            registry->assign(entry.id, *pending, true);
    }
    registry->saveOverrides();
}

} // namespace qv::ui
