/*
 * Holds what the user has selected in one Project: the active composition, a current time per
 * composition, items, layers, properties, keyframes, masks and path vertices. Each setter drops
 * repeats where it dedups and emits only when the stored list really changes; changing the active
 * composition clears every list except items. prune runs on each Project::changed and drops
 * entries that no longer resolve in the published state. Keys are referenced by time, so
 * Private::keyMemories records the key selection of each state reached outside a batch, letting an
 * undo or redo that moved selected keys bring them back.
 */
#include "model/document/selection.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/path_shape.h"
#include "model/project_data.h"
#include "model/property.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace qv::model {

namespace {

bool sameKey(const KeyRef& a, const KeyRef& b)
{
    // Two key references match only for the same property and exactly the same time.
    return a.propertyRef() == b.propertyRef() && a.time == b.time;
}

bool sameKeys(const QList<KeyRef>& a, const QList<KeyRef>& b)
{
    // Order counts: the same keys in a different order are a change and are stored and announced.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameKey);
}

// The number of vertices of the path the reference points into, -1 when that path does not exist.
int pathVertexCount(const Layer& layer, const MaskVertexRef& ref, double time)
{
    const QList<Property>* properties = nullptr;
    if (ref.isMask) {
        const Mask* mask = layer.maskById(ref.maskId);
        if (mask)
            properties = &mask->properties;
    } else {
        const ShapeNode* node = layer.shapeNodeById(ref.maskId);
        if (node && node->type == ShapeTypePath)
            properties = &node->properties;
    }
    if (!properties)
        return -1;
    // The path is read at the given time because an animated path may have a different vertex
    // count at each key.
    return int(propertyValueAtTime(*properties, u"path", time).value<PathShape>().vertices.size());
}

} // namespace

class Selection::Private
{
public:
    QPointer<Project> project;
    QMetaObject::Connection projectConnection;
    QMetaObject::Connection historyConnection;
    Id activeComp = 0;
    QHash<Id, double> currentTimes;
    QList<Id> layers;
    QList<PropertyRef> properties;
    QList<KeyRef> keyframes;
    QList<MaskRef> masks;
    QList<MaskVertexRef> vertices;
    QList<Id> items;

    // The key selection last seen in each document state outside a batch. Keys are selected by time, so an undo or
    // redo that moves them back or forth finds them again here; an entry goes with its state's last holder.
    struct KeyMemory
    {
        // Held weakly so that a memory never keeps a state alive; the entry dies with its state's
        // last holder.
        std::weak_ptr<const ProjectData> state;
        QList<KeyRef> keys;
    };
    QList<KeyMemory> keyMemories;

    void rememberKeys();
    const QList<KeyRef>* rememberedKeys(const ProjectData* state) const;
};

void Selection::Private::rememberKeys()
{
    // States inside a batch are passing steps and get no memory.
    if (!project || project->isInBatch())
        return;
    const std::shared_ptr<const ProjectData> state = project->snapshot().shared();
    // Entries whose state is gone are dropped first, so the list only holds states that still
    // exist.
    keyMemories.removeIf([](const KeyMemory& memory) { return memory.state.expired(); });
    for (KeyMemory& memory : keyMemories) {
        // States are compared by object identity, not by content.
        if (memory.state.lock() == state) {
            memory.keys = keyframes;
            return;
        }
    }
    keyMemories.append({state, keyframes});
}

const QList<KeyRef>* Selection::Private::rememberedKeys(const ProjectData* state) const
{
    for (const KeyMemory& memory : keyMemories) {
        const std::shared_ptr<const ProjectData> held = memory.state.lock();
        // An expired entry never matches, even if a new state reuses its address.
        if (held && held.get() == state)
            return &memory.keys;
    }
    return nullptr;
}

Selection::Selection(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

Selection::~Selection() = default;

void Selection::setProject(Project* project)
{
    if (d->project == project)
        return;
    if (d->projectConnection)
        disconnect(d->projectConnection);
    if (d->historyConnection)
        disconnect(d->historyConnection);
    d->projectConnection = {};
    d->historyConnection = {};
    // Memories refer to the old project's states, so they cannot apply to the new one.
    d->keyMemories.clear();
    d->project = project;
    if (project) {
        // The connections are stored so that a later switch of project can cut them.
        d->projectConnection = connect(project, &Project::changed, this, [this] { prune(); });
        // A committed batch adds its state without a change of its own.
        d->historyConnection = connect(project, &Project::undoStateChanged, this, [this] { d->rememberKeys(); });
    }
}

Id Selection::activeComp() const
{
    return d->activeComp;
}

void Selection::setActiveComp(Id comp)
{
    if (comp == d->activeComp)
        return;
    // Layer, property, key, mask and vertex references belong to the old composition and are
    // cleared; items are project-wide and stay.
    d->activeComp = comp;
    setLayers({});
    setProperties({});
    setKeyframes({});
    setMasks({});
    setPathVertices({});
    emit activeCompChanged(comp);
}

double Selection::currentTime(Id comp) const
{
    return d->currentTimes.value(comp, 0.0);
}

void Selection::setCurrentTime(Id comp, double time)
{
    // Composition 0 is no composition, and a time for it is ignored.
    if (comp == 0)
        return;
    const auto it = d->currentTimes.constFind(comp);
    // Exact comparison; the first time set for a composition always emits, even when it is 0.
    if (it != d->currentTimes.constEnd() && *it == time)
        return;
    d->currentTimes.insert(comp, time);
    emit currentTimeChanged(comp, time);
}

QList<Id> Selection::items() const
{
    return d->items;
}

QList<Id> Selection::layers() const
{
    return d->layers;
}

QList<PropertyRef> Selection::properties() const
{
    return d->properties;
}

QList<KeyRef> Selection::keyframes() const
{
    return d->keyframes;
}

QList<MaskRef> Selection::masks() const
{
    return d->masks;
}

QList<MaskVertexRef> Selection::pathVertices() const
{
    return d->vertices;
}

void Selection::setItems(const QList<Id>& items)
{
    if (items == d->items)
        return;
    d->items = items;
    emit itemsChanged();
}

void Selection::setLayers(const QList<Id>& layers)
{
    QList<Id> kept;
    kept.reserve(layers.size());
    // Zero ids and repeats are dropped, first occurrence kept: {3, 0, 3, 7} is stored as {3, 7}.
    for (Id layer : layers) {
        if (layer != 0 && !kept.contains(layer))
            kept.append(layer);
    }
    if (kept == d->layers)
        return;
    d->layers = kept;
    emit layersChanged();
}

void Selection::setProperties(const QList<PropertyRef>& properties)
{
    QList<PropertyRef> kept;
    kept.reserve(properties.size());
    for (const PropertyRef& ref : properties) {
        if (!kept.contains(ref))
            kept.append(ref);
    }
    if (kept == d->properties)
        return;
    d->properties = kept;
    emit propertiesChanged();
}

void Selection::setKeyframes(const QList<KeyRef>& keys)
{
    QList<KeyRef> kept;
    kept.reserve(keys.size());
    for (const KeyRef& key : keys) {
        // Repeats are judged by property and time, as sameKey defines them.
        const bool duplicate =
            std::any_of(kept.cbegin(), kept.cend(), [&](const KeyRef& other) { return sameKey(key, other); });
        if (!duplicate)
            kept.append(key);
    }
    if (sameKeys(kept, d->keyframes))
        return;
    d->keyframes = kept;
    // The new key selection is recorded for the current state before listeners hear of it.
    d->rememberKeys();
    emit keyframesChanged();
}

void Selection::setMasks(const QList<MaskRef>& masks)
{
    if (masks == d->masks)
        return;
    d->masks = masks;
    emit masksChanged();
}

void Selection::setPathVertices(const QList<MaskVertexRef>& vertices)
{
    if (vertices == d->vertices)
        return;
    d->vertices = vertices;
    // Vertex changes are announced through masksChanged; no separate signal is emitted here.
    emit masksChanged();
}

bool Selection::isLayerSelected(Id layer) const
{
    return d->layers.contains(layer);
}

bool Selection::isPropertySelected(const PropertyRef& ref) const
{
    return d->properties.contains(ref);
}

bool Selection::isKeyframeSelected(const KeyRef& key) const
{
    const PropertyRef ref = key.propertyRef();
    return std::any_of(d->keyframes.cbegin(), d->keyframes.cend(),
                       [&](const KeyRef& selected) { return selected.matches(ref, key.time); });
}

void Selection::selectLayer(Id layer, bool add)
{
    // Without add, the layer replaces the whole selection.
    QList<Id> layers = add ? d->layers : QList<Id>();
    layers.append(layer);
    setLayers(layers);
}

void Selection::toggleLayer(Id layer)
{
    if (!isLayerSelected(layer)) {
        selectLayer(layer, true);
        return;
    }
    QList<Id> layers = d->layers;
    layers.removeAll(layer);
    setLayers(layers);
}

void Selection::selectProperty(const PropertyRef& ref, bool add)
{
    QList<PropertyRef> properties = add ? d->properties : QList<PropertyRef>();
    properties.append(ref);
    setProperties(properties);
}

void Selection::deselectProperty(const PropertyRef& ref)
{
    QList<PropertyRef> properties = d->properties;
    properties.removeAll(ref);
    setProperties(properties);
}

void Selection::selectKeyframe(const KeyRef& key, bool add)
{
    QList<KeyRef> keys = add ? d->keyframes : QList<KeyRef>();
    keys.append(key);
    setKeyframes(keys);
}

void Selection::deselectKeyframe(const KeyRef& key)
{
    const PropertyRef ref = key.propertyRef();
    QList<KeyRef> keys = d->keyframes;
    keys.removeIf([&](const KeyRef& selected) { return selected.matches(ref, key.time); });
    setKeyframes(keys);
}

void Selection::selectMask(Id layer, Id mask, bool add)
{
    QList<MaskRef> masks = add ? d->masks : QList<MaskRef>();
    const MaskRef ref{layer, mask};
    // Masks are deduplicated here, not in setMasks, which stores the list it is given.
    if (!masks.contains(ref))
        masks.append(ref);
    setMasks(masks);
}

void Selection::clear()
{
    setLayers({});
    setProperties({});
    setKeyframes({});
    setMasks({});
    setPathVertices({});
    setItems({});
}

void Selection::prune()
{
    if (!d->project)
        return;
    // Every check below is against the current published state.
    const ProjectSnapshot snapshot = d->project->snapshot();

    QList<Id> items;
    for (Id item : std::as_const(d->items)) {
        if (snapshot.itemById(item))
            items.append(item);
    }
    setItems(items);

    const Composition* comp = snapshot.compositionById(d->activeComp);
    // A vanished active composition resets to 0, which clears every other reference list; items
    // were already pruned above.
    if (!comp) {
        if (d->activeComp != 0)
            setActiveComp(0);
        return;
    }

    QList<Id> layers;
    for (Id layer : std::as_const(d->layers)) {
        if (comp->layerById(layer))
            layers.append(layer);
    }
    setLayers(layers);

    QList<PropertyRef> properties;
    for (const PropertyRef& ref : std::as_const(d->properties)) {
        if (snapshot.property(ref))
            properties.append(ref);
    }
    setProperties(properties);

    // Keys being dragged inside a batch move away from their selected times; they stay until the batch is over.
    const bool inBatch = d->project->isInBatch();
    const auto exists = [&](const KeyRef& key) {
        const Property* property = snapshot.property(key.propertyRef());
        // During a batch a key only needs its property to exist, since its time may be mid-drag.
        return property && (inBatch || property->keyIndexAt(key.time) >= 0);
    };
    QList<KeyRef> keys;
    for (const KeyRef& key : std::as_const(d->keyframes)) {
        if (exists(key))
            keys.append(key);
    }
    // A step that took selected keys away (an undo or redo of their move, say) and lands on a state seen before
    // brings back the keys selected there.
    const QList<KeyRef>* remembered = nullptr;
    // Memory is consulted only when keys were lost: with 3 keys selected and an undo moving 2 of
    // them, 1 survives, and the memory of the state reached replaces that list when one exists.
    if (!inBatch && keys.size() < d->keyframes.size())
        remembered = d->rememberedKeys(snapshot.shared().get());
    if (remembered) {
        keys.clear();
        for (const KeyRef& key : *remembered) {
            if (exists(key))
                keys.append(key);
        }
    }
    setKeyframes(keys);
    // Recorded after pruning, so the state just reached remembers the key selection that survives
    // in it.
    d->rememberKeys();

    QList<MaskRef> masks;
    for (const MaskRef& ref : std::as_const(d->masks)) {
        const Layer* layer = comp->layerById(ref.layerId);
        if (layer && layer->maskById(ref.maskId))
            masks.append(ref);
    }
    setMasks(masks);

    // Mask and shape paths share the vertex list; each entry is checked against the kind of path it names.
    const double time = currentTime(d->activeComp);
    QList<MaskVertexRef> vertices;
    for (const MaskVertexRef& ref : std::as_const(d->vertices)) {
        const Layer* layer = comp->layerById(ref.layerId);
        // The vertex index must lie within the path's current count; a missing path gives -1, so
        // every vertex on it is dropped.
        if (layer && ref.vertex >= 0 && ref.vertex < pathVertexCount(*layer, ref, time))
            vertices.append(ref);
    }
    setPathVertices(vertices);
}

} // namespace qv::model
