/*
 * Decides which parts of each layer's property outline the timeline shows. It keeps two pieces of
 * per-view state: a set of expansion keys ("layerId|path") for opened layers and groups, and a
 * per-layer list of revealed paths that, when non-empty, filters that layer's outline down to
 * those paths. A reveal mode is turned into a list of paths by revealPaths, and reveal then
 * merges, toggles or replaces each target layer's list. Opening a layer by hand drops its reveal,
 * and toggling a group shown only because of a reveal gives up the revealed paths below it instead
 * of touching its key. Every change bumps the layer's version and then calls rebuildRows, so that
 * layer's cached row block is rebuilt.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_tree.h"
#include "ui/timeline/timeline_controller_p.h"

#include <algorithm>
#include <optional>

namespace qv::ui {

namespace {

// Sets the key's presence to match on rather than flipping it, so inserting a present key or
// removing an absent one changes nothing.
void switchExpansionKey(QSet<QString>& keys, const QString& key, bool on)
{
    if (on)
        keys.insert(key);
    else
        keys.remove(key);
}

// Every group below node, at every depth, in tree order.
void appendGroupPathsBelow(const model::PropertyNode& node, QStringList& paths)
{
    // Non-group children are skipped, along with anything beneath them.
    for (const model::PropertyNode& child : node.children) {
        if (!child.isGroup)
            continue;
        paths.append(child.path);
        // Appending before recursing gives pre-order: a group's path always precedes the paths of
        // the groups inside it.
        appendGroupPathsBelow(child, paths);
    }
}

// Every leaf whose property passes, in tree order.
template <typename Wanted>
void appendLeafPathsWhere(const model::PropertyNode& node, const Wanted& wanted, QStringList& paths)
{
    for (const model::PropertyNode& child : node.children) {
        // Groups are never collected themselves; a leaf without a property attached is skipped
        // whatever the predicate says.
        if (child.isGroup)
            appendLeafPathsWhere(child, wanted, paths);
        else if (child.property && wanted(*child.property))
            paths.append(child.path);
    }
}

// The groups from the top down to the node with the path, that node excluded; false when no node has it. Shape
// groups nest without their paths nesting, so the tree is searched rather than the path cut up.
bool findGroupsAbove(const model::PropertyNode& node, const QString& path, QStringList& groups)
{
    for (const model::PropertyNode& child : node.children) {
        // A match among the top children returns true with groups unchanged, and a matching group
        // contributes no path of its own.
        if (child.path == path)
            return true;
        if (!child.isGroup)
            continue;
        // The group is pushed before descending and popped after a miss, so on success groups
        // holds exactly the chain of ancestors, outermost first.
        groups.append(child.path);
        if (findGroupsAbove(child, path, groups))
            return true;
        groups.removeLast();
    }
    return false;
}

// For example, prefix "masks/", id 7 and leaf "path" give "masks/7/path"; without a leaf the
// result is the element's own group path "masks/7".
QString revealElementPath(const QString& prefix, model::Id id, const char* leaf = nullptr)
{
    QString path = prefix + QString::number(id);
    if (leaf)
        path += QLatin1Char('/') + QLatin1String(leaf);
    return path;
}

// What a reveal mode shows of one layer. Transform paths are taken only where the layer has them: an audio layer
// has no transform, and a reveal of nothing leaves it closed rather than open and empty.
QStringList revealPaths(const model::Layer& layer, TlReveal mode)
{
    QStringList paths;
    std::optional<model::PropertyNode> builtTree;
    // The property tree is built at most once per call, and only when a mode looks something up in
    // it. The mask and effect modes read the layer's lists directly and never pay for it.
    const auto tree = [&]() -> const model::PropertyNode& {
        if (!builtTree)
            builtTree = model::buildPropertyTree(layer);
        return *builtTree;
    };
    const auto appendIfPresent = [&](const QString& path) {
        if (tree().nodeByPath(path))
            paths.append(path);
    };

    switch (mode) {
    case TlReveal::AnchorPoint:
        appendIfPresent(QStringLiteral("transform.anchorPoint"));
        break;
    case TlReveal::Position:
        // A layer with separated position reveals both dimension properties, each only where the
        // tree has it.
        if (layer.separated) {
            appendIfPresent(QStringLiteral("transform.xPosition"));
            appendIfPresent(QStringLiteral("transform.yPosition"));
        } else {
            appendIfPresent(QStringLiteral("transform.position"));
        }
        break;
    case TlReveal::Scale:
        appendIfPresent(QStringLiteral("transform.scale"));
        break;
    case TlReveal::Rotation:
        appendIfPresent(QStringLiteral("transform.rotation"));
        break;
    case TlReveal::Opacity:
        appendIfPresent(QStringLiteral("transform.opacity"));
        break;
    case TlReveal::MaskPath:
        // Mask and effect paths come straight from the layer's lists in their order, without a
        // check against the tree.
        for (const model::Mask& mask : layer.masks)
            paths.append(revealElementPath(QStringLiteral("masks/"), mask.id, "path"));
        break;
    case TlReveal::Masks:
        // The whole masks group is revealed; applyRevealExpansion then opens it and every mask
        // inside it.
        if (!layer.masks.isEmpty())
            paths.append(QStringLiteral("masks"));
        break;
    case TlReveal::MaskFeather:
        for (const model::Mask& mask : layer.masks)
            paths.append(revealElementPath(QStringLiteral("masks/"), mask.id, "feather"));
        break;
    case TlReveal::Effects:
        for (const model::Effect& effect : layer.effects)
            paths.append(revealElementPath(QStringLiteral("effects/"), effect.id));
        break;
    case TlReveal::Expressions:
        appendLeafPathsWhere(
            tree(), [](const model::Property& property) { return !property.expression.isEmpty(); }, paths);
        break;
    case TlReveal::Animated:
        appendLeafPathsWhere(
            tree(),
            [](const model::Property& property) {
                // Animated is the union of the Keyframes and Expressions conditions.
                return !property.keyframes.isEmpty() || !property.expression.isEmpty();
            },
            paths);
        break;
    case TlReveal::Modified:
        appendLeafPathsWhere(
            tree(), [](const model::Property& property) { return property.isModified(); }, paths);
        break;
    case TlReveal::Keyframes:
        appendLeafPathsWhere(
            tree(), [](const model::Property& property) { return !property.keyframes.isEmpty(); }, paths);
        break;
    case TlReveal::AudioLevels:
        appendIfPresent(QStringLiteral("audio.levels"));
        break;
    case TlReveal::Waveform:
        // The waveform path is tested through its audio group. The row builder appends the
        // waveform row under the audio group when the filter holds this path.
        if (tree().nodeByPath(QStringLiteral("audio")))
            paths.append(QStringLiteral("audio.waveform"));
        break;
    }
    return paths;
}

// The masks reveal shows every mask opened; the effects reveal shows every effect closed.
void applyRevealExpansion(QSet<QString>& expanded, const model::Layer& layer, TlReveal mode)
{
    // A revealed group is drawn by normalWalk, which consults the expansion keys, so the masks
    // group and each "masks/<id>" group must be keyed open here or they would appear closed.
    if (mode == TlReveal::Masks && !layer.masks.isEmpty()) {
        expanded.insert(TimelineController::expansionKey(layer.id, QStringLiteral("masks")));
        for (const model::Mask& mask : layer.masks)
            expanded.insert(
                TimelineController::expansionKey(layer.id, revealElementPath(QStringLiteral("masks/"), mask.id)));
    } else if (mode == TlReveal::Effects) {
        // Removing each "masks/<id>"-style key for effects makes every revealed effect group
        // display closed under the filter.
        for (const model::Effect& effect : layer.effects)
            expanded.remove(
                TimelineController::expansionKey(layer.id, revealElementPath(QStringLiteral("effects/"), effect.id)));
    }
}

} // namespace

// Example: layer 12 with path "transform" gives "12|transform"; an empty path gives "12|", the key
// of the layer row itself.
QString TimelineController::expansionKey(model::Id layer, const QString& path)
{
    return QString::number(layer) + QLatin1Char('|') + path;
}

void TimelineController::setExpanded(model::Id layer, const QString& path, bool expand, bool recursive)
{
    // An unknown layer changes nothing and triggers no rebuild.
    const model::Layer* target = layerById(layer);
    if (!target)
        return;
    ViewState& state = viewState();
    // Opening or closing the layer itself ends its reveal.
    if (path.isEmpty())
        state.revealed.remove(layer);
    switchExpansionKey(state.expanded, expansionKey(layer, path), expand);
    if (recursive) {
        // Recursion covers every group below the starting node. When path names no node, only the
        // key for path itself has changed.
        const model::PropertyNode tree = model::buildPropertyTree(*target);
        if (const model::PropertyNode* start = path.isEmpty() ? &tree : tree.nodeByPath(path)) {
            QStringList groups;
            appendGroupPathsBelow(*start, groups);
            for (const QString& group : groups)
                switchExpansionKey(state.expanded, expansionKey(layer, group), expand);
        }
    }
    bumpLayerVersion(layer);
    rebuildRows();
}

void TimelineController::toggleRow(int rowIndex, bool recursive)
{
    // Out-of-range indices are ignored.
    if (rowIndex < 0 || rowIndex >= d->rows.size())
        return;
    // Copied by value: setExpanded and rebuildRows clear d->rows, which would leave a reference
    // dangling.
    const TlRow row = d->rows.at(rowIndex);
    if (!row.hasChildren)
        return;

    if (row.kind == TlRow::Group) {
        ViewState& state = viewState();
        const auto revealed = state.revealed.find(row.layerId);
        // A group shown only for the revealed paths below it closes by giving those paths up.
        if (revealed != state.revealed.end() && !revealed->isEmpty() && !revealed->contains(row.path)) {
            // Example: with revealed ["masks/3/path", "masks/4/path"], toggling the "masks/3"
            // group row keeps only "masks/4/path".
            revealed->removeIf([&row](const QString& path) { return isPathWithin(path, row.path); });
            // An emptied list is erased so the layer falls back to its ordinary expansion state.
            if (revealed->isEmpty())
                state.revealed.erase(revealed);
            bumpLayerVersion(row.layerId);
            rebuildRows();
            return;
        }
        setExpanded(row.layerId, row.path, !row.expanded, recursive);
        return;
    }
    if (row.kind != TlRow::Layer)
        return;

    const QList<model::Id> selected = selectedLayerIds();
    // When the clicked layer is part of a selection of two or more, every selected layer follows
    // it. Otherwise only the clicked layer changes. All targets get the same state, taken from the
    // clicked row.
    const QList<model::Id> targets =
        selected.size() >= 2 && selected.contains(row.layerId) ? selected : QList<model::Id>{row.layerId};
    const bool expand = !row.expanded;
    ViewState& state = viewState();
    for (const model::Id layer : targets) {
        // Toggling a layer row always ends that layer's reveal.
        state.revealed.remove(layer);
        switchExpansionKey(state.expanded, expansionKey(layer, QString()), expand);
        if (recursive) {
            if (const model::Layer* target = layerById(layer)) {
                QStringList groups;
                appendGroupPathsBelow(model::buildPropertyTree(*target), groups);
                for (const QString& group : groups)
                    switchExpansionKey(state.expanded, expansionKey(layer, group), expand);
            }
        }
        bumpLayerVersion(layer);
    }
    rebuildRows();
}

void TimelineController::reveal(TlReveal mode, bool add)
{
    // Without a composition nothing changes and no rebuild happens.
    if (!comp())
        return;
    ViewState& state = viewState();
    for (const model::Id id : revealTargets()) {
        const model::Layer* layer = layerById(id);
        if (!layer)
            continue;
        const QStringList collected = revealPaths(*layer, mode);
        // value() returns a copy; the edited list is written back only at the end of the
        // iteration.
        QStringList current = state.revealed.value(id);
        // Shift on an open layer without a reveal leaves it as it is, its groups' expansion included.
        if (add && current.isEmpty() && state.expanded.contains(expansionKey(id, QString())))
            continue;
        // Applied before the add/replace decision, so even a second press that toggles a Masks
        // reveal off leaves the mask groups keyed open.
        applyRevealExpansion(state.expanded, *layer, mode);

        if (add) {
            // An empty collection never counts as all shown, so adding a mode that finds nothing
            // neither removes nor adds paths.
            const bool allShown =
                !collected.isEmpty() && std::all_of(collected.cbegin(), collected.cend(),
                                                    [&current](const QString& path) { return current.contains(path); });
            if (allShown) {
                // Adding a mode whose paths are all shown toggles it off: current [anchorPoint,
                // scale] with collected [scale] leaves [anchorPoint].
                current.removeIf([&collected](const QString& path) { return collected.contains(path); });
            } else {
                for (const QString& path : collected) {
                    if (!current.contains(path))
                        current.append(path);
                }
            }
        } else {
            // Compared as sets, so order does not matter; pressing the same plain reveal twice
            // clears it.
            const bool repeats = !current.isEmpty() && QSet<QString>(current.cbegin(), current.cend()) ==
                                                           QSet<QString>(collected.cbegin(), collected.cend());
            // The layer's own key is dropped, so once the reveal is cleared the layer shows closed
            // rather than fully open.
            state.expanded.remove(expansionKey(id, QString()));
            current = repeats ? QStringList() : collected;
        }
        // An empty list is removed rather than stored, which makes the layer render from its
        // expansion keys instead of as an empty filtered view.
        if (current.isEmpty())
            state.revealed.remove(id);
        else
            state.revealed.insert(id, current);
        bumpLayerVersion(id);
    }
    rebuildRows();
}

// Returns the index of the property's row once it has been made visible, or -1.
int TimelineController::revealProperty(const model::PropertyRef& ref)
{
    // References into another composition are rejected.
    if (!comp() || ref.compId != d->compId)
        return -1;
    const model::Layer* layer = layerById(ref.layerId);
    if (!layer)
        return -1;
    // Already visible: the view state is left untouched.
    if (const int shown = rowIndex(ref.layerId, ref.path, TlRow::PropertyRow); shown >= 0)
        return shown;

    ViewState& state = viewState();
    const auto revealed = state.revealed.find(ref.layerId);
    // Under an active reveal the path joins the list. For an open layer without a reveal, its
    // ancestor groups are opened. A closed layer gets a reveal of just this path.
    if (revealed != state.revealed.end() && !revealed->isEmpty()) {
        if (!revealed->contains(ref.path))
            revealed->append(ref.path);
    } else if (state.expanded.contains(expansionKey(ref.layerId, QString()))) {
        QStringList groups;
        // If the path is not found, nothing is opened, but the rebuild below still runs.
        if (findGroupsAbove(model::buildPropertyTree(*layer), ref.path, groups)) {
            for (const QString& group : groups)
                state.expanded.insert(expansionKey(ref.layerId, group));
        }
    } else {
        state.revealed.insert(ref.layerId, {ref.path});
    }
    bumpLayerVersion(ref.layerId);
    rebuildRows();
    // This can still be -1, for example when the layer is hidden as shy or fails the search text.
    return rowIndex(ref.layerId, ref.path, TlRow::PropertyRow);
}

QList<model::Id> TimelineController::revealTargets() const
{
    const model::Composition* composition = comp();
    if (!composition)
        return {};
    // The selection takes precedence; without one, every layer of the composition is targeted in
    // stack order.
    QList<model::Id> targets = selectedLayerIds();
    if (!targets.isEmpty())
        return targets;
    targets.reserve(composition->layers.size());
    for (const auto& layer : composition->layers)
        targets.append(layer->id);
    return targets;
}

} // namespace qv::ui
