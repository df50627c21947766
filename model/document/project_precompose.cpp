/*
 * Moves a composition's selected layers into a new nested composition or, with moveAll false,
 * makes one layer show a new composition that wraps its old source. Project::precompose checks its
 * input against the published snapshot, builds the whole change in one Draft and commits it as one
 * undo step. With moveAll, resolveCrossingLinks first rewires the parents, track mattes and layer
 * parameters that would cross between the two compositions; then the selected layer objects move
 * into the inner composition and one layer showing it takes the place of the topmost of them.
 * makePrecomposition supplies the inherited composition settings on both paths.
 */
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QTransform>

#include <algorithm>

namespace qv::model {

namespace {

// True only for a layer that draws a source item other than a folder and gets a non-empty size
// from it.
bool hasSourceWithPicture(const ProjectSnapshot& snapshot, const Layer& layer)
{
    // Null, text and shape layers draw themselves; a null also reports a nominal size, so the type decides first.
    if (layer.type == LayerTypeNull || layer.type == LayerTypeText || layer.type == LayerTypeShape)
        return false;
    const Item* source = layer.source != 0 ? snapshot.itemById(layer.source) : nullptr;
    if (!source || source->type == ItemTypeFolder)
        return false;
    // QSizeF::isEmpty is true when either side is zero or negative, so a 0×1080 size counts as
    // having no picture.
    return !snapshot.layerSize(layer).isEmpty();
}

// The settings a nested composition inherits; markers, guides, timecode and the view switches stay at defaults.
std::shared_ptr<Composition> makePrecomposition(Id id, const Composition& comp)
{
    auto composition = std::make_shared<Composition>();
    composition->id = id;
    composition->size = comp.size;
    composition->frameRate = comp.frameRate;
    composition->duration = comp.duration;
    composition->background = comp.background;
    composition->shutterAngle = comp.shutterAngle;
    composition->shutterPhase = comp.shutterPhase;
    composition->samplesPerFrame = comp.samplesPerFrame;
    composition->adaptiveSampleLimit = comp.adaptiveSampleLimit;
    composition->enableMotionBlur = comp.enableMotionBlur;
    // The work area covers the whole inherited duration: a 10 s parent gives {0, 10}, whatever the
    // parent's own work area is.
    composition->workArea = {0.0, comp.duration};
    return composition;
}

// Cuts every parent, track matte and layer parameter that would point from one composition into the other.
// Layers that stay and named a moved layer now name the replacing layer P; moved layers that named a staying layer
// lose the link. A cut parent is folded into the layer's own transform at its in point, so it stays in place.
void resolveCrossingLinks(Draft& draft, Composition& comp, const ProjectSnapshot& before, const Composition& original,
                          const QSet<Id>& selected, Id replacing)
{
    // Reads go through the pre-edit composition, so every link is judged as it stood before this
    // pass, while writes land in the draft's copy.
    for (const auto& shared : original.layers) {
        const Layer& layer = *shared;
        const bool inS = selected.contains(layer.id);
        Layer* writable = nullptr;
        // Clones the layer into the draft only on its first change, so layers with no crossing
        // link stay shared with the published state.
        const auto write = [&]() {
            if (!writable)
                writable = draft.layer(&comp, layer.id);
            return writable;
        };

        // A link crosses when exactly one of its two ends is selected; selected-to-selected and
        // staying-to-staying links are left alone.
        if (layer.parent != 0 && selected.contains(layer.parent) != inS) {
            // The parent transform comes from the pre-edit snapshot at the layer's in point, and
            // only that one evaluation is folded into the layer before the parent is cleared.
            const EvalContext context(before, original.id, layer.in);
            Layer* target = write();
            target->applyTransform(context.parentTransform(layer));
            target->parent = 0;
        }

        if (layer.matte != 0 && selected.contains(layer.matte) != inS) {
            Layer* target = write();
            // A moved layer loses a matte left outside, and its matte type becomes none with it; a
            // staying layer's moved matte becomes the replacing layer.
            if (inS) {
                target->matte = 0;
                target->matteType = TrackMatteTypeNone;
            } else {
                target->matte = replacing;
            }
        }

        for (qsizetype e = 0; e < layer.effects.size(); ++e) {
            const QList<Property>& params = layer.effects[e].params;
            for (qsizetype p = 0; p < params.size(); ++p) {
                if (params[p].meta().valueType != ValueTypeLayer)
                    continue;
                // Layer parameters hold a layer id as qint64, where 0 names no layer and is
                // skipped.
                const qint64 named = params[p].value.toLongLong();
                if (named == 0 || selected.contains(named) == inS)
                    continue;
                write()->effects[e].params[p].value = QVariant::fromValue<qint64>(inS ? 0 : replacing);
            }
        }
    }
}

} // namespace

Id Project::precompose(Id comp, const QList<Id>& layers, const QString& name, bool moveAll)
{
    // Cleared first so that a success leaves no message from an earlier call.
    d->lastError.clear();
    // Every check and every read of pre-edit values uses this snapshot, never the draft.
    const ProjectSnapshot before(d->current);
    const Composition* original = before.compositionById(comp);
    if (!original) {
        d->lastError = QStringLiteral("Composition %1 does not exist.").arg(comp);
        return 0;
    }

    // The selection in stack order, whatever the order or repetitions of the list.
    const QSet<Id> selected(layers.cbegin(), layers.cend());
    QList<const Layer*> stack;
    for (const auto& layer : original->layers) {
        if (selected.contains(layer->id))
            stack.append(layer.get());
    }
    // A size mismatch means a listed id is not a layer of comp: {5, 5, 9} with no layer 9 gives 2
    // distinct ids but 1 found, and is refused.
    if (stack.isEmpty() || stack.size() != selected.size()) {
        d->lastError = QStringLiteral("Select the layers to pre-compose.");
        return 0;
    }
    // "Leave all attributes" needs exactly one layer, and that layer must draw a picture from a
    // source item.
    if (!moveAll && (stack.size() != 1 || !hasSourceWithPicture(before, *stack.first()))) {
        d->lastError = QStringLiteral(
            "\"Leave all attributes\" works on one layer that has a source (footage, solid or composition).");
        return 0;
    }

    Draft draft(d.get());
    // The item's id is taken before any other, so the replacing layer and inner layer get later
    // ids.
    const Id itemId = draft.newId();
    const Item* compItem = before.itemById(comp);
    const std::shared_ptr<Composition> settings = makePrecomposition(itemId, *original);
    Item item;
    item.id = itemId;
    item.type = ItemTypeComposition;
    item.name = name.isEmpty() ? QStringLiteral("Pre-comp 1") : name;
    // The new item goes in the folder of the composition's own item, or at the top level when that
    // item is missing.
    item.parent = compItem ? compItem->parent : 0;

    if (moveAll) {
        item.composition = settings;
        draft.insertItem(item);
        // Allocated before resolveCrossingLinks because staying links are redirected to this id
        // before the layer exists.
        const Id replacing = draft.newId();
        Composition* outer = draft.composition(comp);
        // The topmost selected layer's index, read before the selected layers leave outer.
        const int top = outer->layerIndex(stack.first()->id);

        resolveCrossingLinks(draft, *outer, before, *original, selected, replacing);

        Composition* inner = draft.composition(itemId);
        for (const Layer* layer : stack)
            inner->layers.append(outer->sharedLayerById(layer->id));
        // The moved layers were appended to inner in stack order above, so they keep their
        // relative order there.
        outer->layers.removeIf([&](const std::shared_ptr<const Layer>& layer) { return selected.contains(layer->id); });

        // A snapshot of the draft is passed so that makePlacedLayer can find the item inserted
        // just above.
        Layer layer = makePlacedLayer(LayerTypeFootage, *outer, ProjectSnapshot(draft.data), itemId, LayerPlacement{});
        layer.id = replacing;
        layer.startTime = 0.0;
        layer.in = 0.0;
        layer.out = inner->duration;
        // No unselected layer sits above top, so after removal top is still the right slot: layers
        // [A, B, C] with B and C selected give top 1, and [A] then takes the new layer at index 1,
        // where B was.
        draft.insertLayer(*outer, layer, std::min<int>(top, int(outer->layers.size())));
    } else {
        const Layer& kept = *stack.first();
        const QSizeF size = before.layerSize(kept);
        // The inner composition takes the layer's own size, e.g. 1920×1080 for footage of that
        // size.
        settings->size = size.toSize();
        const double sourceDuration = before.layerSourceDuration(kept);
        // A source duration of zero or less keeps the duration inherited from the outer
        // composition.
        if (sourceDuration > 0.0)
            settings->duration = sourceDuration;
        settings->workArea = {0.0, settings->duration};
        item.composition = settings;
        draft.insertItem(item);

        Composition* inner = draft.composition(itemId);
        Layer layer = schema::makeLayer(kept.type);
        layer.id = draft.newId();
        layer.source = kept.source;
        // The frame centre, e.g. (960, 540) for 1920×1080, is passed for both arguments of the new
        // transform.
        const QPointF centre(size.width() * 0.5, size.height() * 0.5);
        layer.transform = schema::makeTransformProperties(centre, centre);
        layer.startTime = 0.0;
        layer.in = 0.0;
        layer.out = inner->duration;
        draft.insertLayer(*inner, layer, 0);

        Layer* outerLayer = draft.layer(draft.composition(comp), kept.id);
        outerLayer->source = itemId;
        // The outer layer keeps its transform, effects and timing; only its source is swapped for
        // the new composition item.
        outerLayer->type = LayerTypeFootage;
    }

    // Three moved layers give "Pre-compose 3 Layers".
    const QString label =
        stack.size() == 1 ? QStringLiteral("Pre-compose") : QStringLiteral("Pre-compose %1 Layers").arg(stack.size());
    // A failed commit returns 0 even though an item id was allocated.
    return d->commit(label, draft) ? itemId : 0;
}

} // namespace qv::model
