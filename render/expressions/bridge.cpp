/*
 * Implements the native side of expression scripts. Each Bridge method receives composition and
 * layer ids as doubles and resolves them against the thread engine's evaluation stack or project
 * snapshot. It then answers with plain values or QJSValue arrays and objects built in the thread's
 * script engine. Property reads go through lookupProperty, which raises a script error when any
 * step fails. child, groupName, groupCount and parentGroup walk a string address scheme in which
 * "G:" tags name groups and "P:" tags name properties along '/'-separated paths. The noise and
 * random helpers are built from 32-bit hashes of ids, paths, seeds and frame numbers, so equal
 * inputs give equal results.
 */
#include "render/expressions/bridge.h"

#include "core/effect_registry.h"
#include "core/stable_hash.h"
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/text_document.h"
#include "render/expressions/expression_engine.h"
#include "render/expressions/thread_engine_p.h"

#include <QColor>
#include <QHash>
#include <QJSEngine>
#include <QPointF>
#include <QStringList>
#include <QTransform>
#include <QVector3D>

#include <cmath>
#include <limits>

namespace qv::render {

namespace expressions {

namespace {

using model::Id;

// Scripts pass ids and integers as doubles; NaN reads as 0 and values beyond the range saturate, so no
// conversion is undefined.
qint64 truncateToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    // Exactly 2^63 is the first double past the qint64 range, so the upper test is >=. The value
    // -2^63 itself converts exactly to min, hence the strict < below. Example: 1e300 gives max,
    // and -3.7 truncates toward zero to -3.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

// Keeps the low 32 bits through unsigned casts, which are defined for negatives too: -1 gives
// 0xFFFFFFFF and 2^32 + 5 gives 5.
quint32 low32(qint64 value)
{
    return quint32(quint64(value));
}

// Seeds arrive as doubles and are saturated to 64 bits first, so only the low 32 bits of their
// integer part matter: seeds 2^32 apart give the same value.
quint32 low32(double value)
{
    return low32(truncateToInt64(value));
}

// The hashes wrap around in unsigned 32-bit arithmetic; their results are fixed across runs and machines.
using core::fmix32;
using core::hashCombine;

// Hash of a 64-bit integer such as a layer id, a frame number or a lattice coordinate, feeding the
// combined hashes below.
quint32 hash64(qint64 v)
{
    return core::idHash(v);
}

// Adds one in unsigned arithmetic, so the largest qint64 wraps to the smallest instead of
// overflowing a signed value; it gives the upper lattice corner.
qint64 nextInteger(qint64 v)
{
    return qint64(quint64(v) + 1);
}

constexpr double kTwoToMinus24 = 1.0 / 16777216.0;

// Maps a hash to [-1, 1): the top 24 bits give 0..16777215, which are scaled to [0, 1) and then
// stretched. Example: 0x80000000 shifts to 8388608, which is 0.5, giving 0; a hash of 0 gives -1,
// and 0xFFFFFFFF gives about 0.99999988.
double unit(quint32 h)
{
    return double(h >> 8) * kTwoToMinus24 * 2.0 - 1.0;
}

// The explicit seed of 0 keeps the result independent of the process-wide qHash seed, so one path
// hashes the same on every call.
quint32 pathHash(const QString& path)
{
    return quint32(qHash(path, size_t(0)));
}

// Smoothstep weight for a fraction in [0, 1]. The values 0 and 1 map to themselves with zero
// slope, 0.5 stays 0.5, and 0.25 becomes 0.15625, so the noise has no kinks at lattice points.
double smoothWeight(double f)
{
    return f * f * (3.0 - 2.0 * f);
}

// Linear blend: w = 0 gives low, w = 1 gives high, and w = 0.25 gives three quarters low and one
// quarter high.
double mix(double low, double high, double w)
{
    return high * w + low * (1.0 - w);
}

// Value at one integer corner of the 3D lattice, in [-1, 1). The three coordinates are folded in
// one at a time, and each combined hash is mixed before the next coordinate joins.
double noiseLattice3(qint64 i, qint64 j, qint64 k)
{
    return unit(fmix32(hashCombine(fmix32(hashCombine(hash64(i), hash64(j) ^ 0x51ed270bu)), hash64(k) ^ 0x2545f491u)));
}

// White space, "_" and "&" removed, everything else lower-cased: Anchor Point, anchor_point and anchorPoint agree.
QString normalizeKey(const QString& text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace() || c == u'_' || c == u'&')
            continue;
        key.append(c.toLower());
    }
    return key;
}

// The key as a 1-based index; 0 when it is not an integer.
int keyIndex(const QString& key)
{
    // Example: "3" gives 3 and "Fill" gives 0. Negative numbers parse too, so callers still check
    // the lower bound of 1.
    bool ok = false;
    const int index = key.toInt(&ok);
    return ok ? index : 0;
}

// An unparsable id reads as 0, so a member search with it matches only a member whose id is 0.
Id parseId(const QString& text)
{
    bool ok = false;
    const qlonglong id = text.toLongLong(&ok);
    return ok ? id : 0;
}

// Tags a property address: prefix "masks/4/" and id X give "P:masks/4/X". The id passed in is
// always the property's full id, never its stripped form.
QString propertyTag(const QString& prefix, const QString& id)
{
    return QLatin1String("P:") + prefix + id;
}

// Matches the key against each property's id and display name after normalizing both. With a strip
// prefix, only ids starting with it count, and they are compared with the prefix removed; strip
// "transform." lets "Position" match an id "transform.position". The 1-based index fallback
// applies only without a strip, because with one the index would count properties outside the
// stripped subset. An empty result means no match.
QString findPropertyKey(const QList<model::Property>& list, const QString& prefix, const QString& strip,
                        const QString& key)
{
    const QString normKey = normalizeKey(key);
    for (const model::Property& property : list) {
        const model::PropertyMeta& meta = property.meta();
        QString id = meta.id;
        if (!strip.isEmpty()) {
            if (!id.startsWith(strip))
                continue;
            id.remove(0, strip.size());
        }
        if (normalizeKey(id) == normKey || normalizeKey(meta.displayName) == normKey)
            return propertyTag(prefix, meta.id);
    }
    const int index = keyIndex(key);
    if (strip.isEmpty() && index >= 1 && index <= list.size())
        return propertyTag(prefix, list.at(index - 1).meta().id);
    return {};
}

// Members of a group: a 1-based index in range, else the first member of exactly that name.
template <typename T> const T* findMember(const QList<T>& list, const QString& key)
{
    // The index is tried before the name. In a group of two or more members, key "2" therefore
    // selects the second member rather than one named "2". Names compare exactly, without
    // normalizeKey.
    const int index = keyIndex(key);
    if (index >= 1 && index <= list.size())
        return &list.at(index - 1);
    for (const T& member : list) {
        if (member.name == key)
            return &member;
    }
    return nullptr;
}

// Linear scan for the member whose id equals the parsed text; the first match wins.
template <typename T> const T* memberById(const QList<T>& list, const QString& id)
{
    const Id wanted = parseId(id);
    for (const T& member : list) {
        if (member.id == wanted)
            return &member;
    }
    return nullptr;
}

// Tags a group address: group "effects" and id 12 give "G:effects/12".
QString groupTag(const QString& group, Id id)
{
    return QLatin1String("G:") + group + u'/' + QString::number(id);
}

// Every shape node is tagged directly under "contents" with its own id, however deep it sits.
// childOfContents and groupName find it again through shapeNodeById on the layer.
QString findShapeNodeKey(const QList<model::ShapeNode>& nodes, const QString& key)
{
    const model::ShapeNode* node = findMember(nodes, key);
    return node ? groupTag(QStringLiteral("contents"), node->id) : QString();
}

// Looks the effect up in the process-wide registry by its match name; null when that name is not
// registered.
const core::EffectDescriptor* registeredEffect(const model::Effect& effect)
{
    return effects::EffectRegistry::instance().descriptor(effect.matchName);
}

// Resolution order: 1-based index, then exact name or match name. Last, for effects with no name
// of their own, the registry display name, which is also the name effectName reports for them.
const model::Effect* findEffect(const QList<model::Effect>& list, const QString& key)
{
    const int index = keyIndex(key);
    if (index >= 1 && index <= list.size())
        return &list.at(index - 1);
    for (const model::Effect& effect : list) {
        if (effect.name == key || effect.matchName == key)
            return &effect;
        if (effect.name.isEmpty()) {
            const core::EffectDescriptor* descriptor = registeredEffect(effect);
            if (descriptor && descriptor->displayName == key)
                return &effect;
        }
    }
    return nullptr;
}

// Same fallback as findEffect: the effect's own name, then the registry display name, then the raw
// match name.
QString effectName(const model::Effect& effect)
{
    if (!effect.name.isEmpty())
        return effect.name;
    const core::EffectDescriptor* descriptor = registeredEffect(effect);
    return descriptor ? descriptor->displayName : effect.matchName;
}

// Resolves a key under a "contents" path. A single part searches the layer's top-level nodes by
// index or name. Otherwise parts[1] is a node id, looked up anywhere in the layer.
QString childOfContents(const model::Layer& layer, const QStringList& parts, const QString& key)
{
    if (parts.size() == 1)
        return findShapeNodeKey(layer.contents, key);
    const model::ShapeNode* node = layer.shapeNodeById(parseId(parts.at(1)));
    if (!node)
        return {};
    const QString nodeGroup = QLatin1String("contents/") + QString::number(node->id);
    const QString prefix = nodeGroup + u'/';
    const QString transformStrip = QStringLiteral("transform.");
    // A third part of "transform" restricts the search to the node's properties whose ids start
    // with "transform.", matched with that prefix stripped.
    if (parts.size() >= 3 && parts.at(2) == u"transform")
        return findPropertyKey(node->properties, prefix, transformStrip, key);
    // Order matters here: "content(s)" returns the node's own group, then "transform" returns its
    // transform group, then a child node by index or name, then a plain property, then a transform
    // property. A child node therefore shadows a property of the same name.
    const QString normKey = normalizeKey(key);
    if (normKey == u"content" || normKey == u"contents")
        return QLatin1String("G:") + nodeGroup;
    if (normKey == u"transform")
        return QLatin1String("G:") + nodeGroup + QLatin1String("/transform");
    QString found = findShapeNodeKey(node->contents, key);
    if (found.isEmpty())
        found = findPropertyKey(node->properties, prefix, QString(), key);
    if (found.isEmpty())
        found = findPropertyKey(node->properties, prefix, transformStrip, key);
    return found;
}

// The text subgroups are tagged in two forms. "G:text.animators" has no slash, so child splits it
// to the head "text.animators", while "text/pathOptions" and "text/moreOptions" are compared
// whole. Text properties are tried by plain id first, then with the path-option and more-option
// prefixes stripped.
QString childOfText(const model::Layer& layer, const QString& key)
{
    const QString normKey = normalizeKey(key);
    if (normKey == u"animator" || normKey == u"animators")
        return QStringLiteral("G:text.animators");
    if (normKey == u"pathoption" || normKey == u"pathoptions")
        return QStringLiteral("G:text/pathOptions");
    if (normKey == u"moreoption" || normKey == u"moreoptions")
        return QStringLiteral("G:text/moreOptions");
    const QString prefix = QStringLiteral("text.");
    QString found = findPropertyKey(layer.text.properties, prefix, QString(), key);
    if (found.isEmpty())
        found = findPropertyKey(layer.text.properties, prefix, QStringLiteral("pathOptions."), key);
    if (found.isEmpty())
        found = findPropertyKey(layer.text.properties, prefix, QStringLiteral("moreOptions."), key);
    return found;
}

// The depth of the group path decides the step. "text.animators" picks an animator.
// "text.animators/ID" gives the selectors group, an animator property or a selector by exact name.
// "text.animators/ID/selectors" picks a selector by index or name, and anything deeper reads a
// property of the selector whose id is parts[3].
QString childOfAnimators(const model::Layer& layer, const QString& group, const QStringList& parts, const QString& key)
{
    if (parts.size() == 1) {
        const model::TextAnimator* animator = findMember(layer.text.animators, key);
        return animator ? groupTag(QStringLiteral("text.animators"), animator->id) : QString();
    }
    const model::TextAnimator* animator = memberById(layer.text.animators, parts.at(1));
    if (!animator)
        return {};
    if (parts.size() == 2) {
        const QString normKey = normalizeKey(key);
        if (normKey == u"selector" || normKey == u"selectors")
            return QLatin1String("G:") + group + QLatin1String("/selectors");
        const QString found = findPropertyKey(animator->properties, group + u'/', QString(), key);
        if (!found.isEmpty())
            return found;
        // Example: group "text.animators/5" and a selector with id 9 give
        // "G:text.animators/5/selectors/9", the same tag that a lookup one level down produces.
        for (const model::RangeSelector& selector : animator->selectors) {
            if (selector.name == key)
                return groupTag(group + QLatin1String("/selectors"), selector.id);
        }
        return {};
    }
    if (parts.size() == 3) {
        const model::RangeSelector* selector = findMember(animator->selectors, key);
        return selector ? groupTag(group, selector->id) : QString();
    }
    const model::RangeSelector* selector = memberById(animator->selectors, parts.at(3));
    return selector ? findPropertyKey(selector->properties, group + u'/', QString(), key) : QString();
}

// The shape groups around the node, outermost first; false when the node is not in the list.
bool enclosingShapeGroups(const QList<model::ShapeNode>& nodes, Id nodeId, QList<Id>& groups)
{
    // Depth-first search: each node is pushed before its contents are searched and popped when the
    // target is not below it. On success, groups holds exactly the ancestors of the target; on
    // failure, the list is left as it was passed in.
    for (const model::ShapeNode& node : nodes) {
        if (node.id == nodeId)
            return true;
        groups.append(node.id);
        if (enclosingShapeGroups(node.contents, nodeId, groups))
            return true;
        groups.removeLast();
    }
    return false;
}

// Lists the groups above a path, nearest first, for parentGroup's n-th parent. A trailing "/"
// marks the path as a group, which starts the chain one level higher.
QStringList parentChain(const model::Layer* layer, const QString& path)
{
    const QStringList parts = path.split(u'/');
    const bool isGroup = path.endsWith(u'/');
    QStringList chain;
    // Example: "contents/5/transform.position" gives "contents/5/transform", then "contents/5",
    // then the ids of the groups enclosing node 5, innermost first, then "contents". The group
    // "contents/5/transform/" starts at "contents/5", and the group "contents/5/" starts at its
    // enclosing groups.
    if (parts.at(0) == u"contents" && parts.size() >= 2) {
        // "contents/" with no node id yields an empty chain, so every parent lookup on it falls
        // back.
        if (parts.at(1).isEmpty())
            return chain;
        const QString node = QLatin1String("contents/") + parts.at(1);
        if (!isGroup) {
            if (parts.size() > 2 && parts.at(2).startsWith(u"transform."))
                chain.append(node + QLatin1String("/transform"));
            chain.append(node);
        } else if (parts.size() >= 3 && parts.at(2) == u"transform") {
            chain.append(node);
        }
        QList<Id> groups;
        if (layer && enclosingShapeGroups(layer->contents, parseId(parts.at(1)), groups)) {
            for (auto it = groups.crbegin(); it != groups.crend(); ++it)
                chain.append(QLatin1String("contents/") + QString::number(*it));
        }
        chain.append(QStringLiteral("contents"));
        return chain;
    }
    // Other multi-part paths climb one segment at a time: "effects/7/blur" gives "effects/7", then
    // "effects". The group "effects/7/" drops its own prefix and gives only "effects". Animator
    // paths end with "text".
    if (parts.size() >= 2) {
        QStringList prefixes;
        QString prefix = parts.at(0);
        prefixes.append(prefix);
        for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
            prefix += u'/' + parts.at(i);
            prefixes.append(prefix);
        }
        if (isGroup)
            prefixes.removeLast();
        for (auto it = prefixes.crbegin(); it != prefixes.crend(); ++it)
            chain.append(*it);
        if (parts.at(0) == u"text.animators")
            chain.append(QStringLiteral("text"));
        return chain;
    }
    // Single-segment paths use the part before the first dot: "transform.position" gives
    // "transform", then the root. An "audio" head maps to the root itself, and a path without a
    // dot has only the root.
    const qsizetype dot = path.indexOf(u'.');
    if (dot > 0 && !isGroup) {
        const QString head = path.left(dot);
        chain.append(head == u"audio" ? QString() : head);
    }
    chain.append(QString()); // the layer's root group
    return chain;
}

// Two-element script array [x, y], the form every 2D value takes.
QJSValue pointValue(QJSEngine& engine, double x, double y)
{
    QJSValue array = engine.newArray(2);
    array.setProperty(0, x);
    array.setProperty(1, y);
    return array;
}

// One [time, comment, duration] array per marker, in list order.
QJSValue markerList(QJSEngine& engine, const QList<model::Marker>& markers)
{
    QJSValue array = engine.newArray(uint(markers.size()));
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const model::Marker& marker = markers.at(i);
        QJSValue entry = engine.newArray(3);
        entry.setProperty(0, marker.time);
        entry.setProperty(1, marker.comment);
        entry.setProperty(2, marker.duration);
        array.setProperty(quint32(i), entry);
    }
    return array;
}

// Seconds per frame from a rational rate; 25/1 gives 0.04.
double frameDuration(const model::FrameRate& rate)
{
    return double(rate.denominator) / double(rate.numerator);
}

// Both ids are truncated like every script number. The evaluation stack is searched from the
// innermost frame out, and the snapshot only afterwards. The composition out-parameter is filled
// even when the layer itself is not found, and it is null when the composition is missing.
const model::Layer* lookupLayer(const ThreadEngine& thread, double c, double l,
                                const model::Composition** composition = nullptr)
{
    // Mostly the layer of a running evaluation, which is known without a search.
    const qint64 compId = truncateToInt64(c);
    const qint64 layerId = truncateToInt64(l);
    for (auto frame = thread.stack.crbegin(); frame != thread.stack.crend(); ++frame) {
        if (frame->layer && frame->compId == compId && frame->layerId == layerId) {
            if (composition)
                *composition = frame->composition;
            return frame->layer;
        }
    }
    const model::Composition* found = thread.snapshot.compositionById(compId);
    if (composition)
        *composition = found;
    return found ? found->layerById(layerId) : nullptr;
}

// What the property invokables look up first; `property` is null when any step failed.
struct PropertyLookup
{
    // composition and layer can be set while property is null, for instance when the layer exists
    // but has no property at that path.
    const model::Composition* composition = nullptr;
    const model::Layer* layer = nullptr;
    const model::Property* property = nullptr;

    explicit operator bool() const { return property != nullptr; }
};

// Raises the script error for a missing composition, layer or property; the caller returns its neutral value.
PropertyLookup lookupProperty(ThreadEngine& thread, double c, double l, const QString& path)
{
    PropertyLookup found;
    found.layer = lookupLayer(thread, c, l, &found.composition);
    if (found.layer)
        found.property = found.layer->property(path);
    // One error message covers all three failures and names only the path.
    if (!found.property)
        thread.scriptEngine->throwError(QStringLiteral("the property \"%1\" does not exist").arg(path));
    return found;
}

} // namespace

} // namespace expressions

using namespace expressions;

// Every method dereferences m_thread without a check, so it must stay non-null for as long as the
// bridge is used.
Bridge::Bridge(expressions::ThreadEngine* thread) : m_thread(thread) {}

QJSValue Bridge::propValue(double c, double l, const QString& path, double t)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    if (!found)
        return QJSValue();
    const model::ValueType type = found.property->meta().valueType;
    if (!m_thread->stack.isEmpty()) {
        const EvaluationFrame& top = m_thread->stack.constLast();
        // The expression reads its own property: the keyframed value, so no evaluation recurses.
        if (top.compId == found.composition->id && top.layerId == found.layer->id && top.path == path)
            return toScriptValue(found.property->valueAtTime(t), type);
    }
    // Any other property is evaluated at time t through a context for its own composition and the
    // thread's owner. A property with its own expression may be evaluated in turn; the stack check
    // above stops the self-read case.
    const model::EvalContext context(m_thread->snapshot, found.composition->id, t, m_thread->owner);
    // When the layer's separated flag is set, position is computed by layerPosition instead of
    // evaluate.
    if (found.layer->separated && path == u"transform.position") {
        const QPointF position = context.layerPosition(*found.layer);
        return pointValue(*m_thread->scriptEngine, position.x(), position.y());
    }
    return toScriptValue(context.evaluate(found.layer, path, *found.property), type);
}

// Shapes the velocity by value type: 2D as [x, y], 3D through toScriptValue, a colour as four
// numbers with missing entries read as 0, and anything else as one number. It reads velocityAtTime
// on the property directly, not through an EvalContext as propValue does.
QJSValue Bridge::propVelocity(double c, double l, const QString& path, double t)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    if (!found)
        return QJSValue();
    const model::ValueType type = found.property->meta().valueType;
    const QVariant velocity = found.property->velocityAtTime(t);
    switch (type) {
    case model::ValueTypeVec2: {
        const QPointF v = velocity.toPointF();
        return pointValue(*m_thread->scriptEngine, v.x(), v.y());
    }
    case model::ValueTypeVec3:
        return toScriptValue(velocity, type);
    case model::ValueTypeColor: {
        const QVariantList list = velocity.toList();
        QJSValue array = m_thread->scriptEngine->newArray(4);
        for (int i = 0; i < 4; ++i)
            array.setProperty(quint32(i), list.value(i, 0.0).toDouble());
        return array;
    }
    default:
        return QJSValue(velocity.toDouble());
    }
}

// 0 when the lookup fails, after the script error has been raised.
double Bridge::propSpeed(double c, double l, const QString& path, double t)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    return found ? found.property->speedAtTime(t) : 0.0;
}

// 0 both for a missing property, with an error, and for a property without keyframes.
int Bridge::numKeys(double c, double l, const QString& path)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    return found ? int(found.property->keyframes.size()) : 0;
}

QString Bridge::propName(double c, double l, const QString& path)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    return found ? found.property->meta().displayName : QString();
}

// Keys are 1-based for scripts. An index out of range raises an error naming the count; index 4 on
// three keyframes, for example, reports 3.
double Bridge::keyTime(double c, double l, const QString& path, int index)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    if (!found)
        return 0.0;
    const qsizetype count = found.property->keyframes.size();
    if (index < 1 || index > count) {
        m_thread->scriptEngine->throwError(
            QStringLiteral("key %1 does not exist (the property has %2 keyframes)").arg(index).arg(count));
        return 0.0;
    }
    return found.property->keyframes.at(index - 1).t;
}

// Unlike keyTime, an index out of range returns undefined without raising an error.
QJSValue Bridge::keyValue(double c, double l, const QString& path, int index)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    if (!found || index < 1 || index > found.property->keyframes.size())
        return QJSValue();
    return toScriptValue(found.property->keyframes.at(index - 1).v, found.property->meta().valueType);
}

QJSValue Bridge::keyTimes(double c, double l, const QString& path)
{
    // Made before the lookup may raise its error, so nothing runs in the engine while the error is pending.
    QJSValue empty = m_thread->scriptEngine->newArray(0);
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    if (!found)
        return empty;
    const QList<model::Keyframe>& keys = found.property->keyframes;
    // The array holds each keyframe's t field, in stored order.
    QJSValue array = m_thread->scriptEngine->newArray(uint(keys.size()));
    for (qsizetype i = 0; i < keys.size(); ++i)
        array.setProperty(quint32(i), keys.at(i).t);
    return array;
}

// nearestKeyIndex is 0-based, so one is added for the script's 1-based keys. An empty keyframe
// list is caught first with its own error.
int Bridge::nearestKey(double c, double l, const QString& path, double t)
{
    const PropertyLookup found = lookupProperty(*m_thread, c, l, path);
    if (!found)
        return 0;
    if (found.property->keyframes.isEmpty()) {
        m_thread->scriptEngine->throwError(QStringLiteral("nearestKey: the property has no keyframes"));
        return 0;
    }
    return found.property->nearestKeyIndex(t) + 1;
}

// The composition id is ignored, so the same layer id and path give the same seed in every
// composition. The 30-bit mask keeps the result between 0 and 1073741823.
double Bridge::propSeed(double c, double l, const QString& path)
{
    Q_UNUSED(c);
    return double(fmix32(hashCombine(hash64(truncateToInt64(l)), pathHash(path))) & 0x3fffffffu);
}

// One-dimensional value noise: values at integers i and i + 1, hashed with the seed, are blended
// by the smoothed fraction. Example: x = 2.5 gives i = 2 and w = 0.5, the mean of the values at 2
// and 3. x = -0.25 gives i = -1, fraction 0.75 and w = 0.84375, mostly the value at 0. The result
// lies in [-1, 1).
double Bridge::noise1(double seed, double x)
{
    const quint32 s = low32(seed);
    const double floorX = std::floor(x);
    const qint64 i = truncateToInt64(floorX);
    const double w = smoothWeight(x - floorX);
    const auto lattice = [s](qint64 k) { return unit(fmix32(hashCombine(s, hash64(k)))); };
    return lattice(nextInteger(i)) * w + lattice(i) * (1.0 - w);
}

// Value noise over the eight corners of the unit cell holding (x, y, z), blended along x, then y,
// then z with smoothed weights. No seed is taken, so equal coordinates give equal results for
// every caller.
double Bridge::noise3(double x, double y, double z)
{
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const qint64 i0 = truncateToInt64(fx), j0 = truncateToInt64(fy), k0 = truncateToInt64(fz);
    const qint64 i1 = nextInteger(i0), j1 = nextInteger(j0), k1 = nextInteger(k0);
    const double wx = smoothWeight(x - fx), wy = smoothWeight(y - fy), wz = smoothWeight(z - fz);

    const auto alongX = [&](qint64 j, qint64 k) { return mix(noiseLattice3(i0, j, k), noiseLattice3(i1, j, k), wx); };
    const double front = mix(alongX(j0, k0), alongX(j1, k0), wy);
    const double back = mix(alongX(j0, k1), alongX(j1, k1), wy);
    return mix(front, back, wz);
}

// The seed mixes the layer id and path, then the user seed; the composition id serves only to read
// the frame rate. Timeless seeds stop there, so they ignore time entirely.
double Bridge::randomSeed(double c, double l, const QString& path, double userSeed, bool timeless, double time)
{
    const quint32 s1 = fmix32(hashCombine(hash64(truncateToInt64(l)), pathHash(path)));
    const quint32 s2 = fmix32(hashCombine(s1, low32(userSeed)));
    if (timeless)
        return double(s2 & 0x3fffffffu);
    // The frame number is the floor of time times frame rate. The 1e-6 nudge keeps a time on a
    // frame boundary from flooring to the previous frame through rounding error; 0.1 s at 30 fps
    // gives 3.000001, which is frame 3. A composition that cannot be found falls back to 30 fps.
    double frames = time * 30.0 + 1e-6;
    if (const model::Composition* composition = m_thread->snapshot.compositionById(truncateToInt64(c)))
        frames = time * composition->frameRate.numerator / composition->frameRate.denominator + 1e-6;
    const qint64 frame = truncateToInt64(std::floor(frames));
    return double(fmix32(hashCombine(s2, hash64(frame))) & 0x3fffffffu);
}

// Uniform number in [0, 1) from a seed and a counter. The counter is offset and mixed, combined
// with the seed and mixed again, and its top 24 bits are scaled, so the largest result is 16777215
// / 16777216. Equal seed and counter always give the same number.
double Bridge::rand(double seed, double counter)
{
    const quint32 x = hashCombine(low32(seed), fmix32(low32(counter) + 0x7f4a7c15u));
    return double(fmix32(x) >> 8) * kTwoToMinus24;
}

// The id of the composition item with that name, as a double; 0 when no such item exists or it
// holds no composition.
double Bridge::findComp(const QString& name)
{
    const model::Item* item = m_thread->snapshot.itemByName(name, model::ItemTypeComposition);
    return item && item->composition ? double(item->id) : 0.0;
}

// With byIndex, the key is a 1-based number rounded to the nearest integer, so "2.4" selects layer
// 2 and "2.5" selects layer 3. Non-numbers, infinities and indices outside 1..count give 0.
// Otherwise the first layer, in order, whose display name equals the key exactly wins.
double Bridge::findLayer(double c, const QString& key, bool byIndex)
{
    const model::Composition* composition = m_thread->snapshot.compositionById(truncateToInt64(c));
    if (!composition)
        return 0.0;
    if (byIndex) {
        bool ok = false;
        const double number = key.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return 0.0;
        const double index = std::round(number);
        if (index < 1.0 || index > double(composition->layers.size()))
            return 0.0;
        return double(composition->layers.at(qsizetype(index) - 1)->id);
    }
    for (const auto& layer : composition->layers) {
        if (m_thread->snapshot.layerDisplayName(*layer) == key)
            return double(layer->id);
    }
    return 0.0;
}

// A missing composition yields an empty object rather than an error. The name comes from the item
// looked up with the same id, and pixelAspect is always 1.
QJSValue Bridge::compInfo(double c)
{
    QJSEngine& engine = *m_thread->scriptEngine;
    QJSValue info = engine.newObject();
    const Id id = truncateToInt64(c);
    const model::Composition* composition = m_thread->snapshot.compositionById(id);
    if (!composition)
        return info;
    const model::Item* item = m_thread->snapshot.itemById(id);
    info.setProperty(QStringLiteral("numLayers"), int(composition->layers.size()));
    info.setProperty(QStringLiteral("width"), composition->size.width());
    info.setProperty(QStringLiteral("height"), composition->size.height());
    info.setProperty(QStringLiteral("duration"), composition->duration);
    info.setProperty(QStringLiteral("frameDuration"), frameDuration(composition->frameRate));
    info.setProperty(QStringLiteral("name"), item ? item->name : QString());
    info.setProperty(QStringLiteral("displayStartTime"), composition->startTimecode);
    info.setProperty(QStringLiteral("pixelAspect"), 1);
    info.setProperty(QStringLiteral("bgColor"), toScriptValue(composition->background, model::ValueTypeColor));
    info.setProperty(QStringLiteral("shutterAngle"), composition->shutterAngle);
    info.setProperty(QStringLiteral("shutterPhase"), composition->shutterPhase);
    return info;
}

// hasParent needs a non-zero parent id that names a layer in the same composition, while parentId
// reports the stored id either way. The index is made 1-based, and hasVideo holds for every layer
// type except null and audio.
QJSValue Bridge::layerInfo(double c, double l)
{
    QJSValue info = m_thread->scriptEngine->newObject();
    const model::Composition* composition = nullptr;
    const model::Layer* layer = lookupLayer(*m_thread, c, l, &composition);
    if (!layer)
        return info;
    const model::ProjectSnapshot& snapshot = m_thread->snapshot;
    const QSizeF size = model::layerOrCompositionSize(snapshot, *composition, *layer);
    const bool hasParent = layer->parent != 0 && composition->layerById(layer->parent);
    info.setProperty(QStringLiteral("inPoint"), layer->in);
    info.setProperty(QStringLiteral("outPoint"), layer->out);
    info.setProperty(QStringLiteral("startTime"), layer->startTime);
    info.setProperty(QStringLiteral("stretch"), layer->stretch);
    info.setProperty(QStringLiteral("width"), size.width());
    info.setProperty(QStringLiteral("height"), size.height());
    info.setProperty(QStringLiteral("index"), composition->layerIndex(layer->id) + 1);
    info.setProperty(QStringLiteral("name"), snapshot.layerDisplayName(*layer));
    info.setProperty(QStringLiteral("hasParent"), hasParent);
    info.setProperty(QStringLiteral("parentId"), double(layer->parent));
    info.setProperty(QStringLiteral("hasVideo"),
                     layer->type != model::LayerTypeNull && layer->type != model::LayerTypeAudio);
    info.setProperty(QStringLiteral("hasAudio"), layer->switches.audio);
    return info;
}

bool Bridge::layerActive(double c, double l, double t)
{
    const model::Layer* layer = lookupLayer(*m_thread, c, l);
    // Active means the video switch is on and t lies in the half-open range [in, out), so a layer
    // is already inactive at its out point.
    return layer && layer->switches.video && layer->in <= t && t < layer->out;
}

// null when the layer or its source item is missing. A composition source reports only its name
// and compId. Other sources report a size, a duration (0 unless footage) and a frame duration from
// the footage rate, its override when set, or else from the layer's composition.
QJSValue Bridge::layerSource(double c, double l)
{
    const model::Composition* composition = nullptr;
    const model::Layer* layer = lookupLayer(*m_thread, c, l, &composition);
    const model::Item* source = layer ? m_thread->snapshot.itemById(layer->source) : nullptr;
    if (!source)
        return QJSValue(QJSValue::NullValue);
    QJSValue info = m_thread->scriptEngine->newObject();
    info.setProperty(QStringLiteral("name"), source->name);
    if (source->type == model::ItemTypeComposition && source->composition) {
        info.setProperty(QStringLiteral("compId"), double(source->id));
        return info;
    }
    const QSizeF size = m_thread->snapshot.layerSize(*layer);
    const bool footage = source->type == model::ItemTypeFootage;
    info.setProperty(QStringLiteral("width"), size.width());
    info.setProperty(QStringLiteral("height"), size.height());
    info.setProperty(QStringLiteral("duration"), footage ? model::footageDuration(source->footage) : 0.0);
    double duration = frameDuration(composition->frameRate);
    if (footage) {
        const model::ItemFootage& f = source->footage;
        duration = frameDuration(f.frameRateOverridden ? f.frameRateOverride : f.frameRate);
    }
    info.setProperty(QStringLiteral("frameDuration"), duration);
    info.setProperty(QStringLiteral("pixelAspect"), 1);
    return info;
}

// A composition that cannot be found yields an empty array rather than an error.
QJSValue Bridge::compMarkers(double c)
{
    const model::Composition* composition = m_thread->snapshot.compositionById(truncateToInt64(c));
    return markerList(*m_thread->scriptEngine, composition ? composition->markers : QList<model::Marker>());
}

QJSValue Bridge::layerMarkers(double c, double l)
{
    const model::Layer* layer = lookupLayer(*m_thread, c, l);
    // A layer that cannot be found yields an empty array rather than an error.
    return markerList(*m_thread->scriptEngine, layer ? layer->markers : QList<model::Marker>());
}

// Maps a layer point to composition space at time t; without a layer, the point comes back
// unchanged.
QJSValue Bridge::toComp(double c, double l, double x, double y, double t)
{
    const model::Composition* composition = nullptr;
    const model::Layer* layer = lookupLayer(*m_thread, c, l, &composition);
    QPointF point(x, y);
    if (layer) {
        const model::EvalContext context(m_thread->snapshot, composition->id, t, m_thread->owner);
        point = context.layerToCompTransform(*layer).map(point);
    }
    return pointValue(*m_thread->scriptEngine, point.x(), point.y());
}

QJSValue Bridge::fromComp(double c, double l, double x, double y, double t)
{
    const model::Composition* composition = nullptr;
    const model::Layer* layer = lookupLayer(*m_thread, c, l, &composition);
    QPointF point(x, y);
    if (layer) {
        const model::EvalContext context(m_thread->snapshot, composition->id, t, m_thread->owner);
        // A transform that cannot be inverted (a scale of 0) gives the identity, leaving the point as it is.
        point = context.layerToCompTransform(*layer).inverted().map(point);
    }
    return pointValue(*m_thread->scriptEngine, point.x(), point.y());
}

// Resolves one step of a script's property path: given a group address and a key, it returns a
// "G:" group tag, a "P:" property tag or an empty string. At the layer root only five names are
// accepted, after normalizing, so "Effects" gives "G:effects". Deeper groups dispatch on the first
// '/'-separated part.
QString Bridge::child(double c, double l, const QString& group, const QString& key)
{
    const model::Layer* layer = lookupLayer(*m_thread, c, l);
    if (!layer)
        return {};
    const QString normKey = normalizeKey(key);
    if (group.isEmpty()) {
        static const QStringList kGroups = {QStringLiteral("transform"), QStringLiteral("effects"),
                                            QStringLiteral("masks"), QStringLiteral("contents"),
                                            QStringLiteral("text")};
        return kGroups.contains(normKey) ? QLatin1String("G:") + normKey : QString();
    }
    if (group == u"transform")
        return findPropertyKey(layer->transform, QStringLiteral("transform."), QString(), key);

    const QStringList parts = group.split(u'/');
    const QString& head = parts.at(0);
    // Effects and masks share one pattern. A single part picks a member, and two or more parts
    // read a property of the member whose id is parts[1], tagged under the full group path.
    if (head == u"effects") {
        if (parts.size() == 1) {
            const model::Effect* effect = findEffect(layer->effects, key);
            return effect ? groupTag(head, effect->id) : QString();
        }
        const model::Effect* effect = memberById(layer->effects, parts.at(1));
        return effect ? findPropertyKey(effect->params, group + u'/', QString(), key) : QString();
    }
    if (head == u"masks") {
        if (parts.size() == 1) {
            const model::Mask* mask = findMember(layer->masks, key);
            return mask ? groupTag(head, mask->id) : QString();
        }
        const model::Mask* mask = memberById(layer->masks, parts.at(1));
        return mask ? findPropertyKey(mask->properties, group + u'/', QString(), key) : QString();
    }
    if (head == u"contents")
        return childOfContents(*layer, parts, key);
    if (group == u"text")
        return childOfText(*layer, key);
    if (group == u"text/pathOptions")
        return findPropertyKey(layer->text.properties, QStringLiteral("text."), QStringLiteral("pathOptions."), key);
    if (group == u"text/moreOptions")
        return findPropertyKey(layer->text.properties, QStringLiteral("text."), QStringLiteral("moreOptions."), key);
    if (head == u"text.animators")
        return childOfAnimators(*layer, group, parts, key);
    return {};
}

// Numbered members are named first: an effect by effectName, a mask or animator by its name, a
// shape node by its name, or "Transform" for its transform subgroup. Unresolved ids fall through,
// so "text.animators/99" becomes "Text" and "effects/99" returns the group string itself.
QString Bridge::groupName(double c, double l, const QString& group)
{
    const model::Layer* layer = lookupLayer(*m_thread, c, l);
    if (!layer)
        return {};
    const QStringList parts = group.split(u'/');
    const QString& head = parts.at(0);
    if (parts.size() >= 2) {
        if (head == u"effects") {
            if (const model::Effect* effect = memberById(layer->effects, parts.at(1)))
                return effectName(*effect);
        } else if (head == u"masks") {
            if (const model::Mask* mask = memberById(layer->masks, parts.at(1)))
                return mask->name;
        } else if (head == u"contents") {
            if (const model::ShapeNode* node = layer->shapeNodeById(parseId(parts.at(1))))
                return parts.size() >= 3 ? QStringLiteral("Transform") : node->name;
        } else if (head == u"text.animators") {
            if (const model::TextAnimator* animator = memberById(layer->text.animators, parts.at(1)))
                return animator->name;
        }
    }
    if (group == u"transform")
        return QStringLiteral("Transform");
    if (group == u"effects")
        return QStringLiteral("Effects");
    if (group == u"masks")
        return QStringLiteral("Masks");
    if (group == u"contents")
        return QStringLiteral("Contents");
    if (group.startsWith(u"text"))
        return QStringLiteral("Text");
    return group;
}

// Counts members for the four top-level groups, for "effects/ID" (its parameters) and for
// "contents/ID" (its child nodes). Every other group, including masks and text groups, counts 0.
int Bridge::groupCount(double c, double l, const QString& group)
{
    const model::Layer* layer = lookupLayer(*m_thread, c, l);
    if (!layer)
        return 0;
    if (group == u"effects")
        return int(layer->effects.size());
    if (group == u"masks")
        return int(layer->masks.size());
    if (group == u"contents")
        return int(layer->contents.size());
    if (group == u"transform")
        return int(layer->transform.size());
    const QStringList parts = group.split(u'/');
    if (parts.size() != 2)
        return 0;
    if (parts.at(0) == u"effects") {
        const model::Effect* effect = memberById(layer->effects, parts.at(1));
        return effect ? int(effect->params.size()) : 0;
    }
    if (parts.at(0) == u"contents") {
        const model::ShapeNode* node = layer->shapeNodeById(parseId(parts.at(1)));
        return node ? int(node->contents.size()) : 0;
    }
    return 0;
}

QString Bridge::parentGroup(double c, double l, const QString& path, int n)
{
    // The chain needs the layer only to find the shape groups around a node.
    const QStringList chain = parentChain(lookupLayer(*m_thread, c, l), path);
    // n counts up from 1. An n outside the chain, which includes any n for an empty chain, returns
    // "L". A missing layer only leaves the enclosing shape groups out of the chain.
    if (n < 1 || n > chain.size())
        return QStringLiteral("L");
    return chain.at(n - 1);
}

// Converts a stored value by its declared type: plain numbers for scalar, angle and percent, and
// arrays of 2, 3 or 4 numbers for 2D, 3D and colour, with colour channels as fractions from 0 to
// 1. A layer value becomes its id as a double, and unknown types become null.
QJSValue Bridge::toScriptValue(const QVariant& value, model::ValueType type) const
{
    QJSEngine& engine = *m_thread->scriptEngine;
    switch (type) {
    case model::ValueTypeScalar:
    case model::ValueTypeAngle:
    case model::ValueTypePercent:
        return QJSValue(value.toDouble());
    case model::ValueTypeVec2: {
        const QPointF point = value.toPointF();
        return pointValue(engine, point.x(), point.y());
    }
    case model::ValueTypeVec3: {
        const QVector3D vector = value.value<QVector3D>();
        QJSValue array = engine.newArray(3);
        array.setProperty(0, double(vector.x()));
        array.setProperty(1, double(vector.y()));
        array.setProperty(2, double(vector.z()));
        return array;
    }
    case model::ValueTypeColor: {
        const QColor color = value.value<QColor>();
        QJSValue array = engine.newArray(4);
        array.setProperty(0, double(color.redF()));
        array.setProperty(1, double(color.greenF()));
        array.setProperty(2, double(color.blueF()));
        array.setProperty(3, double(color.alphaF()));
        return array;
    }
    case model::ValueTypeBool:
        return QJSValue(value.toBool());
    case model::ValueTypeEnum:
        return QJSValue(value.toInt());
    case model::ValueTypeText:
        // A text value may hold a TextDocument, of which only the text is passed on, or anything
        // convertible to a string.
        if (value.metaType() == QMetaType::fromType<model::TextDocument>())
            return QJSValue(value.value<model::TextDocument>().text);
        return QJSValue(value.toString());
    case model::ValueTypeLayer:
        return QJSValue(double(value.toLongLong()));
    default:
        return QJSValue(QJSValue::NullValue);
    }
}

} // namespace qv::render
