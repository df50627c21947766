/*
 * Flattens the composition's layers into the list of timeline rows shared by the views. Each
 * layer's rows are built from its property tree, either fully by expansion keys or filtered by a
 * reveal or the search text. They are then cached per layer under a stamp made of the controller
 * generation and the layer version. rebuildRows concatenates those blocks, assigns y positions and
 * drops blocks of vanished layers. Lookups by y, by key and the value and keyframe summaries read
 * from that list, using caches invalidated when the snapshot or time changes.
 */
#include "ui/timeline/timeline_controller.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/property_tree.h"
#include "render/expressions/expression_engine.h"
#include "ui/timeline/timeline_controller_p.h"

#include <QCoreApplication>

#include <algorithm>

namespace qv::ui {

namespace {

constexpr int kRowHeight = 22;
constexpr int kEditedExpressionHeight = 96;
constexpr int kWaveformHeight = 46;
const QString kWaveformPath = QStringLiteral("audio.waveform");
const QString kAudioPath = QStringLiteral("audio");
const QString kTransformPath = QStringLiteral("transform");

// Translates in the controller's context, so these strings share its translation entries.
QString tr(const char* text)
{
    return QCoreApplication::translate("qv::ui::TimelineController", text);
}

// Same "layer|path" format as the expansion keys.
QString cacheKey(model::Id layer, const QString& path)
{
    return QString::number(layer) + QLatin1Char('|') + path;
}

// Builds one layer's block of rows from its property tree.
class LayerRowBuilder
{
public:
    LayerRowBuilder(model::Id layer, const QSet<QString>& expanded, const model::PropertyRef& editedExpression,
                    QList<TlRow>* rows)
        : m_layer(layer), m_expanded(expanded), m_edited(editedExpression), m_rows(rows)
    {
    }

    // A group adds its own row and, only if its key is open, the rows of its children. An open
    // audio group gets the waveform row after all its children.
    void normalWalk(const model::PropertyNode& node, int depth)
    {
        if (!node.isGroup) {
            leafRows(node, depth);
            return;
        }
        const bool open = m_expanded.contains(TimelineController::expansionKey(m_layer, node.path));
        m_rows->append(row(TlRow::Group, node, depth, open));
        if (!open)
            return;
        for (const model::PropertyNode& child : node.children)
            normalWalk(child, depth + 1);
        if (node.path == kAudioPath)
            waveformRow(depth + 1);
    }

    // A group listed in the filter is drawn by the normal rules, so its own key decides whether it
    // is open. Leaves appear only if listed. Other groups appear, forced open, only when something
    // below them is listed.
    void filteredWalk(const model::PropertyNode& node, int depth, const QSet<QString>& filter)
    {
        if (!node.isGroup) {
            if (filter.contains(node.path))
                leafRows(node, depth);
            return;
        }
        if (filter.contains(node.path)) {
            normalWalk(node, depth);
            return;
        }
        const bool waveform = node.path == kAudioPath && filter.contains(kWaveformPath);
        if (!waveform && !holdsAny(node, filter))
            return;
        int childDepth = depth;
        // The transform and audio groups are not drawn under a filter; their children move up to
        // their depth. For example, revealing "transform.scale" shows scale directly below the
        // layer row at depth 1.
        if (node.path != kTransformPath && node.path != kAudioPath) {
            m_rows->append(row(TlRow::Group, node, depth, true));
            childDepth = depth + 1;
        }
        for (const model::PropertyNode& child : node.children)
            filteredWalk(child, childDepth, filter);
        if (waveform)
            waveformRow(childDepth);
    }

private:
    // Searches all descendants, not only direct children.
    static bool holdsAny(const model::PropertyNode& node, const QSet<QString>& filter)
    {
        for (const model::PropertyNode& child : node.children) {
            if (filter.contains(child.path) || holdsAny(child, filter))
                return true;
        }
        return false;
    }

    TlRow row(int kind, const model::PropertyNode& node, int depth, bool expanded) const
    {
        TlRow r;
        r.kind = kind;
        r.layerId = m_layer;
        r.path = node.path;
        r.label = node.name;
        r.type = node.key;
        r.depth = depth;
        r.objectId = node.id;
        // Only group rows report children, which is what lets toggleRow ignore leaves.
        r.hasChildren = kind == TlRow::Group;
        r.expanded = expanded;
        r.property = node.property;
        return r;
    }

    void leafRows(const model::PropertyNode& node, int depth)
    {
        m_rows->append(row(TlRow::PropertyRow, node, depth, false));
        if (!node.property || node.property->expression.isEmpty())
            return;
        // An expression row follows its property one level deeper.
        TlRow expression = row(TlRow::Expression, node, depth + 1, false);
        expression.label = tr("Expression: %1").arg(node.name);
        // Only one row is ever taller: rebuildRows has already cleared the reference when it
        // belongs to another composition.
        if (m_edited.layerId == m_layer && m_edited.path == node.path)
            expression.height = kEditedExpressionHeight;
        m_rows->append(expression);
    }

    void waveformRow(int depth)
    {
        TlRow r;
        r.kind = TlRow::Waveform;
        r.layerId = m_layer;
        r.path = kWaveformPath;
        r.label = tr("Waveform");
        r.type = QStringLiteral("waveform");
        r.depth = depth;
        r.height = kWaveformHeight;
        m_rows->append(r);
    }

    model::Id m_layer;
    const QSet<QString>& m_expanded;
    model::PropertyRef m_edited;
    QList<TlRow>* m_rows;
};

// Paths of the top nodes and of their descendants whose names contain the text.
void collectMatches(const model::PropertyNode& node, const QString& text, QSet<QString>* matches)
{
    for (const model::PropertyNode& child : node.children) {
        // Matching is case-insensitive. A matching group is later shown whole through normalWalk.
        if (child.name.contains(text, Qt::CaseInsensitive))
            matches->insert(child.path);
        collectMatches(child, text, matches);
    }
}

} // namespace

const QList<TlRow>& TimelineController::rows() const
{
    return d->rows;
}

int TimelineController::totalHeight() const
{
    return d->totalHeight;
}

void TimelineController::rebuildRows()
{
    d->rows.clear();
    // Cleared so that rowIndex rebuilds its lookup table on the next call.
    d->rowIndexBuilt = false;
    d->totalHeight = 0;
    const model::Composition* composition = comp();
    if (!composition) {
        d->layerRows.clear();
        emit rowsChanged();
        return;
    }
    ViewState& state = viewState();
    const QString search = state.searchText.trimmed();
    // The edited expression's row is taller; only a row of this composition can be it.
    model::PropertyRef edited = d->expressionEdit;
    if (edited.compId != d->compId)
        edited = model::PropertyRef();

    QSet<model::Id> present;
    for (int index = 0; index < composition->layers.size(); ++index) {
        const std::shared_ptr<const model::Layer>& layer = composition->layers[index];
        // Skipped shy layers still advance index, so layerIndex keeps counting them.
        if (composition->hideShy && layer->switches.shy)
            continue;
        present.insert(layer->id);
        // Generation sits in the high 32 bits, so bumping it invalidates every block, while a
        // version bump invalidates one. Example: generation 2 and version 5 give (2 << 32) ^ 5 =
        // 8589934597.
        const quint64 stamp = (d->generation << 32) ^ d->layerVersions.value(layer->id, 0);
        std::shared_ptr<LayerRows>& entry = d->layerRows[layer->id];
        // A changed layer pointer also forces a rebuild, even with an unchanged stamp.
        if (!entry || entry->layer != layer || entry->stamp != stamp) {
            auto block = std::make_shared<LayerRows>();
            block->layer = layer;
            block->stamp = stamp;
            buildLayerRows(*layer, state, search, edited, &block->rows);
            entry = std::move(block);
        }
        // Rows are copied out, so layerIndex, which changes when layers move, never has to be
        // written into the cached block.
        for (TlRow row : entry->rows) {
            row.layerIndex = index;
            d->rows.append(row);
        }
    }
    // Blocks of layers that were deleted or are hidden as shy are dropped.
    for (auto it = d->layerRows.begin(); it != d->layerRows.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = d->layerRows.erase(it);
    }

    // Positions accumulate row heights, so the list stays sorted by y as rowAtY needs.
    int y = 0;
    for (TlRow& row : d->rows) {
        row.y = y;
        y += row.height;
    }
    d->totalHeight = y;
    // The offset is clamped to 0 through maxScrollY after row heights change.
    state.scrollY = std::clamp(state.scrollY, 0, maxScrollY());
    emit rowsChanged();
}

void TimelineController::buildLayerRows(const model::Layer& layer, const ViewState& state, const QString& search,
                                        const model::PropertyRef& editedExpression, QList<TlRow>* rows) const
{
    TlRow layerRow;
    layerRow.kind = TlRow::Layer;
    layerRow.layerId = layer.id;
    layerRow.label = d->snapshot.layerDisplayName(layer);
    layerRow.type = QStringLiteral("layer");
    layerRow.hasChildren = true;

    // An empty search lets every layer pass.
    bool passes = search.isEmpty();
    if (!passes) {
        QString name = d->snapshot.layerDisplayName(layer);
        if (state.showSourceNames) {
            if (const model::Item* source = d->snapshot.itemById(layer.source))
                name = source->name;
        }
        passes = name.contains(search, Qt::CaseInsensitive);
    }
    LayerRowBuilder builder(layer.id, state.expanded, editedExpression, rows);
    const QStringList revealed = state.revealed.value(layer.id);

    // A reveal applies only to a layer that passes the search. Its layer row shows open whatever
    // its own key says.
    if (passes && !revealed.isEmpty()) {
        layerRow.expanded = true;
        rows->append(layerRow);
        const model::PropertyNode tree = model::buildPropertyTree(layer);
        const QSet<QString> filter(revealed.cbegin(), revealed.cend());
        for (const model::PropertyNode& node : tree.children)
            builder.filteredWalk(node, 1, filter);
        return;
    }
    if (passes) {
        layerRow.expanded = state.expanded.contains(expansionKey(layer.id, QString()));
        rows->append(layerRow);
        if (!layerRow.expanded)
            return;
        const model::PropertyNode tree = model::buildPropertyTree(layer);
        for (const model::PropertyNode& node : tree.children)
            builder.normalWalk(node, 1);
        return;
    }
    // A layer whose name fails the search is kept only if some property name matches, and then is
    // shown open with just the matches.
    const model::PropertyNode tree = model::buildPropertyTree(layer);
    QSet<QString> matches;
    collectMatches(tree, search, &matches);
    // No match produces no rows at all, not even the layer row.
    if (matches.isEmpty())
        return;
    layerRow.expanded = true;
    rows->append(layerRow);
    for (const model::PropertyNode& node : tree.children)
        builder.filteredWalk(node, 1, matches);
}

void TimelineController::bumpLayerVersion(model::Id layer)
{
    ++d->layerVersions[layer];
}

int TimelineController::rowAtY(int y) const
{
    if (y < 0 || y >= d->totalHeight || d->rows.isEmpty())
        return -1;
    // upper_bound finds the first row starting below y, and the one before it contains y. Example:
    // rows at y 0, 22 and 44 with y = 30 give index 2 - 1 = 1.
    const auto after = std::upper_bound(d->rows.cbegin(), d->rows.cend(), y,
                                        [](int value, const TlRow& row) { return value < row.y; });
    return int(after - d->rows.cbegin()) - 1;
}

int TimelineController::rowIndex(model::Id layer, const QString& path, int kind) const
{
    if (!d->rowIndexBuilt) {
        d->rowIndexTable.clear();
        d->rowIndexTable.reserve(d->rows.size());
        for (int i = 0; i < d->rows.size(); ++i) {
            const TlRow& row = d->rows[i];
            d->rowIndexTable.insert(QString::number(row.layerId) + QLatin1Char('|') + QString::number(row.kind) +
                                        QLatin1Char('|') + row.path,
                                    i);
        }
        d->rowIndexBuilt = true;
    }
    // A layer kind with a non-empty path means any row at that path: a property row first, then a
    // group.
    if (kind == TlRow::Layer && !path.isEmpty()) {
        const int property = rowIndex(layer, path, TlRow::PropertyRow);
        return property != -1 ? property : rowIndex(layer, path, TlRow::Group);
    }
    return d->rowIndexTable.value(
        QString::number(layer) + QLatin1Char('|') + QString::number(kind) + QLatin1Char('|') + path, -1);
}

model::PropertyRef TimelineController::rowRef(const TlRow& row) const
{
    return {d->compId, row.layerId, row.path};
}

QVariant TimelineController::rowValue(const TlRow& row, bool* viaExpression) const
{
    if (viaExpression)
        *viaExpression = false;
    if (!row.property)
        return {};
    const model::Property& property = *row.property;
    const double t = currentTime();
    const model::Layer* layer = layerById(row.layerId);
    // Without an enabled, non-empty expression, the plain keyframed value is returned.
    if (!property.expressionEnabled || property.expression.isEmpty() || !layer)
        return property.valueAtTime(t);

    if (viaExpression)
        *viaExpression = true;
    // Cached values are valid only for one snapshot and one time; either changing empties the
    // cache.
    if (d->valueSnapshot.shared() != d->snapshot.shared() || d->valueTime != t) {
        d->valueCache.clear();
        d->valueSnapshot = d->snapshot;
        d->valueTime = t;
    }
    const QString key = cacheKey(row.layerId, row.path);
    const auto cached = d->valueCache.constFind(key);
    if (cached != d->valueCache.constEnd())
        return *cached;
    const model::EvalContext context(d->snapshot, d->compId, t, d->expressionEngine.get());
    QVariant value = context.evaluate(layer, row.path, property);
    // These checks must not leave errors that the renderer's reports would pick up.
    d->expressionEngine->clearErrors();
    // A failed evaluation falls back to the property's own value at t.
    if (!value.isValid())
        value = property.valueAtTime(t);
    d->valueCache.insert(key, value);
    return value;
}

QList<double> TimelineController::summaryKeyTimes(const model::Layer& layer, const QString& path) const
{
    // Summaries do not depend on time, so only a new snapshot empties this cache.
    if (d->summarySnapshot.shared() != d->snapshot.shared()) {
        d->summaryCache.clear();
        d->summarySnapshot = d->snapshot;
    }
    const QString key = cacheKey(layer.id, path);
    const auto cached = d->summaryCache.constFind(key);
    if (cached != d->summaryCache.constEnd())
        return *cached;
    QList<double> times;
    model::forEachProperty(layer, [&](const QString& propertyPath, const model::Property& property) {
        // An empty path matches every property of the layer.
        if (property.keyframes.isEmpty() || !isPathWithin(propertyPath, path))
            return;
        for (const model::Keyframe& key : property.keyframes)
            times.append(key.t);
    });
    std::sort(times.begin(), times.end());
    QList<double> kept;
    kept.reserve(times.size());
    for (double time : std::as_const(times)) {
        // Sorted times within 1e-6 of the last kept one are merged: 1.0, 1.0000005 and 2.0 become
        // 1.0 and 2.0.
        if (kept.isEmpty() || time - kept.last() > 1e-6)
            kept.append(time);
    }
    d->summaryCache.insert(key, kept);
    return kept;
}

bool TimelineController::isPathWithin(const QString& path, const QString& group)
{
    if (group.isEmpty() || path == group)
        return true;
    // Besides a prefix, the next character must be '/' or '.'. For example, "masks/3/path" lies
    // within "masks/3", and "transform.scale" within "transform", but "transformX" does not lie
    // within "transform".
    if (!path.startsWith(group) || path.size() <= group.size())
        return false;
    const QChar next = path.at(group.size());
    return next == QLatin1Char('/') || next == QLatin1Char('.');
}

} // namespace qv::ui
