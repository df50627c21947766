/*
 * Resolves the property paths of a layer to the property they name, and walks every property of a
 * layer with its path. A lookup runs in two passes: findRoute reads the layer through a const
 * reference and records only indexes in a Route, then followRoute turns that Route into a pointer,
 * so the writable Layer::property indexes into the lists only once the path is known to exist.
 * Paths are either a prefix ("transform.", "audio.", "text.") followed by a property id, or a
 * group ("masks/", "effects/", "contents/", "text.animators/") with numeric object ids between
 * slashes. visitLayer builds paths in the same forms that findRoute parses.
 */
#include "model/layer.h"
#include "model/property_p.h"

#include <QStringView>
#include <QVarLengthArray>

namespace qv::model {

namespace {

// Where a path leads inside a layer, as indexes, so the writable lookup can find first and detach after.
struct Route
{
    // Which list holds the property, and so which of owner, selector, property and nodes
    // followRoute reads; None makes followRoute return null.
    enum Kind { None, Transform, TimeRemap, Audio, Mask, Effect, Contents, Text, Animator, Selector };

    Kind kind = None;
    qsizetype owner = -1; // mask, effect or animator
    qsizetype selector = -1;
    // Index into the final property list; stays -1 until setProperty finds the id.
    qsizetype property = -1;
    QVarLengthArray<qsizetype, 16> nodes; // the shape node's index at each contents level
};

// The segments of a path split at every "/", empty ones kept; the first five and the last two.
struct Segments
{
    // Five fixed segments cover the longest fixed form,
    // text.animators/<id>/selectors/<id>/<property>; contents paths of any depth read only
    // beforeLast and last.
    static constexpr int kKept = 5;
    int count = 0;
    QStringView first[kKept];
    QStringView beforeLast;
    QStringView last;
};

// Example: "masks/7/opacity" gives count 3, first = masks, 7, opacity, beforeLast "7" and last
// "opacity". A trailing slash adds an empty last segment, and an empty path gives count 1 with one
// empty segment.
Segments splitPath(QStringView path)
{
    Segments segments;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = path.indexOf(u'/', start);
        const QStringView part = slash < 0 ? path.sliced(start) : path.sliced(start, slash - start);
        if (segments.count < Segments::kKept)
            segments.first[segments.count] = part;
        // beforeLast takes the previous last before it is overwritten; with a single segment it
        // stays empty.
        segments.beforeLast = segments.last;
        segments.last = part;
        ++segments.count;
        if (slash < 0)
            return segments;
        start = slash + 1;
    }
}

// Text that is no number reads as 0, which no object of a project carries.
Id parseId(QStringView text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok, 10);
    return ok ? id : 0;
}

// Linear scan that returns the first element whose id matches, or -1 when none does.
template <typename T> qsizetype indexById(const QList<T>& list, Id id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id)
            return i;
    }
    return -1;
}

// Depth first, each node before its own contents; leaves the indexes of the way down in `nodes`.
bool findNodePath(const QList<ShapeNode>& contents, Id id, QVarLengthArray<qsizetype, 16>& nodes)
{
    // The index is pushed before the test and popped when neither the node nor its subtree holds
    // the id, so on success nodes holds one index per level from the top, e.g. {2, 0} for the
    // first child of the third top-level node. The caller passes an empty list.
    for (qsizetype i = 0; i < contents.size(); ++i) {
        nodes.append(i);
        const ShapeNode& node = contents.at(i);
        if (node.id == id || findNodePath(node.contents, id, nodes))
            return true;
        nodes.removeLast();
    }
    return false;
}

// Either the route is complete or its kind is None, never a kind with a -1 index, so followRoute
// can index without checking.
bool setProperty(Route& route, Route::Kind kind, const QList<Property>& properties, QStringView id)
{
    route.property = propertyIndex(properties, id);
    route.kind = route.property < 0 ? Route::None : kind;
    return route.kind != Route::None;
}

// Resolves a path without touching the layer.
bool findRoute(const Layer& layer, QStringView path, Route& route)
{
    // sliced(10) drops the ten characters of "transform."; the same holds for 6 with "audio." and
    // 5 with "text.".
    if (path.startsWith(u"transform."))
        return setProperty(route, Route::Transform, layer.transform, path.sliced(10));
    if (path == u"timeRemap") {
        // Only a time-remap property made from the schema counts, enabled or not.
        route.kind = layer.timeRemap.metaPtr ? Route::TimeRemap : Route::None;
        return route.kind != Route::None;
    }
    if (path.startsWith(u"audio."))
        return setProperty(route, Route::Audio, layer.audio, path.sliced(6));
    if (path.startsWith(u"masks/")) {
        const Segments segments = splitPath(path);
        // Only the exact form masks/<id>/<property> is accepted; deeper or shallower paths name
        // nothing.
        if (segments.count != 3)
            return false;
        // An owner of -1 stops the && before at() is called with it.
        route.owner = indexById(layer.masks, parseId(segments.first[1]));
        return route.owner >= 0 &&
               setProperty(route, Route::Mask, layer.masks.at(route.owner).properties, segments.first[2]);
    }
    if (path.startsWith(u"effects/")) {
        const Segments segments = splitPath(path);
        if (segments.count != 3)
            return false;
        route.owner = indexById(layer.effects, parseId(segments.first[1]));
        return route.owner >= 0 &&
               setProperty(route, Route::Effect, layer.effects.at(route.owner).params, segments.first[2]);
    }
    if (path.startsWith(u"contents/")) {
        // Only the node id and the property id count: a nested node is found wherever it sits.
        const Segments segments = splitPath(path);
        if (segments.count < 3)
            return false;
        const Id nodeId = parseId(segments.beforeLast);
        if (!findNodePath(layer.contents, nodeId, route.nodes))
            return false;
        // Descends through every index but the last to reach the list that holds the node, e.g.
        // nodes {2, 0}: level becomes contents[2].contents, then the node at index 0 is taken.
        const QList<ShapeNode>* level = &layer.contents;
        for (qsizetype i = 0; i + 1 < route.nodes.size(); ++i)
            level = &level->at(route.nodes.at(i)).contents;
        return setProperty(route, Route::Contents, level->at(route.nodes.last()).properties, segments.last);
    }
    // Before "text.", which would otherwise take text.animators/4/opacity for a text property.
    if (path.startsWith(u"text.animators/")) {
        const Segments segments = splitPath(path);
        // Three segments name an animator property; five name a selector property as
        // text.animators/<id>/selectors/<id>/<property>.
        if (segments.count != 3 && segments.count != 5)
            return false;
        route.owner = indexById(layer.text.animators, parseId(segments.first[1]));
        if (route.owner < 0)
            return false;
        const TextAnimator& animator = layer.text.animators.at(route.owner);
        if (segments.count == 3)
            return setProperty(route, Route::Animator, animator.properties, segments.first[2]);
        // A five-segment path whose third segment is not "selectors" names nothing.
        if (segments.first[2] != u"selectors")
            return false;
        route.selector = indexById(animator.selectors, parseId(segments.first[3]));
        return route.selector >= 0 &&
               setProperty(route, Route::Selector, animator.selectors.at(route.selector).properties, segments.first[4]);
    }
    if (path.startsWith(u"text."))
        return setProperty(route, Route::Text, layer.text.properties, path.sliced(5));
    return false;
}

// Follows a found route. With a mutable layer every non-const access detaches exactly the list it indexes.
template <typename LayerT> auto followRoute(LayerT& layer, const Route& route) -> decltype(&layer.timeRemap)
{
    // The return type follows the constness of LayerT: const Property* for a const layer,
    // Property* for a mutable one, so one body serves both lookups.
    switch (route.kind) {
    case Route::None:
        return nullptr;
    case Route::Transform:
        return &layer.transform[route.property];
    case Route::TimeRemap:
        return &layer.timeRemap;
    case Route::Audio:
        return &layer.audio[route.property];
    case Route::Mask:
        return &layer.masks[route.owner].properties[route.property];
    case Route::Effect:
        return &layer.effects[route.owner].params[route.property];
    case Route::Contents: {
        auto* level = &layer.contents;
        // The same descent as in findRoute, but through operator[], so on a mutable layer each
        // list on the way down is detached in turn.
        for (qsizetype i = 0; i + 1 < route.nodes.size(); ++i)
            level = &(*level)[route.nodes.at(i)].contents;
        return &(*level)[route.nodes.last()].properties[route.property];
    }
    case Route::Text:
        return &layer.text.properties[route.property];
    case Route::Animator:
        return &layer.text.animators[route.owner].properties[route.property];
    case Route::Selector:
        return &layer.text.animators[route.owner].selectors[route.selector].properties[route.property];
    }
    // Reached only for a kind value outside the enum, since every named kind returns above.
    return nullptr;
}

// idPrefix("masks/", 7) gives "masks/7/".
QString idPrefix(const char* group, Id id)
{
    return QLatin1String(group) + QString::number(id) + u'/';
}

template <typename NodeList, typename Visit> void visitContents(NodeList& contents, const Visit& visit)
{
    // A node's own properties come before those of its children, and each node gets only its own
    // id as prefix, which is what findRoute reads from the last two segments.
    for (auto& node : contents) {
        const QString prefix = idPrefix("contents/", node.id);
        for (auto& property : node.properties)
            visit(prefix + property.meta().id, property);
        visitContents(node.contents, visit);
    }
}

// One walk for both forms; on a mutable layer the range-for loops detach every list they walk.
template <typename LayerT, typename Visit> void visitLayer(LayerT& layer, const Visit& visit)
{
    for (auto& property : layer.transform)
        visit(QLatin1String("transform.") + property.meta().id, property);
    // The same test as in findRoute: a time-remap property without schema meta is neither found
    // nor visited.
    if (layer.timeRemap.metaPtr)
        visit(QStringLiteral("timeRemap"), layer.timeRemap);
    for (auto& property : layer.audio)
        visit(QLatin1String("audio.") + property.meta().id, property);
    for (auto& mask : layer.masks) {
        const QString prefix = idPrefix("masks/", mask.id);
        for (auto& property : mask.properties)
            visit(prefix + property.meta().id, property);
    }
    for (auto& effect : layer.effects) {
        const QString prefix = idPrefix("effects/", effect.id);
        for (auto& property : effect.params)
            visit(prefix + property.meta().id, property);
    }
    if (!layer.contents.isEmpty())
        visitContents(layer.contents, visit);
    for (auto& property : layer.text.properties)
        visit(QLatin1String("text.") + property.meta().id, property);
    for (auto& animator : layer.text.animators) {
        const QString prefix = idPrefix("text.animators/", animator.id);
        for (auto& property : animator.properties)
            visit(prefix + property.meta().id, property);
        for (auto& selector : animator.selectors) {
            // Gives text.animators/<animator id>/selectors/<selector id>/<property id>, the
            // five-segment form findRoute accepts.
            const QString selectorPrefix = prefix + QLatin1String("selectors/") + QString::number(selector.id) + u'/';
            for (auto& property : selector.properties)
                visit(selectorPrefix + property.meta().id, property);
        }
    }
}

} // namespace

// The result of findRoute can be ignored here: a failed search leaves the kind None and
// followRoute returns null.
const Property* Layer::property(const QString& path) const
{
    Route route;
    findRoute(*this, path, route);
    return followRoute(*this, route);
}

Property* Layer::property(const QString& path)
{
    Route route;
    // Nothing is detached unless the property exists, so failed lookups leave shared lists shared.
    if (!findRoute(std::as_const(*this), path, route))
        return nullptr;
    return followRoute(*this, route);
}

const Mask* Layer::maskById(Id maskId) const
{
    const qsizetype index = indexById(masks, maskId);
    return index < 0 ? nullptr : &masks.at(index);
}

int Layer::maskIndex(Id maskId) const
{
    // -1 when no mask has the id, narrowed from qsizetype to int.
    return int(indexById(masks, maskId));
}

const Effect* Layer::effectById(Id effectId) const
{
    const qsizetype index = indexById(effects, effectId);
    return index < 0 ? nullptr : &effects.at(index);
}

int Layer::effectIndex(Id effectId) const
{
    return int(indexById(effects, effectId));
}

const TextAnimator* Layer::textAnimatorById(Id animatorId) const
{
    const qsizetype index = indexById(text.animators, animatorId);
    return index < 0 ? nullptr : &text.animators.at(index);
}

// Each top-level node is searched with its whole subtree before the next, so the first match depth
// first wins.
const ShapeNode* Layer::shapeNodeById(Id nodeId) const
{
    for (const ShapeNode& node : contents) {
        if (const ShapeNode* found = node.nodeById(nodeId))
            return found;
    }
    return nullptr;
}

const ShapeNode* ShapeNode::nodeById(Id nodeId) const
{
    // The node itself is tested before any of its contents.
    if (id == nodeId)
        return this;
    for (const ShapeNode& node : contents) {
        if (const ShapeNode* found = node.nodeById(nodeId))
            return found;
    }
    return nullptr;
}

void forEachProperty(const Layer& layer, const std::function<void(const QString& path, const Property&)>& visit)
{
    visitLayer(layer, visit);
}

// The std::function is handed to visitLayer as its Visit parameter; each visited path is built
// fresh per property.
void forEachProperty(Layer& layer, const std::function<void(const QString& path, Property&)>& visit)
{
    visitLayer(layer, visit);
}

} // namespace qv::model
