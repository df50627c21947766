/*
 * Computes what changed between two project states, down to layers and property paths, with the
 * time ranges whose pictures may differ. Items are merged by id, and each composition whose object
 * was replaced is compared layer by layer. Each layer's dirty range flows into its composition's
 * range and to the layers that follow it; live expressions widen ranges to the whole time line.
 * Composition summaries, remembered in an ActiveExpressionCache when one is given, supply the
 * follow graph and expression counts without rescanning unchanged layers. After the direct diff,
 * footage and solid changes dirty the layers using them, and propagateNested carries every dirty
 * range up to the compositions that show it.
 */
#include "model/document/change_set.h"

#include "model/composition.h"
#include "model/document/active_expression_cache.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/time_ranges.h"

#include <QMap>
#include <QSet>

namespace qv::model {

namespace {

// The propagation through nested compositions gives up after this many steps, so cycles cannot hang it.
constexpr int kMaxPropagationSteps = 100000;

bool isWholeTimeLine(const TimeRange& range)
{
    return range == unboundedTimeRange();
}

TimeRange layerSpan(const Layer& layer)
{
    return {layer.in, layer.out};
}

// A blurred layer samples its neighbours in time: a change shows one frame early and one frame late.
TimeRange widenByMotionBlur(const TimeRange& range, bool motionBlur, const FrameRate& rate)
{
    // Empty and whole ranges come back unchanged, and so does any range when blur is off or the
    // rate has a non-positive part, so the division below never sees a zero numerator.
    if (!motionBlur || isEmptyTimeRange(range) || isWholeTimeLine(range) || rate.numerator <= 0 ||
        rate.denominator <= 0)
        return range;
    // One frame's length: at a rate of 24/1 it is 1/24 ≈ 0.0417, so [2, 3] becomes about [1.958,
    // 3.042].
    const double frame = double(rate.denominator) / double(rate.numerator);
    return {range.first - frame, range.second + frame};
}

bool settingsDiffer(const ProjectSettings& a, const ProjectSettings& b)
{
    return a.sampleRate != b.sampleRate || a.stillDuration != b.stillDuration ||
           a.sequenceFrameRate != b.sequenceFrameRate || a.labelNames != b.labelNames || a.labelColors != b.labelColors;
}

bool compSettingsDiffer(const Composition& a, const Composition& b)
{
    // Markers, guides, work area and the layer stack are left out; diffCompositions reports them
    // by their own flags, and only a difference here dirties the whole time line.
    return a.size != b.size || a.frameRate != b.frameRate || a.duration != b.duration ||
           a.startTimecode != b.startTimecode || a.background != b.background || a.shutterAngle != b.shutterAngle ||
           a.shutterPhase != b.shutterPhase || a.samplesPerFrame != b.samplesPerFrame ||
           a.adaptiveSampleLimit != b.adaptiveSampleLimit || a.hideShy != b.hideShy ||
           a.enableMotionBlur != b.enableMotionBlur || a.draft != b.draft || a.extra != b.extra;
}

// What a footage or solid item shows; a change here re-renders every layer using it.
bool mediumDiffers(const Item& a, const Item& b)
{
    return !(a.footage == b.footage) || a.solidSize != b.solidSize || a.solidColor != b.solidColor;
}

bool itemRecordDiffers(const Item& a, const Item& b)
{
    // Naming and filing fields: a difference here lists the item as changed but dirties no
    // picture.
    return a.name != b.name || a.label != b.label || a.comment != b.comment || a.parent != b.parent ||
           a.type != b.type || a.extra != b.extra;
}

QList<Id> layerIds(const Composition& comp)
{
    QList<Id> ids;
    ids.reserve(comp.layers.size());
    // A null slot becomes id 0, so it keeps its place when orders are compared.
    for (const std::shared_ptr<const Layer>& layer : comp.layers)
        ids.append(layer ? layer->id : 0);
    return ids;
}

bool stacksDiffer(const Composition& a, const Composition& b)
{
    if (a.layers.size() != b.layers.size())
        return true;
    for (qsizetype i = 0; i < a.layers.size(); ++i) {
        const Layer* x = a.layers.at(i).get();
        const Layer* y = b.layers.at(i).get();
        // A slot is unchanged when it holds the same object or another object with the same id, so
        // a layer cloned by an edit is not a stack change; null slots compare as id 0.
        if (x != y && (x ? x->id : 0) != (y ? y->id : 0))
            return true;
    }
    return false;
}

bool masksDiffer(const QList<Mask>& a, const QList<Mask>& b)
{
    if (a.size() != b.size())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Mask& x = a.at(i);
        const Mask& y = b.at(i);
        // Only the mask records themselves; property values are left to the comparison by path in
        // diffLayer.
        if (x.id != y.id || x.name != y.name || x.color != y.color || x.mode != y.mode || x.inverted != y.inverted ||
            x.locked != y.locked)
            return true;
    }
    return false;
}

bool effectsDiffer(const QList<Effect>& a, const QList<Effect>& b)
{
    if (a.size() != b.size())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const Effect& x = a.at(i);
        const Effect& y = b.at(i);
        // Parameter values are not looked at here, only how many parameters each effect has.
        if (x.id != y.id || x.matchName != y.matchName || x.name != y.name || x.enabled != y.enabled ||
            x.missing != y.missing || x.extra != y.extra || x.params.size() != y.params.size())
            return true;
    }
    return false;
}

// The tree's structure only; node properties are compared as paths.
bool contentsDiffer(const QList<ShapeNode>& a, const QList<ShapeNode>& b)
{
    if (a.size() != b.size())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const ShapeNode& x = a.at(i);
        const ShapeNode& y = b.at(i);
        if (x.id != y.id || x.type != y.type || x.name != y.name || x.enabled != y.enabled ||
            contentsDiffer(x.contents, y.contents))
            return true;
    }
    return false;
}

bool propertyIdsDiffer(const QList<Property>& a, const QList<Property>& b)
{
    if (a.size() != b.size())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Only the ids from each property's meta are compared, index by index; values are left to
        // the path comparison.
        if (a.at(i).meta().id != b.at(i).meta().id)
            return true;
    }
    return false;
}

bool textStructureDiffers(const LayerText& a, const LayerText& b)
{
    if (a.pathMask != b.pathMask || a.animators.size() != b.animators.size())
        return true;
    for (qsizetype i = 0; i < a.animators.size(); ++i) {
        const TextAnimator& x = a.animators.at(i);
        const TextAnimator& y = b.animators.at(i);
        // Animators and their selectors are matched by index, so reordering counts as a change.
        if (x.id != y.id || x.name != y.name || x.enabled != y.enabled || x.selectors.size() != y.selectors.size() ||
            propertyIdsDiffer(x.properties, y.properties))
            return true;
        for (qsizetype j = 0; j < x.selectors.size(); ++j) {
            const RangeSelector& s = x.selectors.at(j);
            const RangeSelector& t = y.selectors.at(j);
            if (s.id != t.id || s.name != t.name || propertyIdsDiffer(s.properties, t.properties))
                return true;
        }
    }
    return false;
}

LayerChange* findLayerRecord(QList<LayerChange>& records, Id layer)
{
    // Linear search; the pointer points into records and must not be kept across an append to that
    // list.
    for (LayerChange& record : records) {
        if (record.layer == layer)
            return &record;
    }
    return nullptr;
}

// Finds layers of the old stack by id; most edits keep the order, so the same index is tried first.
class LayerLookup
{
public:
    // Holds a reference: the composition must outlive the lookup, and the pointers it returns
    // point into its layer list.
    explicit LayerLookup(const Composition& comp) : m_comp(comp) {}

    const std::shared_ptr<const Layer>* find(Id id, qsizetype hint)
    {
        const auto& layers = m_comp.layers;
        // The hint is checked first, so an unmoved layer costs no hashing.
        if (hint < layers.size() && layers.at(hint) && layers.at(hint)->id == id)
            return &layers.at(hint);
        // The index is built once, on the first miss. Filling it from the back lets the lowest
        // index win when an id occurs twice, as a front-to-back search would.
        if (m_index.isEmpty()) {
            for (qsizetype i = layers.size() - 1; i >= 0; --i) {
                if (layers.at(i))
                    m_index.insert(layers.at(i)->id, i);
            }
        }
        const auto it = m_index.constFind(id);
        return it == m_index.cend() ? nullptr : &layers.at(*it);
    }

private:
    const Composition& m_comp;
    QHash<Id, qsizetype> m_index;
};

bool carriesChange(const CompositionChange& change)
{
    // The dirty range is not checked: in diffCompositions each way of setting it also sets a flag
    // or adds a layer record.
    return change.settingsChanged || change.layersChanged || change.markersChanged || change.guidesChanged ||
           change.workAreaChanged || !change.layers.isEmpty();
}

CompositionChange diffCompositions(const Composition& before, const Composition& after,
                                   const CompositionSummary& beforeSummary, const CompositionSummary& afterSummary)
{
    CompositionChange change;
    change.comp = after.id;
    change.settingsChanged = compSettingsDiffer(before, after);
    if (change.settingsChanged)
        change.dirty = unboundedTimeRange();
    change.markersChanged = before.markers != after.markers;
    change.guidesChanged = before.guides != after.guides;
    change.workAreaChanged = before.workArea != after.workArea;

    // Compares ids per index only, so it is false when every layer was merely cloned.
    change.layersChanged = stacksDiffer(before, after);

    LayerLookup beforeLayers(before);
    QSet<Id> kept;
    bool anyChangedPaths = false;
    for (qsizetype i = 0; i < after.layers.size(); ++i) {
        const std::shared_ptr<const Layer>& layer = after.layers.at(i);
        if (!layer)
            continue;
        // The current index is the hint; a miss means the layer is new in this stack.
        const std::shared_ptr<const Layer>* old = beforeLayers.find(layer->id, i);
        if (!old) {
            LayerChange added;
            added.layer = layer->id;
            added.kind = LayerChangeAdded;
            // A new layer dirties its own span, blur-widened, unless some layer already follows
            // it; its followers then move with it anywhere in time, so the whole time line is
            // dirty.
            added.dirty = !afterSummary.isFollowed(layer->id)
                              ? widenByMotionBlur(layerSpan(*layer), layer->switches.motionBlur, after.frameRate)
                              : unboundedTimeRange();
            change.layers.append(added);
            continue;
        }
        // Ids are collected only when the stack changed; otherwise the removal loop below stops at
        // once.
        if (change.layersChanged)
            kept.insert(layer->id);
        // The same object, or an equal clone, needs no record.
        if (old->get() == layer.get() || **old == *layer)
            continue;
        // A layer others follow moves them too, wherever their spans lie.
        const bool whole = beforeSummary.isFollowed(layer->id) || afterSummary.isFollowed(layer->id);
        change.layers.append(diffLayer(**old, *layer, after, whole));
        // Remembered so the expression step below runs only when some property path differs.
        anyChangedPaths = anyChangedPaths || !change.layers.constLast().changedPaths.isEmpty();
    }

    for (const std::shared_ptr<const Layer>& layer : before.layers) {
        // The same stack of ids removes nothing.
        if (!change.layersChanged)
            break;
        if (!layer || kept.contains(layer->id))
            continue;
        LayerChange removed;
        removed.layer = layer->id;
        removed.kind = LayerChangeRemoved;
        // A removed layer exists only in the old stack, so its followers and frame rate come from
        // the old state.
        removed.dirty = !beforeSummary.isFollowed(layer->id)
                            ? widenByMotionBlur(layerSpan(*layer), layer->switches.motionBlur, before.frameRate)
                            : unboundedTimeRange();
        change.layers.append(removed);
    }

    if (change.layersChanged) {
        // The ids present in both stacks, each list in its own stack's order: a the old order, b
        // the new. Dropping added and removed ids gives movedLayers two orders of the same ids.
        const QList<Id> beforeIds = layerIds(before);
        const QList<Id> afterIds = layerIds(after);
        const QSet<Id> beforeSet(beforeIds.cbegin(), beforeIds.cend());
        const QSet<Id> afterSet(afterIds.cbegin(), afterIds.cend());
        QList<Id> a;
        QList<Id> b;
        for (Id id : beforeIds) {
            if (afterSet.contains(id))
                a.append(id);
        }
        for (Id id : afterIds) {
            if (beforeSet.contains(id))
                b.append(id);
        }
        // Moved layers dirty their span in the new stack on the composition's range only; no layer
        // record is made for them.
        for (Id id : movedLayers(a, b)) {
            if (const Layer* layer = after.layerById(id))
                change.dirty = uniteTimeRanges(change.dirty, layerSpan(*layer));
        }
    }

    // The expression may read the changed property at any time.
    const bool holdsExpression = beforeSummary.liveExpressionLayers > 0 || afterSummary.liveExpressionLayers > 0;
    // Only records with changed paths go whole; added and removed layers keep their spans, though
    // the last step below may still widen the composition's range.
    if (anyChangedPaths && holdsExpression) {
        for (LayerChange& record : change.layers) {
            if (!record.changedPaths.isEmpty())
                record.dirty = unboundedTimeRange();
        }
    }

    // Only the records diffed above spread their range; the ones appended in this loop are
    // followers that already received it. Followers are taken from both stacks, so a layer that
    // stopped following in this edit is dirtied too, if it still exists.
    const qsizetype direct = change.layers.size();
    for (qsizetype i = 0; i < direct; ++i) {
        const Id id = change.layers.at(i).layer;
        const TimeRange range = change.layers.at(i).dirty;
        change.dirty = uniteTimeRanges(change.dirty, range);
        if (isEmptyTimeRange(range))
            continue;
        QList<Id> dependents = afterSummary.dependents(after, id);
        for (Id dependent : beforeSummary.dependents(before, id)) {
            if (!dependents.contains(dependent) && after.layerById(dependent))
                dependents.append(dependent);
        }
        for (Id dependent : dependents) {
            // A follower that has its own record grows it; otherwise an affected record carries
            // the range.
            if (LayerChange* record = findLayerRecord(change.layers, dependent)) {
                record->dirty = uniteTimeRanges(record->dirty, range);
            } else {
                LayerChange affected;
                affected.layer = dependent;
                affected.kind = LayerChangeAffected;
                affected.dirty = range;
                change.layers.append(affected);
            }
        }
    }

    // An expression may also read names, order, timing or markers: any change redraws the whole composition.
    if (holdsExpression && carriesChange(change))
        change.dirty = unboundedTimeRange();
    return change;
}

// Where a layer showing a nested composition sees the nested range, in its own composition's time.
TimeRange rangeInParent(const TimeRange& nested, const Layer& layer)
{
    // Nothing dirty inside maps to nothing dirty outside.
    if (isEmptyTimeRange(nested))
        return {0.0, 0.0};
    // With time remap on, any nested time can appear anywhere in the layer, so its whole span is
    // dirty.
    if (isWholeTimeLine(nested) || layer.timeRemapEnabled)
        return layerSpan(layer);
    // A stretch of 0 counts as 100 percent. Nested time t shows at stretch·t/100 + startTime:
    // stretch 200 and start 5 map [1, 2] to [7, 9].
    const double stretch = layer.stretch == 0.0 ? 100.0 : layer.stretch;
    double a = stretch * nested.first / 100.0 + layer.startTime;
    double b = stretch * nested.second / 100.0 + layer.startTime;
    // A negative stretch plays backwards and reverses the ends: stretch −100 and start 10 map [1,
    // 2] to [9, 8], swapped to [8, 9].
    if (b < a)
        std::swap(a, b);
    // Nested time outside the layer's in and out points is not shown, so the range is clipped to
    // the span.
    return intersectTimeRanges({a, b}, layerSpan(layer));
}

// Carries dirty ranges up to every composition that shows a dirty one through a layer. The cache, when given, spares
// walking the layers of compositions that do not show the dirty one.
void propagateNested(ChangeSet& change, const ProjectData& after, ActiveExpressionCache* cache)
{
    // Ids of compositions whose dirty range must still be carried up; every composition that
    // already has a dirty range starts in it.
    QList<Id> queue;
    for (const CompositionChange& record : std::as_const(change.compositions)) {
        if (!isEmptyTimeRange(record.dirty))
            queue.append(record.comp);
    }
    if (queue.isEmpty())
        return;

    // A composition is queued again each time its range grows, and its current range is read when
    // it comes up, so later growth is carried too. The step cap bounds the loop even if ranges
    // keep growing around a cycle.
    for (qsizetype next = 0, steps = 0; next < queue.size() && steps < kMaxPropagationSteps; ++next, ++steps) {
        const Id nested = queue.at(next);
        const TimeRange range = change.dirtyRange(nested);
        for (const std::shared_ptr<const Item>& item : after.items) {
            const Composition* parent = item->type == ItemTypeComposition ? item->composition.get() : nullptr;
            // The cache answers from the summary's counted sources, sparing the walk over a
            // parent's layers.
            if (!parent || (cache && !cache->usesSource(item->composition, nested)))
                continue;
            for (const std::shared_ptr<const Layer>& layer : parent->layers) {
                if (!layer || layer->source != nested)
                    continue;
                const TimeRange before = change.dirtyRange(item->id);
                // The reference is used before anything else is appended to change.compositions,
                // which could invalidate it.
                CompositionChange& record = change.compositionRecord(item->id);
                record.addLayerRange(*layer, *parent, rangeInParent(range, *layer));
                // A parent is queued again only when this layer enlarged its range, so propagation
                // ends where ranges stop growing.
                if (record.dirty != before)
                    queue.append(item->id);
            }
        }
    }
}

} // namespace

const LayerChange* CompositionChange::layerChange(Id layer) const
{
    for (const LayerChange& record : layers) {
        if (record.layer == layer)
            return &record;
    }
    return nullptr;
}

void CompositionChange::addLayerRange(const Layer& layer, const Composition& comp, const TimeRange& range)
{
    // Widened first, then checked, so a range that is empty after widening adds nothing.
    const TimeRange widened = widenByMotionBlur(range, layer.switches.motionBlur, comp.frameRate);
    if (isEmptyTimeRange(widened))
        return;
    dirty = uniteTimeRanges(dirty, widened);
    // An existing record of the layer, of any kind, only grows; otherwise an affected record is
    // appended.
    if (LayerChange* record = findLayerRecord(layers, layer.id)) {
        record->dirty = uniteTimeRanges(record->dirty, widened);
        return;
    }
    LayerChange affected;
    affected.layer = layer.id;
    affected.kind = LayerChangeAffected;
    affected.dirty = widened;
    layers.append(affected);
}

bool ChangeSet::isEmpty() const
{
    return !settingsChanged && addedItems.isEmpty() && removedItems.isEmpty() && changedItems.isEmpty() &&
           compositions.isEmpty();
}

const CompositionChange* ChangeSet::compositionChange(qint64 comp) const
{
    for (const CompositionChange& record : compositions) {
        if (record.comp == comp)
            return &record;
    }
    return nullptr;
}

TimeRange ChangeSet::dirtyRange(qint64 comp) const
{
    const CompositionChange* record = compositionChange(comp);
    return record ? record->dirty : TimeRange{0.0, 0.0};
}

CompositionChange& ChangeSet::compositionRecord(qint64 comp)
{
    // Linear search; the returned reference stays valid only until the next append to
    // compositions.
    for (CompositionChange& record : compositions) {
        if (record.comp == comp)
            return record;
    }
    CompositionChange record;
    record.comp = comp;
    record.affected = true;
    compositions.append(record);
    return compositions.last();
}

ChangeSet diffSnapshots(const ProjectSnapshot& before, const ProjectSnapshot& after, ActiveExpressionCache* cache)
{
    ChangeSet change;
    const ProjectData& a = before.data();
    const ProjectData& b = after.data();
    // Both snapshots holding the same data object means no change, and nothing is compared.
    if (&a == &b)
        return change;

    change.settingsChanged = settingsDiffer(a.settings, b.settings) || a.extra != b.extra;

    const auto liveExpression = [cache](const std::shared_ptr<const Composition>& comp) {
        // With a cache the answer is remembered per composition object; without one each call
        // scans the composition.
        return cache ? cache->hasActiveExpression(comp) : hasActiveExpression(*comp);
    };

    QList<Id> changedMedia;
    qsizetype i = 0;
    qsizetype j = 0;
    // Merges both item lists in one pass by ascending id, so both must be sorted by id. The
    // smaller id is on one side only: removed if old, added if new; equal ids are the same item in
    // both states.
    while (i < a.items.size() || j < b.items.size()) {
        const Item* old = i < a.items.size() ? a.items.at(i).get() : nullptr;
        const Item* now = j < b.items.size() ? b.items.at(j).get() : nullptr;
        if (!now || (old && old->id < now->id)) {
            change.removedItems.append(old->id);
            if (old->composition) {
                CompositionChange record;
                record.comp = old->id;
                record.removed = true;
                // A removed composition is dirty everywhere and gets no layer records.
                record.dirty = unboundedTimeRange();
                change.compositions.append(record);
            }
            ++i;
            continue;
        }
        if (!old || now->id < old->id) {
            change.addedItems.append(now->id);
            if (now->composition) {
                CompositionChange record;
                record.comp = now->id;
                record.added = true;
                // An added composition reports its layers only through this flag, with no
                // per-layer records.
                record.layersChanged = !now->composition->layers.isEmpty();
                record.dirty = unboundedTimeRange();
                change.compositions.append(record);
            }
            ++j;
            continue;
        }
        // Both indices now point past the pair, hence i - 1 and j - 1 below; an identical item
        // object needs no further look.
        ++i;
        ++j;
        if (old == now)
            continue;
        // Changed media are collected so their users are dirtied after the loop, from the new
        // state's layers.
        if (mediumDiffers(*old, *now)) {
            change.changedItems.append(now->id);
            changedMedia.append(now->id);
        } else if (itemRecordDiffers(*old, *now)) {
            change.changedItems.append(now->id);
        }
        // Only a replaced composition object is diffed; a renamed item sharing its composition is
        // not looked into further.
        if (old->composition && now->composition && old->composition != now->composition) {
            // The shared pointers from the item lists are what the cache keys its summaries by,
            // hence the lookup again.
            const auto& oldComp = a.items.at(i - 1)->composition;
            const auto& newComp = b.items.at(j - 1)->composition;
            const CompositionSummary oldSummary = cache ? cache->summary(oldComp) : summarizeComposition(*oldComp);
            const auto derive = [&] { return deriveSummary(oldSummary, *oldComp, *newComp); };
            // The new summary is derived from the old one by looking only at replaced layers; with
            // a cache, derive runs only if newComp has no remembered summary.
            const CompositionSummary newSummary = cache ? cache->summary(newComp, derive) : derive();
            CompositionChange record = diffCompositions(*oldComp, *newComp, oldSummary, newSummary);
            // A record with no flag and no layer record, as when every layer was cloned equal, is
            // dropped.
            if (carriesChange(record))
                change.compositions.append(record);
        }
    }

    for (Id medium : std::as_const(changedMedia)) {
        // Each layer using the changed footage or solid is dirtied over its own span,
        // blur-widened, in its composition's record, which is appended as affected if missing.
        for (const PropertyRef& ref : after.layersUsingItem(medium)) {
            const Composition* comp = after.compositionById(ref.compId);
            const Layer* layer = comp ? comp->layerById(ref.layerId) : nullptr;
            if (layer)
                change.compositionRecord(comp->id).addLayerRange(*layer, *comp, layerSpan(*layer));
        }
    }

    // A live expression can read anything anywhere: any change may alter its compositions at any time.
    if (!change.isEmpty()) {
        // Runs only on a non-empty change, so a diff that found nothing stays empty; the media
        // records above already count as change.
        for (const std::shared_ptr<const Item>& item : b.items) {
            if (item->type == ItemTypeComposition && item->composition && liveExpression(item->composition))
                change.compositionRecord(item->id).dirty = unboundedTimeRange();
        }
    }

    // Runs last, so media ranges and the whole ranges of expression compositions also reach the
    // compositions that nest them.
    propagateNested(change, b, cache);
    return change;
}

CompositionChange diffComposition(const Composition& before, const Composition& after)
{
    const CompositionSummary beforeSummary = summarizeComposition(before);
    // Without a cache: the old composition is scanned once and the new summary derived from it.
    return diffCompositions(before, after, beforeSummary, deriveSummary(beforeSummary, before, after));
}

LayerChange diffLayer(const Layer& before, const Layer& after, const Composition& comp, bool whole)
{
    LayerChange change;
    change.layer = after.id;
    change.kind = LayerChangeModified;
    // The span covers where the layer was and where it is now: [0, 10] before and [2, 12] after
    // give [0, 12].
    const TimeRange span = uniteTimeRanges(layerSpan(before), layerSpan(after));
    const TimeRange contribution = whole ? unboundedTimeRange() : span;
    TimeRange acc{0.0, 0.0};
    // Sets the flag on any difference and adds the contribution only for kinds that change pixels;
    // naming fields and markers set flags without dirtying.
    const auto mark = [&](bool& flag, bool differs, bool dirties) {
        if (!differs)
            return;
        flag = true;
        if (dirties)
            acc = uniteTimeRanges(acc, contribution);
    };

    mark(change.timingChanged,
         before.in != after.in || before.out != after.out || before.startTime != after.startTime ||
             before.stretch != after.stretch || before.timeRemapEnabled != after.timeRemapEnabled,
         true);
    mark(change.switchesChanged,
         !(before.switches == after.switches) || before.blendMode != after.blendMode ||
             before.matteType != after.matteType || before.matte != after.matte ||
             before.preserveTransparency != after.preserveTransparency || before.autoOrient != after.autoOrient,
         true);
    mark(change.attributesChanged,
         before.name != after.name || before.label != after.label || before.comment != after.comment ||
             before.extra != after.extra,
         false);
    // Same flag as the naming fields, but a new parent, source, type or separation changes the
    // picture, so this call dirties.
    mark(change.attributesChanged,
         before.parent != after.parent || before.source != after.source || before.type != after.type ||
             before.separated != after.separated,
         true);
    mark(change.masksChanged, masksDiffer(before.masks, after.masks), true);
    mark(change.effectsChanged, effectsDiffer(before.effects, after.effects), true);
    mark(change.contentsChanged, contentsDiffer(before.contents, after.contents), true);
    mark(change.textChanged, textStructureDiffers(before.text, after.text), true);
    mark(change.markersChanged, before.markers != after.markers, false);

    // Ordered by path, so properties that disappeared are listed in path order.
    QMap<QString, const Property*> old;
    // If a path repeats, the first property under it is kept.
    forEachProperty(before, [&old](const QString& path, const Property& property) {
        if (!old.contains(path))
            old.insert(path, &property);
    });
    TimeRange properties{0.0, 0.0};
    // A path new in after dirties everything. Matched paths are erased from old, so what remains
    // there afterwards has disappeared.
    forEachProperty(after, [&](const QString& path, const Property& property) {
        const auto it = old.find(path);
        if (it == old.end()) {
            change.changedPaths.append(path);
            properties = unboundedTimeRange();
            return;
        }
        const Property* previous = it.value();
        old.erase(it);
        if (*previous == property)
            return;
        change.changedPaths.append(path);
        // A changed value dirties only where its two versions render differently, as
        // propertyDirtyRange reports.
        properties = uniteTimeRanges(properties, propertyDirtyRange(*previous, property));
    });
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        change.changedPaths.append(it.key());
        properties = unboundedTimeRange();
    }
    if (!isEmptyTimeRange(properties))
        acc = uniteTimeRanges(acc, whole ? properties : intersectTimeRanges(properties, span));

    // Blur in either state widens the range, at the frame rate of the composition holding the
    // layer after the change.
    change.dirty = widenByMotionBlur(acc, before.switches.motionBlur || after.switches.motionBlur, comp.frameRate);
    return change;
}

QList<Id> movedLayers(const QList<Id>& before, const QList<Id>& after)
{
    // Both lists must hold the same ids; different sizes or equal orders report nothing.
    if (before.size() != after.size() || before == after)
        return {};
    qsizetype first = 0;
    // The lists differ at some index, so both scans stop inside them; first and last bound the
    // window where the orders differ.
    while (before.at(first) == after.at(first))
        ++first;
    qsizetype last = before.size() - 1;
    while (before.at(last) == after.at(last))
        --last;
    const QList<Id> a = before.mid(first, last - first + 1);
    const QList<Id> b = after.mid(first, last - first + 1);
    // If dropping one end of the window leaves both orders equal, that id alone was dragged. Old
    // [1, 2, 3], new [3, 1, 2]: dropping 1 leaves [2, 3] against [3, 2]; dropping 3 leaves [1, 2]
    // both times, so only 3 is reported.
    for (Id candidate : {a.constFirst(), a.constLast()}) {
        QList<Id> restA = a;
        QList<Id> restB = b;
        restA.removeOne(candidate);
        restB.removeOne(candidate);
        if (restA == restB)
            return {candidate};
    }
    // Otherwise every id in the window is reported: [1, 2, 3] to [3, 2, 1] reports all three.
    return a;
}

QList<PropertyRef> staleExpressionErrors(const ChangeSet& change, const QHash<PropertyRef, QString>& store)
{
    QList<PropertyRef> refs;
    // An empty store can hold no stale error, so the records are not walked.
    if (store.isEmpty())
        return refs;
    QSet<PropertyRef> seen;
    for (const CompositionChange& comp : change.compositions) {
        for (const LayerChange& layer : comp.layers) {
            for (const QString& path : layer.changedPaths) {
                PropertyRef ref{comp.comp, layer.layer, path};
                // The seen set drops repeats, keeping each ref where it first appears.
                if (store.contains(ref) && !seen.contains(ref)) {
                    seen.insert(ref);
                    refs.append(ref);
                }
            }
        }
    }
    return refs;
}

} // namespace qv::model
