/*
 * Carries out the project panel's commands: the context menu and the create, duplicate, delete,
 * label, relink, replace and reveal actions behind it. Each command takes a fresh project snapshot
 * to decide what to do, then changes things only through the session's project or footage manager,
 * never through the tree. Commands that touch several items wrap their edits in one
 * beginBatch/endBatch pair with NotifyAtEnd, so the tree gets one change notification at the end.
 * Menu entries capture the selection as it was when the menu opened, except Rename, Set Label,
 * Duplicate and Delete, which read the tree's selection when triggered.
 */
#include "ui/panels/project_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "services/footage_manager.h"
#include "services/session.h"
#include "ui/kit/dialog_helpers.h"
#include "ui/kit/file_dialogs.h"
#include "ui/kit/file_reveal.h"
#include "ui/kit/label_color_button.h"
#include "ui/kit/text_formats.h"
#include "ui/panels/item_dialogs.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QTreeWidget>

#include <memory>

namespace qv::ui {

namespace {

// A null item counts as not footage, so callers can pass an unchecked snapshot lookup.
bool isFootage(const model::Item* item)
{
    return item && item->type == model::ItemTypeFootage;
}

// The ids of the composition's layers that show the item, from the top down.
QList<model::Id> layersShowing(const model::Composition& comp, model::Id item)
{
    // A layer matches when its source is the item; null layers in the list are skipped.
    QList<model::Id> ids;
    for (const std::shared_ptr<const model::Layer>& layer : comp.layers)
        if (layer && layer->source == item)
            ids.append(layer->id);
    return ids;
}

// The compositions holding a layer of the item, in item order, each once.
QList<const model::Item*> compositionsShowing(const model::ProjectSnapshot& snapshot, model::Id item)
{
    // Scans every project item, so the cost grows with compositions times layers; null entries and
    // compositions without composition data are skipped.
    QList<const model::Item*> comps;
    for (const std::shared_ptr<const model::Item>& candidate : snapshot->items)
        if (candidate && candidate->type == model::ItemTypeComposition && candidate->composition &&
            !layersShowing(*candidate->composition, item).isEmpty())
            comps.append(candidate.get());
    return comps;
}

// Walks depth-first: each id is appended before its children, and only folders are descended into.
void collectWithChildren(const model::ProjectSnapshot& snapshot, model::Id id, QList<model::Id>& out,
                         QSet<model::Id>& seen)
{
    // The shared seen set keeps an item reached twice, through a selected folder and directly, in
    // the output once, and stops a cycle from recursing forever.
    if (seen.contains(id))
        return;
    seen.insert(id);
    out.append(id);
    const model::Item* item = snapshot.itemById(id);
    if (!item || item->type != model::ItemTypeFolder)
        return;
    for (const model::Item* child : snapshot.childItems(id))
        collectWithChildren(snapshot, child->id, out, seen);
}

} // namespace

QAction* ProjectPanel::addMenuAction(QMenu* menu, const QString& text, const QString& objectName, bool enabled,
                                     std::function<void()> run)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(objectName);
    action->setEnabled(enabled);
    // The action is the connection's context, so the connection goes away with the action; an
    // empty function leaves the entry doing nothing.
    connect(action, &QAction::triggered, action, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

QMenu* ProjectPanel::createContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("projectContextMenu"));

    const model::ProjectSnapshot snapshot = projectSnapshot();
    const QList<qint64> selected = selectedIds();
    // Set only when exactly one id is selected and it still names an item; with two selected it is
    // null, which disables every single-item entry below.
    const model::Item* single = selected.size() == 1 ? snapshot.itemById(selected.first()) : nullptr;
    bool anyFootage = false;
    bool anySolidOrComp = false;
    // Ids without an item in the snapshot are ignored, so a selection of only stale ids enables
    // nothing.
    for (qint64 id : selected) {
        const model::Item* item = snapshot.itemById(id);
        if (!item)
            continue;
        anyFootage = anyFootage || item->type == model::ItemTypeFootage;
        anySolidOrComp =
            anySolidOrComp || item->type == model::ItemTypeSolid || item->type == model::ItemTypeComposition;
    }
    const bool singleFootage = isFootage(single);
    const qint64 singleId = single ? single->id : 0;
    // Without a session this is null, which disables Find Missing Footage.
    services::FootageManager* footage = session() ? session()->footageManager() : nullptr;
    // These are the panel's shared actions; their enabled state comes from wherever the panel sets
    // it, not from the checks made here.
    auto addPanelAction = [this, menu](const QString& id) {
        if (QAction* panelAction = action(id))
            menu->addAction(panelAction);
    };

    // Enabled only when at least one footage item is selected; the command itself also takes
    // solids and skips folders and compositions.
    addMenuAction(menu, tr("New Composition from Selection"), QStringLiteral("ctxNewCompFromSelection"), anyFootage,
                  [this, selected] { newCompositionsFromItems(selected); });
    addPanelAction(QStringLiteral("newComposition"));
    addPanelAction(QStringLiteral("newFolder"));
    menu->addSeparator();

    QMenu* replaceMenu = menu->addMenu(tr("Replace Footage"));
    replaceMenu->setEnabled(singleFootage);
    addMenuAction(replaceMenu, tr("File…"), QStringLiteral("ctxReplaceFootage"), singleFootage,
                  [this, singleId] { replaceFootage(singleId); });
    addMenuAction(menu, tr("Reload Footage"), QStringLiteral("ctxReloadFootage"), singleFootage, [this, singleId] {
        // The manager is looked up again when triggered, because the session can change while the
        // menu is open.
        services::FootageManager* manager = session() ? session()->footageManager() : nullptr;
        if (!manager)
            return;
        const services::OpResult result = manager->reload(singleId);
        if (!result.ok())
            showStatus(result.message);
    });
    addMenuAction(menu, tr("Relink…"), QStringLiteral("ctxRelink"), singleFootage,
                  [this, singleId] { relink(singleId); });
    addMenuAction(menu, tr("Find Missing Footage"), QStringLiteral("ctxFindMissing"),
                  footage && !(footage->missingFootage().isEmpty() && footage->unreadableFootage().isEmpty()),
                  [this] { findMissingFootage(); });
    QMenu* interpretMenu = menu->addMenu(tr("Interpret Footage"));
    interpretMenu->setEnabled(anyFootage);
    if (QAction* interpret = action(QStringLiteral("interpretFootage")))
        interpretMenu->addAction(interpret);
    menu->addSeparator();

    // The path as it is now: the menu does not follow a relink made while it is open.
    const QString revealPath = singleFootage ? single->footage.path : QString();
    addMenuAction(menu, tr("Reveal in File Manager"), QStringLiteral("ctxReveal"), singleFootage,
                  [revealPath] { revealInExplorer(revealPath); });
    QMenu* revealMenu = menu->addMenu(tr("Reveal in Composition"));
    revealMenu->setObjectName(QStringLiteral("ctxRevealInComposition"));
    if (single) {
        for (const model::Item* comp : compositionsShowing(snapshot, singleId)) {
            const qint64 compId = comp->id;
            // The composition id in the object name keeps each entry's name distinct; the lambda
            // captures both ids by value.
            addMenuAction(revealMenu, escapeMnemonics(comp->name), QStringLiteral("ctxRevealComp%1").arg(compId), true,
                          [this, compId, singleId] { revealInComposition(compId, singleId); });
        }
    }
    // Stays disabled for a multi-selection or an item no composition uses, since nothing was added
    // then.
    revealMenu->setEnabled(!revealMenu->isEmpty());
    menu->addSeparator();

    addMenuAction(menu, tr("Rename"), QStringLiteral("ctxRename"), single != nullptr, [this] {
        // Starts the name editor on the tree's current row, which is read at trigger time.
        if (m_tree && m_tree->currentItem())
            m_tree->editItem(m_tree->currentItem(), columnName);
    });
    QMenu* labelMenu =
        createLabelMenu(single ? single->label : -1, menu, [this](int label) { setSelectedLabel(label); });
    labelMenu->setTitle(tr("Set Label"));
    labelMenu->setEnabled(!selected.isEmpty());
    menu->addMenu(labelMenu);
    addMenuAction(menu, tr("Duplicate"), QStringLiteral("ctxDuplicate"), anySolidOrComp,
                  [this] { duplicateSelected(); });
    // Composition Settings and Solid Settings appear only for a single item of that type, rather
    // than showing disabled.
    if (single && single->type == model::ItemTypeComposition)
        addPanelAction(QStringLiteral("compositionSettings"));
    if (single && single->type == model::ItemTypeSolid)
        addMenuAction(menu, tr("Solid Settings…"), QStringLiteral("ctxSolidSettings"), true,
                      [this, singleId] { ItemDialogs(context()).solidSettings(singleId); });
    menu->addSeparator();
    addMenuAction(menu, tr("Delete"), QStringLiteral("ctxDelete"), !selected.isEmpty(), [this] { deleteSelected(); });
    return menu;
}

QString ProjectPanel::inUseDescription(const QList<qint64>& ids) const
{
    // The ids are expanded with everything inside selected folders, so deleting a folder reports
    // the use of its contents.
    const model::ProjectSnapshot snapshot = projectSnapshot();
    QList<model::Id> collected;
    QSet<model::Id> seen;
    for (qint64 id : ids)
        collectWithChildren(snapshot, id, collected, seen);

    QStringList lines;
    for (model::Id id : collected) {
        const model::Item* item = snapshot.itemById(id);
        // Folders are skipped: they hold no layers and so are never used by a composition.
        if (!item || item->type == model::ItemTypeFolder)
            continue;
        QStringList users;
        qint64 layers = 0;
        // Example: deleting composition A and footage F, where F has one layer in A and two in B,
        // yields a line naming only B with 2 layers.
        for (const model::Item* comp : compositionsShowing(snapshot, id)) {
            // A composition that goes too does not keep anything alive.
            if (seen.contains(comp->id))
                continue;
            users.append(comp->name);
            layers += layersShowing(*comp->composition, id).size();
        }
        if (!users.isEmpty())
            lines.append(tr("\"%1\" is used by %2 in %3.")
                             .arg(item->name, countText(layers, tr("%1 layer"), tr("%1 layers")),
                                  users.join(QStringLiteral(", "))));
    }
    return lines.join(QLatin1Char('\n'));
}

qint64 ProjectPanel::newFolder()
{
    if (!session())
        return 0;
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const QList<qint64> selected = selectedIds();
    model::Id parent = 0;
    // With exactly one item selected, a selected folder becomes the parent, any other item lends
    // its own parent; no or several selected items put the folder at the project root (0).
    if (selected.size() == 1) {
        if (const model::Item* single = snapshot.itemById(selected.first()))
            parent = single->type == model::ItemTypeFolder ? single->id : single->parent;
    }
    auto folderNamed = [&snapshot](const QString& name) {
        for (const std::shared_ptr<const model::Item>& item : snapshot->items)
            if (item && item->type == model::ItemTypeFolder && item->name == name)
                return true;
        return false;
    };
    QString name = tr("Untitled Folder");
    // Names are checked against all folders in the project, not only siblings: with "Untitled
    // Folder" and "Untitled Folder 2" taken, the new one gets "Untitled Folder 3".
    for (int n = 2; folderNamed(name); ++n)
        name = tr("Untitled Folder %1").arg(n);

    const model::Id id = session()->project()->newFolder(name, parent);
    if (id == 0)
        return 0;
    selectItems({id});
    // The name editor is opened only when the tree is visible, so a call with the panel hidden
    // just creates and selects the folder.
    if (m_tree && m_tree->isVisible() && m_tree->currentItem())
        m_tree->editItem(m_tree->currentItem(), columnName);
    return id;
}

QList<qint64> ProjectPanel::duplicateSelected()
{
    if (!session())
        return {};
    // The snapshot is taken before the batch, so the loop only sees items that existed before this
    // command.
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const QList<qint64> selected = selectedIds();
    model::Project* project = session()->project();
    QList<qint64> made;
    project->beginBatch(tr("Duplicate"), model::Project::NotifyAtEnd);
    for (qint64 id : selected) {
        // A shared pointer keeps the source item alive while the copies change the project.
        const std::shared_ptr<const model::Item> item = snapshot.sharedItemById(id);
        if (!item)
            continue;
        // Folders and footage give 0 and are left out of the result.
        if (const qint64 copy = duplicateItem(*item))
            made.append(copy);
    }
    project->endBatch();
    // The copies replace the selection only when at least one was made.
    if (!made.isEmpty())
        selectItems(made);
    return made;
}

qint64 ProjectPanel::duplicateItem(const model::Item& item)
{
    if (!session())
        return 0;
    model::Project* project = session()->project();
    // The current snapshot, so that an earlier copy of the same command counts as taken.
    const model::ProjectSnapshot snapshot = project->snapshot();
    QString name = item.name;
    // Names are unique per item type and built from the source's full name: with "Comp" and "Comp
    // 2" taken, "Comp" becomes "Comp 3", and copying "Comp 2" gives "Comp 2 2".
    for (int n = 2; snapshot.itemByName(name, item.type); ++n)
        name = QStringLiteral("%1 %2").arg(item.name).arg(n);

    if (item.type == model::ItemTypeSolid)
        return project->newSolid(name, item.solidSize, item.solidColor, item.parent);
    if (item.type != model::ItemTypeComposition || !item.composition)
        return 0;

    const model::Composition& source = *item.composition;
    // Settings are copied field by field; the copy is created empty and filled in by the calls
    // below.
    model::CompSettings settings;
    settings.name = name;
    settings.size = source.size;
    settings.frameRate = source.frameRate;
    settings.duration = source.duration;
    settings.startTimecode = source.startTimecode;
    settings.background = source.background;
    settings.shutterAngle = source.shutterAngle;
    settings.shutterPhase = source.shutterPhase;
    settings.samplesPerFrame = source.samplesPerFrame;
    settings.adaptiveSampleLimit = source.adaptiveSampleLimit;
    const model::Id copy = project->newComposition(settings, item.parent);
    if (copy == 0)
        return 0;
    if (!source.layers.isEmpty()) {
        QList<model::Id> layers;
        for (const std::shared_ptr<const model::Layer>& layer : source.layers)
            layers.append(layer->id);
        // Layers are copied from the source composition by id and pasted into the new one as a
        // whole list.
        project->pasteLayers(copy, project->copyLayers(item.id, layers));
    }
    // Work area, markers, guides and switches are set after the layers; the results of these calls
    // are not checked, so a copy counts as made once the composition exists.
    project->setWorkArea(copy, source.workArea.first, source.workArea.second);
    project->setCompMarkers(copy, source.markers);
    project->setGuides(copy, source.guides);
    project->setCompositionSwitches(copy, source.hideShy, source.enableMotionBlur, source.draft);
    return copy;
}

bool ProjectPanel::deleteSelected()
{
    const QList<qint64> selected = selectedIds();
    if (!session() || selected.isEmpty())
        return false;
    const QString text = inUseDescription(selected);
    if (!text.isEmpty()) {
        // Button 0 is Delete; Cancel or any other dismissal returns without deleting.
        const int answer = messageDialog(dialogParent(), tr("Delete"),
                                         tr("%1\n\nDeleting also removes those layers. You can undo this.").arg(text),
                                         {tr("Delete"), tr("Cancel")});
        if (answer != 0)
            return false;
    }
    const model::DeleteItemsResult result = session()->project()->deleteItems(selected, true);
    // A message is shown only when nothing was deleted.
    if (result.deleted.isEmpty() && !result.message.isEmpty())
        showStatus(result.message);
    return !result.deleted.isEmpty();
}

void ProjectPanel::relink(qint64 id)
{
    services::FootageManager* manager = session() ? session()->footageManager() : nullptr;
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Item* item = snapshot.itemById(id);
    if (!manager || !isFootage(item))
        return;
    const QString current = item->footage.path;
    // The dialog opens at the current path and names the file being looked for; the filters are
    // joined with ";;", the separator Qt file dialogs expect.
    const QString path =
        askOpenFile(dialogParent(), tr("Find \"%1\"").arg(QFileInfo(current).fileName()), current,
                    QStringList(services::FootageManager::importFileFilters()).join(QStringLiteral(";;")));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    const services::RelinkResult result = manager->relink(id, path);
    if (!result.ok) {
        showMessage(dialogParent(), tr("Relink"), result.message);
        return;
    }
    // The manager can relink more than the chosen item: with three relinked the status reads
    // "Relinked "X" and 2 other missing items.".
    const qint64 relinked = result.relinked.size();
    QString message =
        relinked <= 1
            ? tr("Relinked \"%1\".").arg(item->name)
            : tr("Relinked \"%1\" and %2.")
                  .arg(item->name, countText(relinked - 1, tr("%1 other missing item"), tr("%1 other missing items")));
    if (!result.stillMissing.isEmpty())
        message += QLatin1Char(' ') + countText(result.stillMissing.size(), tr("%1 item is still missing."),
                                                tr("%1 items are still missing."));
    showStatus(message);
}

void ProjectPanel::replaceFootage(qint64 id)
{
    services::FootageManager* manager = session() ? session()->footageManager() : nullptr;
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Item* item = snapshot.itemById(id);
    if (!manager || !isFootage(item))
        return;
    const QString path =
        askOpenFile(dialogParent(), tr("Replace Footage"), item->footage.path,
                    QStringList(services::FootageManager::importFileFilters()).join(QStringLiteral(";;")));
    if (path.isEmpty())
        return;
    const services::OpResult result = manager->replace(id, path);
    // Only a failure is reported; on success the tree follows the project's change notification.
    if (!result.ok())
        showMessage(dialogParent(), tr("Replace Footage"), result.message);
}

void ProjectPanel::findMissingFootage()
{
    services::FootageManager* manager = session() ? session()->footageManager() : nullptr;
    if (!manager)
        return;
    // An unreadable file needs replacing just as a missing one does; missing ones come first.
    const QList<model::Id> missing = manager->missingFootage() + manager->unreadableFootage();
    if (missing.isEmpty()) {
        showStatus(tr("No footage is missing."));
        return;
    }
    // Handles one item per call: the first missing item, or the first unreadable one when none are
    // missing, is selected and its relink dialog opened.
    selectItems({missing.first()});
    relink(missing.first());
}

void ProjectPanel::setSelectedLabel(int label)
{
    if (!session())
        return;
    model::Project* project = session()->project();
    // One batch labels the whole selection; ids that no longer name an item are still passed to
    // setItemLabel.
    project->beginBatch(tr("Set Label"), model::Project::NotifyAtEnd);
    for (qint64 id : selectedIds())
        project->setItemLabel(id, label);
    project->endBatch();
}

void ProjectPanel::revealInComposition(qint64 comp, qint64 item)
{
    const model::ProjectSnapshot snapshot = projectSnapshot();
    const model::Composition* composition = snapshot.compositionById(comp);
    // Returns quietly when the composition no longer exists.
    if (!session() || !composition)
        return;
    session()->selection()->setActiveComp(comp);
    // If the item has no layer left in the composition, the layer selection becomes empty while
    // the composition is still made active.
    session()->selection()->setLayers(layersShowing(*composition, item));
    showPanel(QStringLiteral("timeline"));
}

} // namespace qv::ui
