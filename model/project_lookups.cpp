/*
 * Answers read-only queries on one published ProjectData: finding items, compositions and layers,
 * the sizes, durations and display names of layers, and which compositions and layers use an item.
 * Lookup by id is a binary search over the id-sorted item list, and most other queries build on
 * it; searches by name, by parent or by use walk every item. Questions about nested compositions
 * run breadth-first with a record of what was seen, so they also end on a project that holds a
 * cycle. Two free helpers compute a footage item's playing length and copy probed media facts
 * between footage records.
 */
#include "model/project_data.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/text_document.h"

#include <QSet>

#include <algorithm>

namespace qv::model {

namespace {

// Damaged parent chains may loop; the walk gives up after this many steps.
constexpr int kMaxFolderDepth = 10000;
// Longest display name, in UTF-16 code units, taken from a text layer's text.
constexpr qsizetype kDisplayNameLength = 40;

// The text of the source text at time 0: its keyframed value, expressions not applied.
QString sourceTextAtZero(const Layer& layer)
{
    // A layer without a sourceText property gives empty text.
    const Property* sourceText = findProperty(layer.text.properties, u"sourceText");
    if (!sourceText)
        return {};
    // A value that is not a TextDocument becomes a default-constructed one, and its text is
    // returned.
    return sourceText->valueAtTime(0.0).value<TextDocument>().text;
}

// Binary search over the id-sorted items: the lowest position whose id is not below the key.
const std::shared_ptr<const Item>* findItem(const ProjectData& data, Id id)
{
    // The search is only correct while items stay sorted by ascending id, as ProjectData requires.
    const auto it = std::lower_bound(data.items.cbegin(), data.items.cend(), id,
                                     [](const std::shared_ptr<const Item>& item, Id key) { return item->id < key; });
    // lower_bound can stop on a larger id, so the id is checked before a pointer into the list is
    // returned.
    return it != data.items.cend() && (*it)->id == id ? &*it : nullptr;
}

} // namespace

// Scales the probed duration by the native frame rate over the interpreted one, then by the loop
// count. e.g. 10 s of 24 fps video interpreted at 48 fps gives 10 * (24 * 1) / (1 * 48) = 5 s, and
// a loop count of 3 makes that 15 s. Other kinds, and rates with a zero or negative part, skip the
// rescale.
double footageDuration(const ItemFootage& footage)
{
    double duration = footage.duration;
    const FrameRate& native = footage.frameRate;
    const FrameRate& interpreted = footage.frameRateOverride;
    if (footage.frameRateOverridden && (footage.kind == FootageKindVideo || footage.kind == FootageKindSequence) &&
        native.numerator > 0 && native.denominator > 0 && interpreted.numerator > 0 && interpreted.denominator > 0) {
        duration *=
            (double(native.numerator) * interpreted.denominator) / (double(native.denominator) * interpreted.numerator);
    }
    if (footage.loopCount >= 2)
        duration *= footage.loopCount;
    return duration;
}

// Copies only facts read from the media file; the frame rate override, its flag and the loop count
// stay as the target had them.
void copyProbedFacts(ItemFootage& to, const ItemFootage& from)
{
    to.kind = from.kind;
    to.width = from.width;
    to.height = from.height;
    to.duration = from.duration;
    to.frameRate = from.frameRate;
    to.hasVideo = from.hasVideo;
    to.hasAudio = from.hasAudio;
    to.hasAlpha = from.hasAlpha;
    to.audioChannels = from.audioChannels;
    to.audioSampleRate = from.audioSampleRate;
    to.sequenceFrameCount = from.sequenceFrameCount;
    to.fileSize = from.fileSize;
    to.fileModified = from.fileModified;
}

// Null when the composition or the layer is missing; otherwise the result is whatever the layer's
// own path lookup returns.
const Property* ProjectSnapshot::property(const PropertyRef& ref) const
{
    const Layer* layer = layerById(ref.compId, ref.layerId);
    return layer ? layer->property(ref.path) : nullptr;
}

const Item* ProjectSnapshot::itemById(Id id) const
{
    const std::shared_ptr<const Item>* item = findItem(*m_data, id);
    return item ? item->get() : nullptr;
}

std::shared_ptr<const Item> ProjectSnapshot::sharedItemById(Id id) const
{
    const std::shared_ptr<const Item>* item = findItem(*m_data, id);
    return item ? *item : nullptr;
}

const Composition* ProjectSnapshot::compositionById(Id id) const
{
    const Item* item = itemById(id);
    // An item of another type with this id gives null.
    return item && item->type == ItemTypeComposition ? item->composition.get() : nullptr;
}

// Scans in ascending id order, so among duplicate names the lowest id wins.
const Item* ProjectSnapshot::itemByName(const QString& name, ItemType type) const
{
    for (const std::shared_ptr<const Item>& item : m_data->items) {
        if (item->type == type && item->name == name)
            return item.get();
    }
    return nullptr;
}

const Composition* ProjectSnapshot::compositionByName(const QString& name) const
{
    const Item* item = itemByName(name, ItemTypeComposition);
    return item ? item->composition.get() : nullptr;
}

// Direct children only; isInsideFolder answers for deeper levels.
QList<const Item*> ProjectSnapshot::childItems(Id folder) const
{
    QList<const Item*> children;
    for (const std::shared_ptr<const Item>& item : m_data->items) {
        if (item->parent == folder)
            children.append(item.get());
    }
    return children;
}

const Layer* ProjectSnapshot::layerById(Id compId, Id layerId) const
{
    const Composition* composition = compositionById(compId);
    return composition ? composition->layerById(layerId) : nullptr;
}

// Searches the compositions in id order and stops at the first that holds the layer id; compId may
// be null and is written only on a hit.
const Layer* ProjectSnapshot::findLayer(Id layerId, Id* compId) const
{
    for (const std::shared_ptr<const Item>& item : m_data->items) {
        if (item->type != ItemTypeComposition || !item->composition)
            continue;
        if (const Layer* layer = item->composition->layerById(layerId)) {
            if (compId)
                *compId = item->id;
            return layer;
        }
    }
    return nullptr;
}

bool ProjectSnapshot::isPrecompLayer(const Layer& layer) const
{
    const Item* source = itemById(layer.source);
    return source && source->type == ItemTypeComposition;
}

QString ProjectSnapshot::layerDisplayName(const Layer& layer) const
{
    // Falls back in order: the layer's own name, its source item's name, a text layer's text at
    // time 0, then the name of the layer type.
    if (!layer.name.isEmpty())
        return layer.name;
    if (const Item* source = itemById(layer.source))
        return source->name;
    if (layer.type == LayerTypeText) {
        QString text = sourceTextAtZero(layer);
        if (!text.isEmpty()) {
            // e.g. a 50-character text keeps 40, but if index 39 is a high surrogate and index 40
            // a low one, only 39 are kept.
            qsizetype length = std::min(text.size(), kDisplayNameLength);
            // Never keep half of a surrogate pair.
            if (length < text.size() && text.at(length - 1).isHighSurrogate() && text.at(length).isLowSurrogate())
                --length;
            text.truncate(length);
            // Line breaks become spaces so the name stays on one line.
            text.replace(u'\n', u' ');
            text.replace(u'\r', u' ');
            return text;
        }
    }
    return schema::layerTypeDisplayName(layer.type);
}

QSizeF ProjectSnapshot::layerSize(const Layer& layer) const
{
    // Null layers are 100 by 100 whatever their source.
    if (layer.type == LayerTypeNull)
        return QSizeF(100, 100);
    const Item* source = itemById(layer.source);
    // A layer without a source item gets an empty size, which layerOrCompositionSize replaces with
    // the composition size.
    if (!source)
        return QSizeF();
    switch (source->type) {
    case ItemTypeFootage:
        return QSizeF(source->footage.width, source->footage.height);
    case ItemTypeSolid:
        return QSizeF(source->solidSize);
    case ItemTypeComposition:
        return source->composition ? QSizeF(source->composition->size) : QSizeF();
    default:
        return QSizeF();
    }
}

// Stills, solids and missing sources report 0; other footage goes through footageDuration, so the
// frame rate interpretation and looping are counted.
double ProjectSnapshot::layerSourceDuration(const Layer& layer) const
{
    const Item* source = itemById(layer.source);
    if (!source)
        return 0.0;
    if (source->type == ItemTypeComposition)
        return source->composition ? source->composition->duration : 0.0;
    if (source->type == ItemTypeFootage && source->footage.kind != FootageKindStill)
        return footageDuration(source->footage);
    return 0.0;
}

QList<PropertyRef> ProjectSnapshot::layersUsingItem(Id itemId) const
{
    QList<PropertyRef> refs;
    // Text, shape and null layers have source 0, which is no item.
    if (itemId == 0)
        return refs;
    // Each hit refers to the whole layer, with an empty property path.
    for (const std::shared_ptr<const Item>& item : m_data->items) {
        if (item->type != ItemTypeComposition || !item->composition)
            continue;
        for (const std::shared_ptr<const Layer>& layer : item->composition->layers) {
            if (layer && layer->source == itemId)
                refs.append(PropertyRef{item->id, layer->id, QString()});
        }
    }
    return refs;
}

// Counts layers, so one composition that uses the item in two layers adds 2.
int ProjectSnapshot::itemUseCount(Id itemId) const
{
    if (itemId == 0)
        return 0;
    int count = 0;
    for (const std::shared_ptr<const Item>& item : m_data->items) {
        if (item->type != ItemTypeComposition || !item->composition)
            continue;
        for (const std::shared_ptr<const Layer>& layer : item->composition->layers) {
            if (layer && layer->source == itemId)
                ++count;
        }
    }
    return count;
}

// Each composition appears once, however many of its layers use the item.
QList<Id> ProjectSnapshot::compositionsUsingItem(Id itemId) const
{
    QList<Id> compositions;
    if (itemId == 0)
        return compositions;
    for (const std::shared_ptr<const Item>& item : m_data->items) {
        if (item->type != ItemTypeComposition || !item->composition)
            continue;
        const QList<std::shared_ptr<const Layer>>& layers = item->composition->layers;
        if (std::any_of(layers.cbegin(), layers.cend(), [itemId](const std::shared_ptr<const Layer>& layer) {
                return layer && layer->source == itemId;
            }))
            compositions.append(item->id);
    }
    return compositions;
}

bool ProjectSnapshot::compositionContains(Id outer, Id inner) const
{
    // A composition counts as containing itself. e.g. when A has a layer of B and B has a layer of
    // C, asking about A and C queues A, then B, finds C among B's layers and returns true.
    if (outer == inner)
        return true;
    // Breadth first; the visited list ends the walk on projects that already hold a cycle.
    QList<Id> queue{outer};
    QList<Id> visited;
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Composition* composition = compositionById(queue.at(next));
        if (!composition)
            continue;
        for (const std::shared_ptr<const Layer>& layer : composition->layers) {
            // Only sources that are compositions are followed; footage, solids and ids with no
            // item are passed over.
            if (!layer || layer->source == 0 || visited.contains(layer->source) || !compositionById(layer->source))
                continue;
            if (layer->source == inner)
                return true;
            visited.append(layer->source);
            queue.append(layer->source);
        }
    }
    return false;
}

QList<Id> ProjectSnapshot::footageUsedBy(Id compId) const
{
    QList<Id> footage;
    QList<Id> queue{compId};
    // One set for both kinds: ids are unique across items, and a cycle ends here too.
    QSet<Id> seen{compId};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const Composition* composition = compositionById(queue.at(next));
        if (!composition)
            continue;
        for (const std::shared_ptr<const Layer>& layer : composition->layers) {
            // seen starts with compId, so a nested layer that points back at the starting
            // composition is skipped.
            if (!layer || layer->source == 0 || seen.contains(layer->source))
                continue;
            const Item* source = itemById(layer->source);
            if (!source)
                continue;
            seen.insert(layer->source);
            // Solids and other item types are marked as seen but are neither listed nor followed.
            if (source->type == ItemTypeFootage)
                footage.append(source->id);
            else if (source->type == ItemTypeComposition)
                queue.append(source->id);
        }
    }
    return footage;
}

// The walk starts at the item's parent, so an item does not count as inside itself; a parent id
// that matches no item ends it with false.
bool ProjectSnapshot::isInsideFolder(Id itemId, Id folderId) const
{
    const Item* current = itemById(itemId);
    for (int step = 0; current && step < kMaxFolderDepth; ++step) {
        if (current->parent == folderId)
            return true;
        current = itemById(current->parent);
    }
    return false;
}

QSizeF layerOrCompositionSize(const ProjectSnapshot& snapshot, const Composition& composition, const Layer& layer)
{
    const QSizeF size = snapshot.layerSize(layer);
    return size.isEmpty() ? QSizeF(composition.size) : size;
}

} // namespace qv::model
