// ShortcutEditorDialog: every command of the shortcut registry by menu, with its current and default shortcut. Changes
// go to a working copy; only OK hands them to the registry, which applies and stores them.
#pragma once

#include <QDialog>
#include <QHash>
#include <QKeySequence>
#include <QString>

class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::ui {

class SearchField;
class ShortcutRegistry;

class ShortcutEditorDialog : public QDialog
{
    Q_OBJECT

public:
    // Item data role of column 0 that holds a row's command id.
    static constexpr int idRole = Qt::UserRole + 1;

    explicit ShortcutEditorDialog(ShortcutRegistry* registry, QWidget* parent = nullptr);
    ~ShortcutEditorDialog() override;

private:
    void rebuildTree();
    void updateRow(const QString& id);
    void updateButtons();
    void applyFilter(const QString& text);
    void assignFromEditor(bool reassign);
    bool assignPending(const QString& id, const QKeySequence& sequence, bool reassign);
    QString pendingConflict(const QString& id, const QKeySequence& sequence) const;
    void resetSelectedToDefault();
    void resetAllToDefaults();
    void applyChanges();

    QString currentId() const;
    QString commandName(const QString& id) const;

    ShortcutRegistry* registry = nullptr;
    SearchField* search = nullptr;
    QTreeWidget* tree = nullptr;
    QKeySequenceEdit* keyEdit = nullptr;
    QPushButton* assignButton = nullptr;
    QPushButton* reassignButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* defaultButton = nullptr;
    QLabel* message = nullptr;
    QHash<QString, QKeySequence> pendingShortcuts;
    QHash<QString, QTreeWidgetItem*> rowsById;
};

} // namespace qv::ui
