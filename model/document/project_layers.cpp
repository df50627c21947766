// Layer stack edits: adding layers of every kind, deleting, duplicating and reordering them.

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/project_p.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/text_document.h"

#include <QPointF>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

// A snapshot of the draft as it stands, so items the edit itself created are visible.
ProjectSnapshot draftSnapshot(const Draft& draft)
{
    return ProjectSnapshot(std::shared_ptr<const ProjectData>(draft.data));
}

QString missingLayerMessage(Id layer, Id comp)
{
    return QStringLiteral("Layer %1 does not exist in composition %2.").arg(layer).arg(comp);
}

// Decimal text of a run of ASCII digits plus one, without leading zeros; works on text so no length overflows.
QString incrementDigits(const QString& digits)
{
    QString number = digits;
    qsizetype first = 0;
    // Leading zeros are dropped, but the last digit always stays, so "000" leaves "0". Example:
    // "007" becomes "7" before the increment.
    while (first < number.size() - 1 && number.at(first) == u'0')
        ++first;
    number.remove(0, first);
    qsizetype i = number.size() - 1;
    // Carries from the right: each 9 becomes 0 until a digit below 9 goes up by one. Example:
    // "129" gives "130".
    for (; i >= 0; --i) {
        if (number.at(i) != u'9') {
            number[i] = QChar(number.at(i).unicode() + 1);
            return number;
        }
        number[i] = u'0';
    }
    // Every digit was 9, so a leading 1 is added: "99" becomes "100".
    return QLatin1Char('1') + number;
}

} // namespace

// --- Shared helpers

Layer makePlacedLayer(LayerType type, const Composition& comp, const ProjectSnapshot& snapshot, Id source,
                      const LayerPlacement& placement)
{
    // The layer is placed at the composition's centre. Its anchor is its own centre, or the origin
    // for null layers and layers with an empty size.
    Layer layer = schema::makeLayer(type);
    // source is set before the snapshot queries below, because they read it from the layer.
    layer.source = source;

    const QPointF position(comp.size.width() * 0.5, comp.size.height() * 0.5);
    const QSizeF size = snapshot.layerSize(layer);
    const QPointF anchor =
        type == LayerTypeNull || size.isEmpty() ? QPointF(0.0, 0.0) : QPointF(size.width() * 0.5, size.height() * 0.5);
    layer.transform = schema::makeTransformProperties(anchor, position);

    // A layer whose source has a duration starts at placement.time and runs for that duration. Any
    // other layer spans from 0 to the still duration, capped at the composition's length, or the
    // whole composition when the still duration is not positive. Example: still 5 in a 10-second
    // composition gives out 5; still 0 gives out 10.
    const double duration = snapshot.layerSourceDuration(layer);
    if (duration > 0.0) {
        // A NaN or infinite time would leave a layer no time conversion can use.
        const double time = std::isfinite(placement.time) ? placement.time : 0.0;
        layer.startTime = time;
        layer.in = time;
        layer.out = time + duration;
    } else {
        const double still = snapshot->settings.stillDuration;
        layer.startTime = 0.0;
        layer.in = 0.0;
        layer.out = still > 0.0 ? std::min(comp.duration, still) : comp.duration;
    }
    return layer;
}

QString nextNumberedName(const QString& name)
{
    // An empty name is returned unchanged; it does not become " 2".
    if (name.isEmpty())
        return name;
    qsizetype digitsStart = name.size();
    while (digitsStart > 0 && name.at(digitsStart - 1) >= u'0' && name.at(digitsStart - 1) <= u'9')
        --digitsStart;
    // When the name has no trailing digits, " 2" is appended, so "Solid" becomes "Solid 2".
    if (digitsStart == name.size())
        return name + QStringLiteral(" 2");
    // Only the trailing run of digits is incremented, so "Shot 09" becomes "Shot 10" and "v2"
    // becomes "v3". Digits earlier in the name are left alone.
    return name.left(digitsStart) + incrementDigits(name.mid(digitsStart));
}

QSizeF layerFrameSize(const ProjectSnapshot& snapshot, const Composition& comp, const Layer& layer)
{
    return layerOrCompositionSize(snapshot, comp, layer);
}

Layer* Draft::insertLayer(Composition& comp, const Layer& layer, int index)
{
    auto stored = std::make_shared<Layer>(layer);
    cloned.insert(stored.get());
    const int count = int(comp.layers.size());
    // Any index outside 0..count, including -1, appends the layer at the end of the list.
    if (index < 0 || index > count)
        index = count;
    comp.layers.insert(index, stored);
    return stored.get();
}

Id Project::Private::addLayer(Id comp, const QString& label,
                              const std::function<bool(Draft&, Composition&, Layer*)>& fill, int index)
{
    // Runs fill on an empty layer, then gives the layer a fresh id and owned ids, inserts it at
    // index and commits under label. It returns 0 when any step refuses.
    lastError.clear();
    Draft draft(this);
    Composition* composition = draft.composition(comp);
    if (!composition) {
        lastError = QStringLiteral("Composition %1 does not exist.").arg(comp);
        return 0;
    }
    Layer layer;
    if (!fill(draft, *composition, &layer))
        return 0;

    // The composition is looked up again after fill, because fill can add items to the draft. The
    // pointer taken before fill is not reused.
    composition = draft.composition(comp);
    // Taken after fill, so the layer's id follows any item ids the fill allocated.
    layer.id = draft.newId();
    assignOwnedIds(draft, layer, true);
    draft.insertLayer(*composition, layer, index);
    if (!commit(label, draft))
        return 0;
    return layer.id;
}

// --- Adding layers

Id Project::addLayerFromItem(Id comp, Id item, const LayerPlacement& placement)
{
    return d->addLayer(
        comp, QStringLiteral("Add Layer"),
        [&](Draft& draft, Composition& composition, Layer* layer) {
            const ProjectSnapshot snapshot = draftSnapshot(draft);
            const Item* source = snapshot.itemById(item);
            if (!source || source->type == ItemTypeFolder) {
                d->lastError = source ? QStringLiteral("\"%1\" cannot be used as a layer.").arg(source->name)
                                      : QStringLiteral("Item %1 cannot be used as a layer.").arg(item);
                return false;
            }
            // Refused when the source composition contains comp, which would make the composition
            // contain itself.
            if (source->type == ItemTypeComposition && snapshot.compositionContains(item, comp)) {
                const Item* target = snapshot.itemById(comp);
                d->lastError = QStringLiteral("'%1' cannot be placed inside '%2': a composition cannot contain itself.")
                                   .arg(source->name, target ? target->name : QString());
                return false;
            }
            // Solids become solid layers and audio-only footage becomes an audio layer. Everything
            // else, compositions included, becomes a footage layer.
            LayerType type = LayerTypeFootage;
            if (source->type == ItemTypeSolid)
                type = LayerTypeSolid;
            else if (source->type == ItemTypeFootage && source->footage.kind == FootageKindAudio)
                type = LayerTypeAudio;
            *layer = makePlacedLayer(type, composition, snapshot, item, placement);
            return true;
        },
        placement.index);
}

Id Project::addSolidLayer(Id comp, const QString& name, const QSize& size, const QColor& color,
                          const LayerPlacement& placement)
{
    // Size and colour are checked before any draft is made. A refused request returns 0 and sets
    // lastError.
    const auto within = [](int value) { return value >= 1 && value <= 30000; };
    if (!within(size.width()) || !within(size.height()) || !color.isValid()) {
        d->lastError = QStringLiteral("A solid needs a size between 1 and 30000 pixels and a valid colour.");
        return 0;
    }
    return d->addLayer(
        comp, QStringLiteral("New Solid"),
        [&](Draft& draft, Composition& composition, Layer* layer) {
            // The solid comes from the draft, so the snapshot built below is taken afterwards and
            // can see it.
            const Id solid = draft.findOrCreateSolid(name, size, color);
            *layer = makePlacedLayer(LayerTypeSolid, composition, draftSnapshot(draft), solid, placement);
            return true;
        },
        placement.index);
}

Id Project::addNullLayer(Id comp, const LayerPlacement& placement)
{
    return d->addLayer(
        comp, QStringLiteral("New Null Object"),
        [&](Draft& draft, Composition& composition, Layer* layer) {
            *layer = makePlacedLayer(LayerTypeNull, composition, draftSnapshot(draft), 0, placement);
            layer->name = Private::uniqueLayerName(composition, QStringLiteral("Null"));
            return true;
        },
        placement.index);
}

Id Project::addShapeLayer(Id comp, const QList<ShapeNode>& contents, const QString& name,
                          const LayerPlacement& placement)
{
    return d->addLayer(
        comp, QStringLiteral("New Shape Layer"),
        [&](Draft& draft, Composition& composition, Layer* layer) {
            *layer = makePlacedLayer(LayerTypeShape, composition, draftSnapshot(draft), 0, placement);
            // An empty name gets a unique default. A name the caller gives is kept as it is, even
            // if another layer already uses it.
            layer->name = name.isEmpty() ? Private::uniqueLayerName(composition, QStringLiteral("Shape Layer")) : name;
            // The nodes' ids are renewed with the layer's, so ids the caller brought along never clash.
            layer->contents = contents;
            return true;
        },
        placement.index);
}

Id Project::addTextLayer(Id comp, const TextDocument& document, const LayerPlacement& placement)
{
    return d->addLayer(
        comp, QStringLiteral("New Text Layer"),
        [&](Draft& draft, Composition& composition, Layer* layer) {
            *layer = makePlacedLayer(LayerTypeText, composition, draftSnapshot(draft), 0, placement);
            // The caller's document is copied before normalizeRuns, so the argument itself is not
            // changed.
            TextDocument normalized = document;
            normalized.normalizeRuns();
            layer->text.properties = schema::makeTextProperties(normalized);
            return true;
        },
        placement.index);
}

Id Project::addAdjustmentLayer(Id comp, const LayerPlacement& placement)
{
    return d->addLayer(
        comp, QStringLiteral("New Adjustment Layer"),
        [&](Draft& draft, Composition& composition, Layer* layer) {
            const QString name = Private::uniqueLayerName(composition, QStringLiteral("Adjustment Layer"));
            // The solid behind an adjustment layer has no name, matches the composition's size and
            // is white. Only the adjustment switch set below separates this layer from a plain
            // solid layer.
            const Id solid = draft.findOrCreateSolid(QString(), composition.size, QColor(Qt::white));
            *layer = makePlacedLayer(LayerTypeSolid, composition, draftSnapshot(draft), solid, placement);
            layer->name = name;
            layer->switches.adjustment = true;
            return true;
        },
        placement.index);
}

// --- Deleting, duplicating, reordering

bool Project::deleteLayers(Id comp, const QList<Id>& layers)
{
    const QString label =
        layers.size() == 1 ? QStringLiteral("Delete Layer") : QStringLiteral("Delete %1 Layers").arg(layers.size());
    return d->withComposition(comp, label, [&](Composition& composition, Draft& draft) {
        // All ids are checked before any removal, so a single missing id refuses the whole
        // deletion.
        for (Id layer : layers) {
            if (composition.layerIndex(layer) < 0) {
                d->lastError = missingLayerMessage(layer, comp);
                return false;
            }
        }
        removeLayers(draft, composition, layers);
        return true;
    });
}

QList<Id> Project::duplicateLayers(Id comp, const QList<Id>& layers)
{
    // This edit uses its own draft so it can return the new ids, in the same order as the ids
    // passed in.
    d->lastError.clear();
    Draft draft(d.get());
    Composition* composition = draft.composition(comp);
    if (!composition) {
        d->lastError = QStringLiteral("Composition %1 does not exist.").arg(comp);
        return {};
    }
    QList<Id> made;
    made.reserve(layers.size());
    for (Id source : layers) {
        // The index is looked up again on each pass, because copies inserted earlier shift the
        // positions in the same list.
        const int index = composition->layerIndex(source);
        if (index < 0) {
            d->lastError = missingLayerMessage(source, comp);
            return {};
        }
        // The copy is taken by value. Inserting it at index puts it directly before its source,
        // and it gets the next numbered name.
        Layer copy = *composition->layers.at(index);
        copy.id = draft.newId();
        copy.name = nextNumberedName(copy.name);
        Private::assignOwnedIds(draft, copy, true);
        draft.insertLayer(*composition, copy, index);
        made.append(copy.id);
    }
    const QString label =
        made.size() == 1 ? QStringLiteral("Duplicate Layer") : QStringLiteral("Duplicate %1 Layers").arg(made.size());
    if (!d->commit(label, draft))
        return {};
    return made;
}

bool Project::reorderLayers(Id comp, const QList<Id>& layers, int index)
{
    return d->withComposition(comp, QStringLiteral("Reorder Layers"), [&](Composition& composition, Draft&) {
        // Duplicate ids collapse in the set, so the size check below compares distinct ids against
        // the layers actually found.
        const QSet<Id> wanted(layers.cbegin(), layers.cend());
        QList<std::shared_ptr<const Layer>> moving;
        QList<std::shared_ptr<const Layer>> others;
        for (const std::shared_ptr<const Layer>& layer : std::as_const(composition.layers))
            (wanted.contains(layer->id) ? moving : others).append(layer);
        if (moving.size() != wanted.size()) {
            d->lastError = QStringLiteral("A layer to reorder does not exist in composition %1.").arg(comp);
            return false;
        }
        // index counts positions among the layers that stay, and an out-of-range value appends.
        // Example: stack A B C D, moving B and D to index 1 gives A B D C.
        const qsizetype position = index < 0 || index > others.size() ? others.size() : index;
        QList<std::shared_ptr<const Layer>> stack;
        stack.reserve(composition.layers.size());
        stack.append(others.mid(0, position));
        stack.append(moving);
        stack.append(others.mid(position));
        composition.layers = std::move(stack);
        return true;
    });
}

} // namespace qv::model
