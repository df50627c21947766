/*
 * Implements Property: turning loosely typed input into the property's value type, keeping its
 * keyframe list sorted and consistent, and editing keys by index or by time. Most keyframe edits
 * end in normalizeKeyframes, which sorts, drops keys crowded within the key time tolerance, fits
 * the eases to the dimension count and computes automatic spatial tangents and eases. Index-based
 * edits act on positions valid before the call, and indexes can shift afterwards. Free functions
 * split values into numeric components and back, find and set properties by id in a list, and
 * measure colour distance.
 */
#include "model/property.h"

#include "model/bezier_arc_table.h"
#include "model/color.h"
#include "model/gradient.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/property_p.h"
#include "model/text_document.h"

#include <QColor>
#include <QSizeF>
#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv::model {

namespace {

// Times within kKeyTimeTolerance count as the same key time; a NaN time matches nothing.
bool withinKeyTolerance(double a, double b)
{
    return std::abs(a - b) <= kKeyTimeTolerance;
}

// NaN goes to the low bound instead of slipping through the comparisons.
double clampTo(double value, double low, double high)
{
    if (std::isnan(value))
        return low;
    return std::max(low, std::min(high, value));
}

bool isListInput(const QVariant& input)
{
    // String lists and JSON arrays count as lists too, so the vector coercions can read them
    // through toList.
    const int id = input.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList || id == QMetaType::QJsonArray;
}

// A number as Qt converts it; NaN is not a number here.
bool toNumber(const QVariant& input, double* out)
{
    bool ok = false;
    const double value = input.toDouble(&ok);
    if (!ok || std::isnan(value))
        return false;
    *out = value;
    return true;
}

// Exact type match without conversion; a type that merely converts does not count.
template <typename T> bool holds(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<T>();
}

// The result is an invalid QVariant; callers tell failure by the error text, or by the invalid
// value when error is null.
QVariant fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return QVariant();
}

// Accepts a point, a size or a list of two numbers. Both axes share one min and max; e.g. [10.4,
// 3] with integer meta and range 0..5 becomes (10, 3) after rounding and (5, 3) after clamping.
QVariant coerceVec2(const QVariant& input, const PropertyMeta& meta, QString* error)
{
    double x = 0.0;
    double y = 0.0;
    bool ok = true;
    switch (input.metaType().id()) {
    case QMetaType::QPoint:
    case QMetaType::QPointF: {
        const QPointF p = input.toPointF();
        x = p.x();
        y = p.y();
        break;
    }
    case QMetaType::QSize:
    case QMetaType::QSizeF: {
        const QSizeF s = input.toSizeF();
        x = s.width();
        y = s.height();
        break;
    }
    default:
        if (!isListInput(input)) {
            ok = false;
            break;
        }
        const QVariantList list = input.toList();
        ok = list.size() == 2 && toNumber(list.at(0), &x) && toNumber(list.at(1), &y);
        break;
    }
    if (!ok || std::isnan(x) || std::isnan(y))
        return fail(error, QStringLiteral("expected two numbers [x, y]"));
    if (meta.integer) {
        x = std::round(x);
        y = std::round(y);
    }
    return QPointF(clampTo(x, meta.min, meta.max), clampTo(y, meta.min, meta.max));
}

// An existing QVector3D passes as it is, without a range; list numbers are narrowed to float.
QVariant coerceVec3(const QVariant& input, QString* error)
{
    if (holds<QVector3D>(input))
        return input;
    if (isListInput(input)) {
        const QVariantList list = input.toList();
        double c[3] = {0.0, 0.0, 0.0};
        if (list.size() == 3 && toNumber(list.at(0), &c[0]) && toNumber(list.at(1), &c[1]) &&
            toNumber(list.at(2), &c[2]))
            return QVector3D(float(c[0]), float(c[1]), float(c[2]));
    }
    return fail(error, QStringLiteral("expected three numbers [x, y, z]"));
}

// Strings go through parseColor and anything else through QVariant conversion to QColor; a colour
// that is accepted is returned in RGB.
QVariant coerceColor(const QVariant& input, QString* error)
{
    QColor color;
    if (holds<QString>(input)) {
        if (!parseColor(input.toString(), &color))
            color = QColor();
    } else {
        QVariant converted = input;
        if (converted.convert(QMetaType::fromType<QColor>()))
            color = converted.value<QColor>();
    }
    if (!color.isValid())
        return fail(error, QStringLiteral("expected a colour"));
    return color.toRgb();
}

// Strings are matched against the choice ids, then the labels exactly, then the labels ignoring
// case; any other input is read as an integer index.
QVariant coerceEnum(const QVariant& input, const PropertyMeta& meta, QString* error)
{
    int index = -1;
    if (holds<QString>(input)) {
        // Words only: "2" is never read as an index.
        const QString word = input.toString();
        index = int(meta.choiceIds.indexOf(word));
        if (index < 0)
            index = int(meta.choiceLabels.indexOf(word));
        if (index < 0) {
            for (qsizetype i = 0; i < meta.choiceLabels.size(); ++i) {
                if (meta.choiceLabels.at(i).compare(word, Qt::CaseInsensitive) == 0) {
                    index = int(i);
                    break;
                }
            }
        }
    } else {
        bool ok = false;
        index = input.toInt(&ok);
        if (!ok)
            index = -1;
    }
    // With no choices listed, any non-negative index passes; e.g. three ids accept 0 to 2 and
    // refuse 3.
    const qsizetype choices = std::max(meta.choiceIds.size(), meta.choiceLabels.size());
    if (index >= 0 && (choices == 0 || index < choices))
        return index;
    const QStringList& listed = meta.choiceIds.isEmpty() ? meta.choiceLabels : meta.choiceIds;
    return fail(error, QStringLiteral("expected one of: %1").arg(listed.join(QStringLiteral(", "))));
}

// Difference of two unit components, on the 0..255 scale.
double colorComponentDifference(float a, float b)
{
    return (double(b) - double(a)) * 255.0;
}

} // namespace

// A null meta leaves the value invalid, and meta() then answers with a shared empty PropertyMeta.
Property::Property(std::shared_ptr<const PropertyMeta> meta) : metaPtr(std::move(meta))
{
    if (metaPtr)
        value = metaPtr->defaultValue;
}

const PropertyMeta& Property::meta() const
{
    static const PropertyMeta empty;
    return metaPtr ? *metaPtr : empty;
}

QVariant Property::coerceValue(const QVariant& input, QString* error) const
{
    const PropertyMeta& m = meta();
    switch (m.valueType) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent: {
        double number = 0.0;
        if (!toNumber(input, &number))
            return fail(error, QStringLiteral("expected a number"));
        // Rounds before clamping, so an integer property with range 0..10 turns 10.6 into 11 and
        // then 10.
        if (m.integer)
            number = std::round(number);
        return clampTo(number, m.min, m.max);
    }
    case ValueTypeVec2:
        return coerceVec2(input, m, error);
    case ValueTypeVec3:
        return coerceVec3(input, error);
    case ValueTypeColor:
        return coerceColor(input, error);
    case ValueTypeBool: {
        QVariant converted = input;
        // Anything that QVariant converts to bool is accepted.
        if (!converted.convert(QMetaType::fromType<bool>()))
            return fail(error, QStringLiteral("expected true or false"));
        return converted.toBool();
    }
    case ValueTypeEnum:
        return coerceEnum(input, m, error);
    case ValueTypePath:
        if (holds<PathShape>(input))
            return input;
        return fail(error, QStringLiteral("expected a path"));
    case ValueTypeText:
        if (holds<TextDocument>(input)) {
            TextDocument document = input.value<TextDocument>();
            document.normalizeRuns();
            return QVariant::fromValue(document);
        }
        if (holds<QString>(input)) {
            // Plain text keeps the styles of the document already there.
            TextDocument document = holds<TextDocument>(value) ? value.value<TextDocument>() : TextDocument();
            document.setText(input.toString());
            return QVariant::fromValue(document);
        }
        return fail(error, QStringLiteral("expected a text document"));
    case ValueTypeGradient:
        if (holds<Gradient>(input))
            return input;
        return fail(error, QStringLiteral("expected a gradient"));
    case ValueTypeMarker:
        if (holds<Marker>(input))
            return input;
        return fail(error, QStringLiteral("expected a marker"));
    case ValueTypeLayer: {
        bool ok = false;
        // Any non-negative integer passes; it is not checked against existing layers.
        const qint64 id = input.toLongLong(&ok);
        if (!ok || id < 0)
            return fail(error, QStringLiteral("expected a layer id"));
        return id;
    }
    case ValueTypeCustom:
        return input;
    }
    return fail(error, QStringLiteral("unsupported type"));
}

// A property with no keyframes and no expression is modified only when its value differs from the
// default.
bool Property::isModified() const
{
    return !keyframes.isEmpty() || !expression.isEmpty() || value != meta().defaultValue;
}

// Spatial vectors ease along their path as one dimension; a non-spatial Vec3 keeps three eases for
// each key.
int Property::easeDimensions() const
{
    const PropertyMeta& m = meta();
    switch (m.valueType) {
    case ValueTypeVec2:
        return m.spatial ? 1 : 2;
    case ValueTypeVec3:
        return m.spatial ? 1 : 3;
    default:
        return 1;
    }
}

// True where each component can be eased on its own; spatial vectors and non-numeric types get
// false.
bool Property::interpolatesPerDimension() const
{
    const PropertyMeta& m = meta();
    switch (m.valueType) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        return true;
    case ValueTypeVec2:
    case ValueTypeVec3:
        return !m.spatial;
    default:
        return false;
    }
}

bool Property::isSpatialVec2() const
{
    const PropertyMeta& m = meta();
    return m.spatial && m.valueType == ValueTypeVec2;
}

void Property::normalizeKeyframes()
{
    if (keyframes.isEmpty())
        return;

    // Checked first so that an already sorted list shared with a snapshot is not copied for nothing.
    const auto earlier = [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; };
    if (!std::is_sorted(keyframes.cbegin(), keyframes.cend(), earlier))
        std::stable_sort(keyframes.begin(), keyframes.end(), earlier);

    // Of two keys too close together the later one survives; a chain of close keys is judged against the
    // survivor, so 0, 0.7 and 1.4 microseconds keep 0 and 1.4.
    bool crowded = false;
    for (qsizetype i = 1; i < keyframes.size() && !crowded; ++i)
        crowded = withinKeyTolerance(keyframes.at(i).t, keyframes.at(i - 1).t);
    if (crowded) {
        QList<Keyframe> kept;
        kept.reserve(keyframes.size());
        for (qsizetype i = keyframes.size() - 1; i >= 0; --i) {
            if (kept.isEmpty() || !withinKeyTolerance(kept.constLast().t, keyframes.at(i).t))
                kept.append(keyframes.at(i));
        }
        // The backward walk collected keys from last to first, so the list is turned back to
        // ascending order.
        std::reverse(kept.begin(), kept.end());
        keyframes = kept;
    }

    const int dimensions = easeDimensions();
    const bool spatialVec2 = isSpatialVec2();
    const qsizetype count = keyframes.size();
    for (Keyframe& key : keyframes) {
        // After this loop each key has exactly one ease per dimension; resize adds default Eases
        // or drops the extras.
        if (key.easeIn.size() != dimensions)
            key.easeIn.resize(dimensions);
        if (key.easeOut.size() != dimensions)
            key.easeOut.resize(dimensions);
        // Only spatial Vec2 keys keep spatial tangents and flags; every other key has them reset.
        if (!spatialVec2) {
            key.ti = QPointF();
            key.to = QPointF();
            key.spatialAuto = false;
            key.spatialContinuous = false;
        }
    }

    // An automatic tangent points along the line from the previous key to the next, each a third
    // of the distance to its own neighbour; e.g. keys at (0,0), (3,4) and (6,0) give direction
    // (1,0), ti = (-5/3, 0) and to = (5/3, 0). The first and last keys keep zero tangents.
    if (spatialVec2) {
        for (qsizetype i = 0; i < count; ++i) {
            Keyframe& key = keyframes[i];
            if (!key.spatialAuto)
                continue;
            key.ti = QPointF();
            key.to = QPointF();
            if (i == 0 || i == count - 1)
                continue;
            const QPointF a = keyframes.at(i - 1).v.toPointF();
            const QPointF b = key.v.toPointF();
            const QPointF d = keyframes.at(i + 1).v.toPointF();
            const double w = std::hypot(d.x() - a.x(), d.y() - a.y());
            // When the previous and next keys are at the same place there is no direction, so the
            // tangents stay zero.
            if (w <= 1e-12)
                continue;
            const QPointF u = (d - a) / w;
            key.ti = -u * (std::hypot(b.x() - a.x(), b.y() - a.y()) / 3.0);
            key.to = u * (std::hypot(d.x() - b.x(), d.y() - b.y()) / 3.0);
        }
    }

    // Runs after the spatial tangents are set, because segmentDistance measures a Vec2 segment
    // along the curve through them. An auto-bezier key gets the same eases on both sides.
    for (qsizetype i = 0; i < count; ++i) {
        if (!keyframes.at(i).autoBezier)
            continue;
        QList<Ease> eases;
        eases.reserve(dimensions);
        for (int d = 0; d < dimensions; ++d)
            eases.append(autoEase(int(i), d));
        Keyframe& key = keyframes[i];
        key.inInterpolation = InterpolationBezier;
        key.outInterpolation = InterpolationBezier;
        key.easeIn = eases;
        key.easeOut = eases;
    }
}

// Replaces the key within tolerance of key.t or appends a new one; the index is looked up again
// after normalising, because sorting and crowd removal move keys.
int Property::setKeyframe(const Keyframe& key)
{
    const int existing = keyIndexAt(key.t);
    if (existing >= 0)
        keyframes[existing] = key;
    else
        keyframes.append(key);
    normalizeKeyframes();
    return keyIndexAt(key.t);
}

void Property::removeKey(int index)
{
    if (index < 0 || index >= keyframes.size())
        return;
    // Removing the only key leaves its value as the static value.
    if (keyframes.size() == 1)
        value = keyframes.constFirst().v;
    keyframes.removeAt(index);
    normalizeKeyframes();
}

void Property::setKeyframes(const QList<Keyframe>& keys)
{
    // Clearing every key keeps the first key's value as the static value.
    if (keys.isEmpty() && !keyframes.isEmpty())
        value = keyframes.constFirst().v;
    keyframes = keys;
    normalizeKeyframes();
}

void Property::convertKeyToLinear(int index)
{
    if (index < 0 || index >= keyframes.size())
        return;
    Keyframe& key = keyframes[index];
    key.inInterpolation = InterpolationLinear;
    key.outInterpolation = InterpolationLinear;
    key.autoBezier = false;
    key.continuous = false;
    // Clearing is enough: normalizeKeyframes resizes the lists back with default Eases.
    key.easeIn.clear();
    key.easeOut.clear();
    normalizeKeyframes();
}

// Only the outgoing side holds; the incoming side stays as it was.
void Property::convertKeyToHold(int index)
{
    if (index < 0 || index >= keyframes.size())
        return;
    Keyframe& key = keyframes[index];
    key.outInterpolation = InterpolationHold;
    key.autoBezier = false;
    normalizeKeyframes();
}

void Property::convertKeyToAutoBezier(int index)
{
    if (index < 0 || index >= keyframes.size())
        return;
    Keyframe& key = keyframes[index];
    key.inInterpolation = InterpolationBezier;
    key.outInterpolation = InterpolationBezier;
    // autoBezier makes normalizeKeyframes compute the eases from the neighbouring keys, and
    // spatialAuto does the same for path tangents on a spatial Vec2.
    key.autoBezier = true;
    key.continuous = true;
    if (meta().spatial)
        key.spatialAuto = true;
    normalizeKeyframes();
}

void Property::easyEaseKey(int index, EaseSide side)
{
    // Normalises before checking, so the index refers to the sorted and thinned list.
    normalizeKeyframes();
    if (index < 0 || index >= keyframes.size())
        return;
    // Every dimension gets speed 0 at kEasyEaseInfluence.
    const QList<Ease> eases(easeDimensions(), Ease{0.0, kEasyEaseInfluence});
    Keyframe& key = keyframes[index];
    if (side == EaseSideIn || side == EaseSideBoth) {
        key.easeIn = eases;
        key.inInterpolation = InterpolationBezier;
    }
    if (side == EaseSideOut || side == EaseSideBoth) {
        key.easeOut = eases;
        key.outInterpolation = InterpolationBezier;
    }
    key.autoBezier = false;
    normalizeKeyframes();
}

// An empty list leaves that side unchanged; fitEases repeats the last given ease, so one ease for
// a two-dimension property is used for both.
void Property::setKeyEase(int index, const QList<Ease>& in, const QList<Ease>& out)
{
    if (index < 0 || index >= keyframes.size())
        return;
    const int dimensions = easeDimensions();
    Keyframe& key = keyframes[index];
    if (!in.isEmpty()) {
        key.easeIn = fitEases(dimensions, in);
        key.inInterpolation = InterpolationBezier;
    }
    if (!out.isEmpty()) {
        key.easeOut = fitEases(dimensions, out);
        key.outInterpolation = InterpolationBezier;
    }
    key.autoBezier = false;
    normalizeKeyframes();
}

// Given tangents survive normalising only on a spatial Vec2 with spatialAuto false; otherwise they
// are reset or recomputed.
void Property::setSpatialTangents(int index, const QPointF& ti, const QPointF& to, bool spatialAuto)
{
    if (index < 0 || index >= keyframes.size())
        return;
    Keyframe& key = keyframes[index];
    key.ti = ti;
    key.to = to;
    key.spatialAuto = spatialAuto;
    normalizeKeyframes();
}

void Property::scaleKeyTimes(double anchor, double factor)
{
    QList<int> all;
    all.reserve(keyframes.size());
    for (int i = 0; i < keyframes.size(); ++i)
        all.append(i);
    scaleKeyTimes(all, anchor, factor);
}

// Listed keys move by t' = (t - anchor) * factor + anchor; e.g. anchor 1 and factor 2 move a key
// at 3 to 5. Speeds are divided by the factor, since the same change now takes a scaled time.
void Property::scaleKeyTimes(const QList<int>& indexes, double anchor, double factor)
{
    // A non-finite factor or anchor would put NaN times into the list and break its order for good.
    if (factor == 0.0 || factor == 1.0 || !std::isfinite(factor) || !std::isfinite(anchor) || keyframes.isEmpty() ||
        indexes.isEmpty())
        return;

    QList<bool> listed(keyframes.size(), false);
    for (int index : indexes) {
        if (index >= 0 && index < keyframes.size())
            listed[index] = true;
    }

    // Per-dimension speeds carry a sign and flip with a negative factor; speeds along a path are
    // magnitudes, so only their size changes.
    const double speedFactor = interpolatesPerDimension() ? 1.0 / factor : 1.0 / std::abs(factor);
    QList<Keyframe> changed;
    for (qsizetype i = 0; i < keyframes.size(); ++i) {
        if (!listed.at(i))
            continue;
        Keyframe key = keyframes.at(i);
        key.t = (key.t - anchor) * factor + anchor;
        for (Ease& ease : key.easeIn)
            ease.speed *= speedFactor;
        for (Ease& ease : key.easeOut)
            ease.speed *= speedFactor;
        // A negative factor reverses time, so each key's incoming and outgoing sides swap.
        if (factor < 0.0) {
            std::swap(key.inInterpolation, key.outInterpolation);
            std::swap(key.easeIn, key.easeOut);
            std::swap(key.ti, key.to);
        }
        changed.append(key);
    }

    // Unmoved keys within tolerance of a moved key are dropped, so moved keys win collisions;
    // normalizeKeyframes then sorts the mix.
    QList<Keyframe> result = changed;
    for (qsizetype i = 0; i < keyframes.size(); ++i) {
        if (listed.at(i))
            continue;
        const Keyframe& key = keyframes.at(i);
        const bool collides = std::any_of(changed.cbegin(), changed.cend(),
                                          [&key](const Keyframe& moved) { return withinKeyTolerance(moved.t, key.t); });
        if (!collides)
            result.append(key);
    }
    keyframes = result;
    normalizeKeyframes();
}

void Property::reverseKeyTimes(const QList<int>& indexes)
{
    QList<int> chosen;
    if (indexes.isEmpty()) {
        for (int i = 0; i < keyframes.size(); ++i)
            chosen.append(i);
    } else {
        for (int index : indexes) {
            if (index >= 0 && index < keyframes.size() && !chosen.contains(index))
                chosen.append(index);
        }
    }
    // One key mirrored about itself would only swap its sides.
    if (chosen.size() < 2)
        return;
    double earliest = keyframes.at(chosen.constFirst()).t;
    double latest = earliest;
    for (int index : chosen) {
        earliest = std::min(earliest, keyframes.at(index).t);
        latest = std::max(latest, keyframes.at(index).t);
    }
    // Factor -1 about the midpoint mirrors the chosen keys; e.g. keys at 1, 2 and 4 go to 4, 3 and
    // 1.
    scaleKeyTimes(chosen, (earliest + latest) / 2.0, -1.0);
}

void Property::shiftKeyTimes(double delta)
{
    // A uniform shift keeps order and spacing, so nothing is normalised afterwards.
    if (delta == 0.0 || !std::isfinite(delta))
        return;
    for (Keyframe& key : keyframes)
        key.t += delta;
}

int Property::keyIndexAt(double t) const
{
    for (qsizetype i = 0; i < keyframes.size(); ++i) {
        if (withinKeyTolerance(keyframes.at(i).t, t))
            return int(i);
    }
    return -1;
}

// Index of the last key earlier than t by more than the tolerance, or -1, relying on sorted order;
// e.g. keys at 0, 1 and 2 with t = 1 give 0.
int Property::previousKeyIndex(double t) const
{
    for (qsizetype i = 0; i < keyframes.size(); ++i) {
        if (!(keyframes.at(i).t < t - kKeyTimeTolerance))
            return int(i) - 1;
    }
    return int(keyframes.size()) - 1;
}

// Index of the first key later than t by more than the tolerance, or -1, relying on sorted order.
int Property::nextKeyIndex(double t) const
{
    for (qsizetype i = 0; i < keyframes.size(); ++i) {
        if (keyframes.at(i).t > t + kKeyTimeTolerance)
            return int(i);
    }
    return -1;
}

// On a tie the earlier index wins, since only a strictly smaller gap replaces the best.
int Property::nearestKeyIndex(double t) const
{
    int nearest = -1;
    double best = 0.0;
    for (qsizetype i = 0; i < keyframes.size(); ++i) {
        const double gap = std::abs(keyframes.at(i).t - t);
        if (nearest < 0 || gap < best) {
            nearest = int(i);
            best = gap;
        }
    }
    return nearest;
}

// Speed is the change from the previous key to the next over their time span, with the key itself
// standing in at either end. e.g. scalar keys 0 at t = 0, 5 at t = 1 and 20 at t = 2 give (20 - 0)
// / 2 = 10 at the middle key. Path-like values sum their segment lengths instead.
Ease Property::autoEase(int index, int dimension) const
{
    if (index < 0 || index >= keyframes.size())
        return Ease();
    const int previous = index > 0 ? index - 1 : index;
    const int next = index + 1 < keyframes.size() ? index + 1 : index;
    const double span = keyframes.at(next).t - keyframes.at(previous).t;
    // Catches a single key, which has no span, and NaN spans.
    if (!(span > 0.0))
        return Ease();

    double speed = 0.0;
    if (interpolatesPerDimension()) {
        const ValueType type = meta().valueType;
        const QList<double> from = valueComponents(keyframes.at(previous).v, type);
        const QList<double> to = valueComponents(keyframes.at(next).v, type);
        speed = (to.value(dimension, 0.0) - from.value(dimension, 0.0)) / span;
    } else {
        double covered = 0.0;
        for (int i = previous; i < next; ++i)
            covered += std::abs(segmentDistance(keyframes.at(i), keyframes.at(i + 1)));
        speed = covered / span;
    }
    return Ease{speed, kDefaultInfluence};
}

double Property::segmentDistance(const Keyframe& from, const Keyframe& to) const
{
    switch (meta().valueType) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        return to.v.toDouble() - from.v.toDouble();
    case ValueTypeVec2: {
        const QPointF a = from.v.toPointF();
        const QPointF b = to.v.toPointF();
        // Arc length of the cubic through the keys' spatial tangents, as measured by
        // BezierArcTable.
        return BezierArcTable(a, a + from.to, b + to.ti, b).length();
    }
    case ValueTypeColor:
        return colorDistance(from.v.value<QColor>(), to.v.value<QColor>());
    default:
        // Types without a distance count each segment as 1.
        return 1.0;
    }
}

bool Property::operator==(const Property& other) const
{
    // Metas compare by pointer first and by value only when both exist.
    const bool sameMeta = metaPtr == other.metaPtr || (metaPtr && other.metaPtr && *metaPtr == *other.metaPtr);
    // The static value only counts when there are no keyframes.
    return sameMeta && expressionEnabled == other.expressionEnabled && expression == other.expression &&
           keyframes == other.keyframes && (!keyframes.isEmpty() || value == other.value);
}

int valueTypeDimensions(ValueType type)
{
    switch (type) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        return 1;
    case ValueTypeVec2:
        return 2;
    case ValueTypeVec3:
        return 3;
    case ValueTypeColor:
        // Colours have four components: red, green, blue and alpha.
        return 4;
    default:
        return 0;
    }
}

QList<double> valueComponents(const QVariant& value, ValueType type)
{
    switch (type) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        return {value.toDouble()};
    case ValueTypeVec2: {
        const QPointF p = value.toPointF();
        return {p.x(), p.y()};
    }
    case ValueTypeVec3: {
        const QVector3D v = value.value<QVector3D>();
        return {double(v.x()), double(v.y()), double(v.z())};
    }
    case ValueTypeColor: {
        const QColor c = value.value<QColor>();
        return {double(c.redF()), double(c.greenF()), double(c.blueF()), double(c.alphaF())};
    }
    default:
        return {};
    }
}

QVariant valueFromComponents(const QList<double>& components, ValueType type)
{
    switch (type) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
        return components.value(0, 0.0);
    case ValueTypeVec2:
        return QPointF(components.value(0, 0.0), components.value(1, 0.0));
    case ValueTypeVec3:
        return QVector3D(float(components.value(0, 0.0)), float(components.value(1, 0.0)),
                         float(components.value(2, 0.0)));
    case ValueTypeColor: {
        // Colour components are clamped to 0..1, NaN goes to 0, and a missing alpha defaults to 1.
        const auto unit = [](double c) { return float(clampTo(c, 0.0, 1.0)); };
        return QColor::fromRgbF(unit(components.value(0, 0.0)), unit(components.value(1, 0.0)),
                                unit(components.value(2, 0.0)), unit(components.value(3, 1.0)));
    }
    default:
        return QVariant();
    }
}

const Property* findProperty(const QList<Property>& properties, QStringView id)
{
    for (const Property& property : properties) {
        if (property.meta().id == id)
            return &property;
    }
    return nullptr;
}

Property* findMutableProperty(QList<Property>& properties, QStringView id)
{
    // Search without detaching; only a hit makes the storage the list's own.
    const qsizetype index = propertyIndex(properties, id);
    return index < 0 ? nullptr : &properties[index];
}

const Property& propertyOrEmpty(const QList<Property>& properties, QStringView id)
{
    static const Property empty;
    const Property* found = findProperty(properties, id);
    return found ? *found : empty;
}

// False for an unknown id or for a value that coerceValue refuses; in both cases the property
// stays as it was.
bool setPropertyValue(QList<Property>& properties, QStringView id, const QVariant& value)
{
    const qsizetype index = propertyIndex(properties, id);
    if (index < 0)
        return false;
    QString error;
    const QVariant converted = properties.at(index).coerceValue(value, &error);
    if (!error.isEmpty())
        return false;
    properties[index].value = converted;
    return true;
}

// Matches by meta id; a new id is appended at the end.
void upsertProperty(QList<Property>& properties, const Property& property)
{
    const qsizetype index = propertyIndex(properties, property.meta().id);
    if (index < 0)
        properties.append(property);
    else
        properties[index] = property;
}

// e.g. count 3 with [a, b] given gives [a, b, b]; each influence is clamped into 0.1..100.
QList<Ease> fitEases(int count, const QList<Ease>& given)
{
    QList<Ease> fitted;
    if (count <= 0)
        return fitted;
    fitted.reserve(count);
    for (int i = 0; i < count; ++i) {
        Ease ease = given.isEmpty() ? Ease() : given.at(std::min<qsizetype>(i, given.size() - 1));
        ease.influence = clampTo(ease.influence, 0.1, 100.0);
        fitted.append(ease);
    }
    return fitted;
}

// Euclidean distance in RGBA on the 0..255 scale; e.g. opaque black to opaque white gives sqrt(3)
// * 255, about 441.7.
double colorDistance(const QColor& a, const QColor& b)
{
    const double r = colorComponentDifference(a.redF(), b.redF());
    const double g = colorComponentDifference(a.greenF(), b.greenF());
    const double bl = colorComponentDifference(a.blueF(), b.blueF());
    const double al = colorComponentDifference(a.alphaF(), b.alphaF());
    return std::sqrt(r * r + g * g + bl * bl + al * al);
}

} // namespace qv::model
