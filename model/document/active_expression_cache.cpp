/*
 * Keeps per-composition summaries: how many layers have a live expression, how many layers use
 * each source item, and which layers each layer follows. summarizeComposition builds one from
 * scratch through account. deriveSummary updates an earlier summary after an edit, re-accounting
 * only layers whose pointer changed. ActiveExpressionCache stores summaries by composition address
 * and keeps a weak pointer to tell a live entry from a reused address.
 */
#include "model/document/active_expression_cache.h"

#include "model/composition.h"
#include "model/layer.h"

#include <QSet>

#include <algorithm>

namespace qv::model {

namespace {

// Adds (sign 1) or takes away (sign -1) what one layer brings to its composition's summary.
void account(CompositionSummary& summary, const Layer& layer, int sign)
{
    // A removal must pass the same layer that was added, or the counts drift. A source left with
    // no users is dropped, so sources.contains stays accurate.
    if (hasActiveExpression(layer))
        summary.liveExpressionLayers += sign;
    if (layer.source != 0) {
        int& count = summary.sources[layer.source];
        count += sign;
        if (count <= 0)
            summary.sources.remove(layer.source);
    }
    // follows is keyed by layer id, so a removal drops that entry and a later add inserts it
    // afresh.
    if (sign < 0) {
        summary.follows.remove(layer.id);
        return;
    }
    const QList<Id> followed = followedLayers(layer);
    if (!followed.isEmpty())
        summary.follows.insert(layer.id, followed);
}

} // namespace

bool hasActiveExpression(const Layer& layer)
{
    bool found = false;
    forEachProperty(layer, [&found](const QString&, const Property& property) {
        // The flag is or-ed, so a later property without an expression cannot clear it.
        found = found || (property.expressionEnabled && !property.expression.isEmpty());
    });
    return found;
}

bool hasActiveExpression(const Composition& comp)
{
    return std::any_of(comp.layers.cbegin(), comp.layers.cend(),
                       [](const std::shared_ptr<const Layer>& layer) { return layer && hasActiveExpression(*layer); });
}

QList<Id> followedLayers(const Layer& layer)
{
    QList<Id> ids;
    const auto add = [&ids](Id id) {
        // 0 means no link. Duplicates are dropped, so a layer used as both parent and matte is
        // listed once.
        if (id != 0 && !ids.contains(id))
            ids.append(id);
    };
    add(layer.parent);
    if (layer.matteType != TrackMatteTypeNone)
        add(layer.matte);
    for (const Effect& effect : layer.effects) {
        for (const Property& param : effect.params) {
            if (param.meta().valueType == ValueTypeLayer)
                add(param.value.toLongLong());
        }
    }
    return ids;
}

bool CompositionSummary::isFollowed(Id layer) const
{
    if (layer == 0)
        return false;
    for (auto it = follows.cbegin(); it != follows.cend(); ++it) {
        if (it.key() != layer && it.value().contains(layer))
            return true;
    }
    return false;
}

QList<Id> CompositionSummary::dependents(const Composition& comp, Id layer) const
{
    QList<Id> result;
    if (layer == 0 || follows.isEmpty())
        return result;
    QHash<Id, qsizetype> stackIndex;
    QList<Id> queue{layer};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Id followed = queue.at(next);
        QList<Id> found;
        for (auto it = follows.cbegin(); it != follows.cend(); ++it) {
            // Each pass finds only the direct followers of one id. The start layer and layers
            // already listed are skipped, so cycles end.
            if (it.key() != layer && it.value().contains(followed) && !result.contains(it.key()))
                found.append(it.key());
        }
        if (found.isEmpty())
            continue;
        // Built only once a follower exists. Inserting from the bottom lets a duplicate id keep
        // its topmost index.
        if (stackIndex.isEmpty()) {
            for (qsizetype i = comp.layers.size() - 1; i >= 0; --i) {
                if (comp.layers.at(i))
                    stackIndex.insert(comp.layers.at(i)->id, i);
            }
        }
        // Each breadth level is ordered top to bottom; an id missing from the stack reads as index
        // 0 from operator[].
        std::sort(found.begin(), found.end(), [&stackIndex](Id a, Id b) { return stackIndex[a] < stackIndex[b]; });
        result.append(found);
        queue.append(found);
    }
    return result;
}

CompositionSummary summarizeComposition(const Composition& comp)
{
    CompositionSummary summary;
    for (const std::shared_ptr<const Layer>& layer : comp.layers) {
        if (layer)
            account(summary, *layer, 1);
    }
    return summary;
}

CompositionSummary deriveSummary(const CompositionSummary& summary, const Composition& before, const Composition& after)
{
    CompositionSummary derived = summary;
    QHash<Id, const Layer*> old;
    // hint is the layer's place in after; a hit there avoids building the id map.
    const auto oldLayer = [&](Id id, qsizetype hint) -> const Layer* {
        // Most edits keep the stack, so the same place is tried first.
        if (hint < before.layers.size() && before.layers.at(hint) && before.layers.at(hint)->id == id)
            return before.layers.at(hint).get();
        if (old.isEmpty()) {
            for (qsizetype i = before.layers.size() - 1; i >= 0; --i) {
                if (before.layers.at(i))
                    old.insert(before.layers.at(i)->id, before.layers.at(i).get());
            }
        }
        return old.value(id);
    };

    for (qsizetype i = 0; i < after.layers.size(); ++i) {
        const Layer* layer = after.layers.at(i).get();
        if (!layer)
            continue;
        const Layer* previous = oldLayer(layer->id, i);
        // The same pointer means the layer was not replaced, so its share is already counted.
        if (previous == layer)
            continue;
        if (previous)
            account(derived, *previous, -1);
        account(derived, *layer, 1);
    }
    // Every layer found at its old place in a stack of the old size: nothing was removed.
    if (old.isEmpty() && before.layers.size() == after.layers.size())
        return derived;
    QSet<Id> present;
    for (const std::shared_ptr<const Layer>& layer : after.layers) {
        if (layer)
            present.insert(layer->id);
    }
    // Layers missing from after are subtracted here.
    for (const std::shared_ptr<const Layer>& layer : before.layers) {
        if (layer && !present.contains(layer->id))
            account(derived, *layer, -1);
    }
    return derived;
}

struct ActiveExpressionCache::Private
{
    struct Entry
    {
        // While this lives, the address in the key can only be this composition.
        std::weak_ptr<const Composition> object;
        CompositionSummary summary;
    };

    QHash<const Composition*, Entry> entries;
    // When the table reaches this size, expired entries are pruned. The threshold then becomes
    // twice the survivors, at least 256, which keeps pruning rare.
    qsizetype pruneAt = 256;
};

ActiveExpressionCache::ActiveExpressionCache() : d(std::make_unique<Private>()) {}

ActiveExpressionCache::~ActiveExpressionCache() = default;

bool ActiveExpressionCache::hasActiveExpression(const std::shared_ptr<const Composition>& comp)
{
    return comp && summary(comp).liveExpressionLayers > 0;
}

bool ActiveExpressionCache::usesSource(const std::shared_ptr<const Composition>& comp, Id item)
{
    return comp && item != 0 && summary(comp).sources.contains(item);
}

CompositionSummary ActiveExpressionCache::summary(const std::shared_ptr<const Composition>& comp,
                                                  const std::function<CompositionSummary()>& make)
{
    if (!comp)
        return {};
    const auto it = d->entries.constFind(comp.get());
    // An expired pointer means that composition was freed and its address may now hold another, so
    // the summary is rebuilt.
    if (it != d->entries.cend() && !it->object.expired())
        return it->summary;
    // make lets a caller supply a summary, for example one from deriveSummary, instead of a full
    // scan.
    CompositionSummary made = make ? make() : summarizeComposition(*comp);
    d->entries.insert(comp.get(), Private::Entry{comp, made});
    if (d->entries.size() >= d->pruneAt) {
        d->entries.removeIf([](const auto& entry) { return entry.value().object.expired(); });
        d->pruneAt = std::max<qsizetype>(256, d->entries.size() * 2);
    }
    return made;
}

void ActiveExpressionCache::clear()
{
    d->entries.clear();
    d->pruneAt = 256;
}

} // namespace qv::model
