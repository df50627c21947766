// ShortcutRegistry: every command placed in the main window's menus, with its default shortcut and menu path. One
// key sequence belongs to one command window-wide; only shortcuts that differ from their defaults are stored.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

namespace qv::ui {

struct ShortcutEntry
{
    // Null once the action is destroyed; such an entry is dead and skipped.
    QPointer<QAction> action;
    QString id;
    QString sourceTag;
    QString menuPath;
    QList<QKeySequence> defaults;
};

class ShortcutRegistry : public QObject
{
    Q_OBJECT

public:
    explicit ShortcutRegistry(QObject* parent = nullptr);

    void clear();
    // The first registration of an id wins; actions without an object name are ignored.
    void registerAction(QAction* action, const QString& sourceTag, const QString& menuPath);
    const QList<ShortcutEntry>& entries() const { return list; }
    const ShortcutEntry* entry(const QString& id) const;

    QKeySequence defaultShortcut(const QString& id) const;
    QKeySequence currentShortcut(const QString& id) const;
    // The id of the other live command holding the sequence now, or empty.
    QString conflictFor(const QString& id, const QKeySequence& sequence) const;
    // An empty sequence clears the command's shortcuts. Without takeOver a held sequence refuses the change.
    bool assign(const QString& id, const QKeySequence& sequence, bool takeOver);

    void loadOverrides();
    void saveOverrides();

signals:
    void changed();

private:
    QList<ShortcutEntry> list;
    // Stored overrides that could not be applied at load (their key was taken), kept until the command is
    // assigned, so that a save does not turn the user's choice into "no shortcut".
    QHash<QString, QString> unapplied;
};

} // namespace qv::ui
