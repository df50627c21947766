// Content signatures of compositions, the keys of cached nested renders, and of whole frames.

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "render/masks.h"
#include "render/render_job_p.h"
#include "render/vector_items.h"

namespace qv::render::detail {

namespace frame_signature_detail {

// Whether any property of the layer runs an expression.
bool hasExpression(const model::Layer& layer)
{
    bool found = false;
    model::forEachProperty(layer, [&found](const QString&, const model::Property& property) {
        if (property.expressionEnabled && !property.expression.isEmpty())
            found = true;
    });
    return found;
}

void addTransform(KeyBuilder& key, const QTransform& t)
{
    for (const double v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
        key.addDouble(v);
}

} // namespace frame_signature_detail

// The same evaluated values the layer pictures' cache keys are made of (vector items, masks), and the placement
// around them, for every layer at once. Whatever could change the picture without changing those values - footage
// that plays, a nested composition, an expression, time remapping, an effect that is animated or reads the time,
// movement under an open shutter - makes the frame unknown, so it is rendered.
QByteArray Job::frameSignature()
{
    using namespace frame_signature_detail;
    const model::Composition* composition = request.snapshot.compositionById(request.compId);
    if (!composition || request.layerId != 0)
        return {};
    KeyBuilder key;
    key.tag("frame").addAddress(request.snapshot.shared().get()).add64(composition->id).addDouble(scale);
    const QRect& roi = request.regionOfInterest;
    key.add32(roi.left()).add32(roi.top()).add32(roi.width()).add32(roi.height());
    key.flag(request.motionBlur).flag(request.skipMotionBlur).flag(request.renderGuides);

    // Every refusal that needs no evaluation first, so that no expression runs for a frame that is unknown anyway.
    for (const auto& pointer : composition->layers) {
        const model::Layer& layer = *pointer;
        if (hasExpression(layer) || layer.timeRemapEnabled)
            return {};
        if (layer.type == model::LayerTypeNull || layer.type == model::LayerTypeAudio)
            continue;
        if (!effectsStill(layer))
            return {};
        if (isVectorLayer(layer))
            continue;
        const model::Item* item = request.snapshot.itemById(layer.source);
        if (item && item->type == model::ItemTypeComposition)
            return {};
        if (item && item->type == model::ItemTypeFootage && item->footage.kind != model::FootageKindStill)
            return {};
    }

    const double time = request.time;
    const bool anySolo = composition->hasSoloLayer();
    // Hidden layers count too: they may serve as mattes or as effects' layer inputs.
    for (const auto& pointer : composition->layers) {
        const model::Layer& layer = *pointer;
        key.add64(layer.id);
        // Null layers act through their children's transforms, audio layers not at all.
        if (layer.type == model::LayerTypeNull || layer.type == model::LayerTypeAudio)
            continue;
        if (!isVectorLayer(layer))
            key.addAddress(request.snapshot.itemById(layer.source));
        if (motionBlurApplies(*composition, layer)) {
            // The renderer places such a layer plainly only when it holds still through the shutter.
            const auto [t0, t1, t2] = shutterTransforms(*composition, layer, time);
            if (!isStatic(layer) || !(t0 == t1 && t1 == t2))
                return {};
        }
        key.flag(passesVisibility(layer, time, request.renderGuides, anySolo));
        key.flag(layer.in <= time && time < layer.out);

        const model::EvalContext context = evalContext(*composition, time);
        addTransform(key, context.layerToCompTransform(layer));
        key.addDouble(context.layerOpacity(layer));
        if (isVectorLayer(layer)) {
            bool truncated = false;
            KeyBuilder items;
            hashVectorItems(layerVectorItems(context, layer, &truncated), items.hash());
            key.bytes(items.result()).flag(truncated);
        }
        if (!layer.masks.isEmpty()) {
            KeyBuilder masks;
            hashMasks(evaluateMasks(context, layer), masks.hash());
            key.bytes(masks.result());
        }
    }
    return key.result();
}

QByteArray Job::compositionSignature(const model::Composition& composition)
{
    const auto cached = signatureCache.constFind(&composition);
    if (cached != signatureCache.cend())
        return cached.value();
    KeyBuilder builder;
    builder.tag("comp-signature");
    QSet<qint64> visited;
    bool usesComposition = false;
    signatureInto(composition, builder, visited, &usesComposition);
    if (usesComposition)
        builder.addAddress(request.snapshot.shared().get());
    const QByteArray signature = builder.result();
    signatureCache.insert(&composition, signature);
    return signature;
}

void Job::signatureInto(const model::Composition& composition, KeyBuilder& builder, QSet<qint64>& visited,
                        bool* usesComposition)
{
    if (visited.contains(composition.id))
        return;
    visited.insert(composition.id);
    builder.addAddress(&composition);
    for (const auto& layer : composition.layers) {
        // Any running expression may read other compositions (through `comp`, an alias of it or `eval`), so
        // such a tree is tied to the project state rather than to its own objects.
        if (!*usesComposition && frame_signature_detail::hasExpression(*layer))
            *usesComposition = true;
        if (layer->source == 0)
            continue;
        const model::Item* item = request.snapshot.itemById(layer->source);
        builder.addAddress(item);
        if (item && item->type == model::ItemTypeComposition && item->composition)
            signatureInto(*item->composition, builder, visited, usesComposition);
    }
}

} // namespace qv::render::detail
