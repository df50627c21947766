/*
 * Keeps registered commands in registration order. Each entry holds a guarded pointer to its
 * action, the action's object name as its id, its menu path, and the shortcuts the action had at
 * registration, which serve as its defaults. assign keeps each key sequence on at most one live
 * action. saveOverrides writes only the commands that differ from their defaults, or whose stored
 * value could not be applied, under the "shortcuts" settings group, and loadOverrides reads them
 * back. Stored text that could not be applied because its key was taken is kept in unapplied.
 */
#include "app/shortcut_registry.h"
#include "services/settings.h"

#include <QAction>
#include <QSet>
#include <QSettings>

namespace qv::ui {

namespace {

const char kShortcutGroup[] = "shortcuts";

// The QPointer becomes null when the action is destroyed.
bool isLive(const ShortcutEntry& entry)
{
    return !entry.action.isNull();
}

} // namespace

ShortcutRegistry::ShortcutRegistry(QObject* parent) : QObject(parent) {}

void ShortcutRegistry::clear()
{
    list.clear();
    unapplied.clear();
}

// Defaults are captured from the action's shortcuts at this moment, so actions must be registered
// before loadOverrides changes them.
void ShortcutRegistry::registerAction(QAction* action, const QString& sourceTag, const QString& menuPath)
{
    if (!action || action->objectName().isEmpty() || entry(action->objectName()))
        return;
    list.append({action, action->objectName(), sourceTag, menuPath, action->shortcuts()});
}

// Linear search by id. The returned pointer points into list and may be invalidated by a later
// registerAction or clear.
const ShortcutEntry* ShortcutRegistry::entry(const QString& id) const
{
    for (const ShortcutEntry& candidate : list) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

QKeySequence ShortcutRegistry::defaultShortcut(const QString& id) const
{
    const ShortcutEntry* found = entry(id);
    return found && !found->defaults.isEmpty() ? found->defaults.constFirst() : QKeySequence();
}

QKeySequence ShortcutRegistry::currentShortcut(const QString& id) const
{
    const ShortcutEntry* found = entry(id);
    return found && isLive(*found) ? found->action->shortcut() : QKeySequence();
}

QString ShortcutRegistry::conflictFor(const QString& id, const QKeySequence& sequence) const
{
    if (sequence.isEmpty() || !entry(id))
        return QString();
    for (const ShortcutEntry& candidate : list) {
        if (candidate.id == id || !isLive(candidate))
            continue;
        // Looks through all of an action's shortcuts, not only the first.
        if (candidate.action->shortcuts().contains(sequence))
            return candidate.id;
    }
    return QString();
}

bool ShortcutRegistry::assign(const QString& id, const QKeySequence& sequence, bool takeOver)
{
    const ShortcutEntry* target = entry(id);
    if (!target || !isLive(*target))
        return false;
    QString holder = conflictFor(id, sequence);
    if (!holder.isEmpty() && !takeOver)
        return false;
    // conflictFor reports one holder at a time, so the loop repeats until no other live action has
    // the sequence. Each holder keeps its other shortcuts.
    while (!holder.isEmpty()) {
        QAction* held = entry(holder)->action;
        QList<QKeySequence> kept = held->shortcuts();
        kept.removeAll(sequence);
        held->setShortcuts(kept);
        holder = conflictFor(id, sequence);
    }
    target->action->setShortcuts(sequence.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{sequence});
    // Once a command has been assigned explicitly, its stored text from the load no longer
    // applies.
    unapplied.remove(id);
    emit changed();
    return true;
}

void ShortcutRegistry::saveOverrides()
{
    QSettings store;
    store.beginGroup(QLatin1String(kShortcutGroup));
    // Removing the empty key inside the group erases every stored override, so a command that is
    // back at its default leaves no entry.
    store.remove(QString());
    for (const ShortcutEntry& candidate : std::as_const(list)) {
        if (!isLive(candidate))
            continue;
        if (const auto kept = unapplied.constFind(candidate.id); kept != unapplied.constEnd()) {
            store.setValue(candidate.id, kept.value());
            continue;
        }
        // The whole shortcut list is compared with the defaults, but only the first shortcut is
        // stored, in portable text.
        if (candidate.action->shortcuts() != candidate.defaults)
            store.setValue(candidate.id, candidate.action->shortcut().toString(QKeySequence::PortableText));
    }
    store.endGroup();
    services::settings::finishWrite(store);
}

void ShortcutRegistry::loadOverrides()
{
    QSettings store;
    store.beginGroup(QLatin1String(kShortcutGroup));
    const QStringList keyList = store.childKeys();
    const QSet<QString> keys(keyList.cbegin(), keyList.cend());
    unapplied.clear();
    // Clear first, so that overridden commands do not block each other's new keys.
    for (const ShortcutEntry& candidate : std::as_const(list)) {
        if (isLive(candidate) && keys.contains(candidate.id))
            candidate.action->setShortcuts({});
    }
    for (const ShortcutEntry& candidate : std::as_const(list)) {
        if (!isLive(candidate) || !keys.contains(candidate.id))
            continue;
        const QString text = store.value(candidate.id).toString();
        QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
        // Text that names no key parses to unknown keys; such an override leaves no shortcut.
        for (int index = 0; index < sequence.count(); ++index) {
            if (sequence[index].key() == Qt::Key_unknown)
                sequence = QKeySequence();
        }
        // When the key is held by another live command, the text is kept so that the next save
        // writes it back unchanged instead of as no shortcut.
        if (!sequence.isEmpty() && !conflictFor(candidate.id, sequence).isEmpty()) {
            unapplied.insert(candidate.id, text);
            continue;
        }
        // An empty stored value, or one with unknown keys, leaves the command with no shortcut.
        candidate.action->setShortcuts(sequence.isEmpty() ? QList<QKeySequence>() : QList<QKeySequence>{sequence});
    }
    store.endGroup();
    emit changed();
}

} // namespace qv::ui
