// Content signatures of compositions, the keys of cached nested renders.

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/property.h"
#include "render/render_job_p.h"

namespace qv::render::detail {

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
        if (!*usesComposition) {
            model::forEachProperty(*layer, [usesComposition](const QString&, const model::Property& property) {
                if (property.expressionEnabled && !property.expression.isEmpty())
                    *usesComposition = true;
            });
        }
        if (layer->source == 0)
            continue;
        const model::Item* item = request.snapshot.itemById(layer->source);
        builder.addAddress(item);
        if (item && item->type == model::ItemTypeComposition && item->composition)
            signatureInto(*item->composition, builder, visited, usesComposition);
    }
}

} // namespace qv::render::detail
