// The members of Property that read or shape the keyframed value at a time: interpolation, velocity, the motion
// path and the key edits that need the value at a time.

#include "model/bezier_arc_table.h"
#include "model/color.h"
#include "model/gradient.h"
#include "model/interpolation_p.h"
#include "model/path_shape.h"
#include "model/property.h"
#include "model/segment_curve.h"

#include <QColor>
#include <QPainterPath>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

namespace qv::model {

namespace {

// Spatial segments are read every frame with the same keys, and a table costs 256 curve samples. Each thread keeps a
// few tables keyed by the exact control points: unchanged keys hit, an edited key simply misses. Being per thread,
// a shared const property can be read from many render threads without locks.
class ArcTableCache
{
public:
    // Looks up one slot by hashing the eight coordinates and rebuilds that slot's table when it is
    // empty or holds other control points. Each key has exactly one slot, so two segments whose
    // keys share a slot evict each other and rebuild on every alternating call.
    const BezierArcTable& table(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3)
    {
        const Key key{p0.x(), p0.y(), c1.x(), c1.y(), c2.x(), c2.y(), p3.x(), p3.y()};
        Slot& slot = m_slots[slotIndex(key)];
        // Exact comparison: any change of a control point, however small, rebuilds the table.
        if (!slot.table || slot.key != key) {
            // Rebuilding happens in place, so a reference returned earlier for this slot now
            // refers to the new table. This is why callers may use the reference only until their
            // next call.
            slot.table.emplace(p0, c1, c2, p3);
            slot.key = key;
        }
        return *slot.table;
    }

private:
    using Key = std::array<double, 8>;
    // The mask in slotIndex relies on this: with 32 slots, `kSlots - 1` keeps the low five bits of
    // the hash.
    static constexpr std::size_t kSlots = 32; // a power of two

    struct Slot
    {
        Key key{};
        // Stays empty until the slot's first lookup, so a freshly made cache builds a table on
        // every first use.
        std::optional<BezierArcTable> table;
    };

    // Mixes the raw bit pattern of each coordinate into the hash. Equal values with different
    // bits, such as 0.0 and -0.0, can land in different slots, which costs only a rebuild.
    static std::size_t slotIndex(const Key& key)
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (const double v : key) {
            h ^= std::bit_cast<std::uint64_t>(v);
            h *= 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        return static_cast<std::size_t>(h) & (kSlots - 1);
    }

    std::array<Slot, kSlots> m_slots;
};

// The reference is valid until this thread's next call.
const BezierArcTable& cachedArcTable(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p3)
{
    // Created lazily, once per thread, on that thread's first spatial lookup. The 32 slots then
    // live as long as the thread.
    thread_local std::unique_ptr<ArcTableCache> cache;
    if (!cache)
        cache = std::make_unique<ArcTableCache>();
    return cache->table(p0, c1, c2, p3);
}

bool holdsPath(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<PathShape>();
}

bool holdsGradient(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<Gradient>();
}

} // namespace

// Needs keys sorted by time. Before the first key or after the last, the end key's value is held.
// In between, upper_bound finds the first key strictly later than t. For keys at 0, 1 and 2 with t
// = 1, that is the key at 2, so the segment 1→2 is used. Because t lies strictly inside the range,
// `next` is never the first key or the end.
QVariant Property::valueAtTime(double t) const
{
    if (keyframes.isEmpty())
        return value;
    const Keyframe& first = keyframes.front();
    const Keyframe& last = keyframes.back();
    if (t <= first.t)
        return first.v;
    if (t >= last.t)
        return last.v;
    const auto next = std::upper_bound(keyframes.cbegin(), keyframes.cend(), t,
                                       [](double time, const Keyframe& key) { return time < key.t; });
    return interpolate(*(next - 1), *next, t);
}

// A hold on the outgoing side freezes the segment at its start value. Otherwise per-dimension
// types run one SegmentCurve per component, each with its own ease entry. The remaining types turn
// the eased progress into a blend along a distance.
QVariant Property::interpolate(const Keyframe& from, const Keyframe& to, double t) const
{
    if (from.outInterpolation == InterpolationHold)
        return from.v;
    const ValueType type = meta().valueType;

    if (interpolatesPerDimension()) {
        const QList<double> a = valueComponents(from.v, type);
        const QList<double> b = valueComponents(to.v, type);
        QList<double> result(a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            const SegmentCurve curve(from.t, to.t, a.at(i), componentOrZero(b, i), from.outInterpolation,
                                     easeEntry(from.easeOut, i), to.inInterpolation, easeEntry(to.easeIn, i));
            result[i] = curve.valueAt(t);
        }
        return valueFromComponents(result, type);
    }

    switch (type) {
    case ValueTypeVec2: {
        // Spatial: the ease shapes the distance travelled along the curve.
        const QPointF a = from.v.toPointF();
        const QPointF b = to.v.toPointF();
        // The control points are each key's tangent offset added to its position, the same curve
        // motionPath draws.
        const BezierArcTable& table = cachedArcTable(a, a + from.to, b + to.ti, b);
        const double length = table.length();
        // Also catches a NaN length, so a degenerate segment holds its start point.
        if (!(length > 0.0))
            return from.v;
        const double progress = segmentProgress(from, to, t, length);
        return table.pointAtDistance(std::clamp(progress * length, 0.0, length));
    }
    case ValueTypeVec3: {
        const QVector3D a = from.v.value<QVector3D>();
        const QVector3D b = to.v.value<QVector3D>();
        const double dx = double(b.x()) - a.x();
        const double dy = double(b.y()) - a.y();
        const double dz = double(b.z()) - a.z();
        // The straight-line distance scales the ease. The result is always a point on the straight
        // segment, scaled by progress.
        const double progress = segmentProgress(from, to, t, std::sqrt(dx * dx + dy * dy + dz * dz));
        return QVector3D(float(a.x() + dx * progress), float(a.y() + dy * progress), float(a.z() + dz * progress));
    }
    case ValueTypeColor: {
        const double progress =
            segmentProgress(from, to, t, colorDistance(from.v.value<QColor>(), to.v.value<QColor>()));
        const QList<double> a = valueComponents(from.v, type);
        const QList<double> b = valueComponents(to.v, type);
        QList<double> result(a.size());
        for (qsizetype i = 0; i < a.size(); ++i)
            result[i] = a.at(i) + (componentOrZero(b, i) - a.at(i)) * progress;
        return valueFromComponents(result, type);
    }
    // Paths and gradients have no natural distance, so their progress is computed against a length
    // of 1.0.
    case ValueTypePath:
        // Paths of different structure do not blend: interpolatePath keeps the first one.
        if (!holdsPath(from.v) || !holdsPath(to.v))
            return from.v;
        return QVariant::fromValue(
            interpolatePath(from.v.value<PathShape>(), to.v.value<PathShape>(), segmentProgress(from, to, t, 1.0)));
    case ValueTypeGradient:
        if (!holdsGradient(from.v) || !holdsGradient(to.v))
            return from.v;
        return QVariant::fromValue(
            interpolateGradient(from.v.value<Gradient>(), to.v.value<Gradient>(), segmentProgress(from, to, t, 1.0)));
    default:
        // Discrete values step when the next key is reached.
        return from.v;
    }
}

// Estimates velocity as a finite difference of valueAtTime inside a single segment. Fewer than two
// keys, or a t outside the keys, gives zero velocity. A type with zero dimensions gives an invalid
// QVariant.
QVariant Property::velocityAtTime(double t) const
{
    const ValueType type = meta().valueType;
    const int dimensions = valueTypeDimensions(type);
    if (dimensions == 0)
        return {};
    QList<double> velocity(dimensions, 0.0);
    const qsizetype count = keyframes.size();
    if (count >= 2 && t >= keyframes.front().t && t <= keyframes.back().t) {
        // At a key's own time the segment ending there is used, so the difference never straddles a key.
        const auto atOrAfter = std::lower_bound(keyframes.cbegin(), keyframes.cend(), t,
                                                [](const Keyframe& key, double time) { return key.t < time; });
        // lower_bound finds the first key at or after t, and the step back with clamping picks its
        // segment. At t equal to the first key, this still yields segment 0.
        const qsizetype k = std::clamp<qsizetype>((atOrAfter - keyframes.cbegin()) - 1, 0, count - 2);
        const double a = keyframes.at(k).t;
        const double b = keyframes.at(k + 1).t;
        // The step is at most 0.0001 and at most a quarter of the segment. For keys at 0 and 1
        // with t = 0.5, the sample times are 0.4999 and 0.5001. At t = 0 the lower sample clamps
        // to 0, so the difference becomes one-sided.
        const double h = std::min((b - a) * 0.25, 0.0001);
        const double hi = std::min(t + h, b);
        const double lo = std::max(t - h, a);
        // Fails only when the segment has no length, which leaves the velocity at zero.
        if (hi > lo) {
            const QList<double> upper = valueComponents(valueAtTime(hi), type);
            const QList<double> lower = valueComponents(valueAtTime(lo), type);
            for (int i = 0; i < dimensions; ++i)
                velocity[i] = (componentOrZero(upper, i) - componentOrZero(lower, i)) / (hi - lo);
        }
    }
    // Colour rates are not rebuilt into a colour. Each component rate is multiplied by 255 and
    // returned as a plain list of doubles, and speedAtTime reads that list back.
    if (type == ValueTypeColor) {
        QVariantList list;
        list.reserve(dimensions);
        for (const double v : velocity)
            list.append(v * 255.0);
        return list;
    }
    return valueFromComponents(velocity, type);
}

// Returns the Euclidean length of velocityAtTime's components, or 0 when there is no velocity.
double Property::speedAtTime(double t) const
{
    const QVariant velocity = velocityAtTime(t);
    if (!velocity.isValid())
        return 0.0;
    double sum = 0.0;
    if (meta().valueType == ValueTypeColor) {
        for (const QVariant& entry : velocity.toList())
            sum += entry.toDouble() * entry.toDouble();
    } else {
        for (const double c : valueComponents(velocity, meta().valueType))
            sum += c * c;
    }
    return std::sqrt(sum);
}

// Draws one cubic per segment with the same control points the spatial interpolation uses. A
// single key yields only a move to its point.
QPainterPath Property::motionPath() const
{
    QPainterPath path;
    if (!isSpatialVec2() || keyframes.isEmpty())
        return path;
    path.moveTo(keyframes.front().v.toPointF());
    for (qsizetype k = 0; k + 1 < keyframes.size(); ++k) {
        const Keyframe& a = keyframes.at(k);
        const Keyframe& b = keyframes.at(k + 1);
        const QPointF end = b.v.toPointF();
        path.cubicTo(a.v.toPointF() + a.to, end + b.ti, end);
    }
    return path;
}

// Returns the existing key's index if one sits at t. Otherwise it samples the current value, so
// adding the key leaves the value at t unchanged.
int Property::addKeyAt(double t)
{
    const int existing = keyIndexAt(t);
    if (existing >= 0)
        return existing;
    Keyframe key;
    key.t = t;
    key.v = valueAtTime(t);
    key.spatialAuto = meta().spatial;
    // A key put into a held segment must not start a blend the hold did not have.
    const int previous = previousKeyIndex(t);
    // When the previous key holds, the new key holds on both sides. Segments before and after it
    // then keep stepping as before.
    if (previous >= 0 && keyframes.at(previous).outInterpolation == InterpolationHold) {
        key.inInterpolation = InterpolationHold;
        key.outInterpolation = InterpolationHold;
    }
    return setKeyframe(key);
}

// Without keys this writes the static value and returns -1. With keys it reuses or adds the key at
// t, overwrites that key's value, then renormalizes the list.
int Property::setValueAtTime(double t, const QVariant& v)
{
    if (keyframes.isEmpty()) {
        value = v;
        return -1;
    }
    int index = keyIndexAt(t);
    if (index < 0)
        index = addKeyAt(t);
    if (index >= 0 && index < keyframes.size())
        keyframes[index].v = v;
    normalizeKeyframes();
    return index;
}

void Property::setAnimated(bool on, double t)
{
    // Does nothing when the animated state already matches `on`.
    if (on == !keyframes.isEmpty())
        return;
    if (on) {
        // With no keys, valueAtTime returns the static value, so the first key starts from it.
        addKeyAt(t);
        return;
    }
    // Bakes the value at t into the static value before the keys are dropped.
    value = valueAtTime(t);
    keyframes.clear();
}

QVariant propertyValueAtTime(const QList<Property>& properties, QStringView id, double t)
{
    const Property* property = findProperty(properties, id);
    // An unknown id yields an invalid QVariant.
    return property ? property->valueAtTime(t) : QVariant();
}

} // namespace qv::model
