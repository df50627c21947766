/*
 * Converts JSON time and frame-rate arguments into seconds and model::FrameRate values, and
 * rewrites the times inside nested edit specs into plain seconds. parseTime accepts a number, a
 * numeric string, a timecode string or a {"frame": n} object. resolveSpecTimes walks arrays and
 * objects through resolveArrayTimes and resolveObjectTimes, and these call resolveSpecTimeKey on
 * "t" and on the layer-level keys. Each level edits a copy and writes it back only on success, so
 * a failure leaves the caller's value as it was. duplicateKeyTimes reads only numeric "t" values,
 * so it is meant to run after times have been resolved to seconds.
 */
#include "headless/time_values.h"

#include "headless/argument_values_p.h"
#include "headless/headless_text_p.h"
#include "headless/tool_messages.h"
#include "model/keyframe.h"
#include "model/timecode.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::headless {

namespace {

// Stores the text only when the caller asked for a message, and always returns false so callers
// can write `return fail(...)`.
bool fail(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

// A whole number inside the 32-bit range, else 0 (which the range check then refuses).
int rateComponent(double x)
{
    // Examples: 29.97 is not whole and NaN is not finite, so both give 0; 1e10 is above INT_MAX
    // and also gives 0.
    if (!std::isfinite(x) || x != std::floor(x) || x < double(std::numeric_limits<int>::min()) ||
        x > double(std::numeric_limits<int>::max()))
        return 0;
    return int(x);
}

bool resolveObjectTimes(QJsonObject& object, const model::FrameRate& rate, bool layerLevel, QString* message);

// layerLevel is passed unchanged to each element, so every layer spec in a list gets its
// in/out/startTime resolved. Scalar elements hold no times and are skipped.
bool resolveArrayTimes(QJsonArray& array, const model::FrameRate& rate, bool layerLevel, QString* message)
{
    for (qsizetype i = 0; i < array.size(); ++i) {
        QJsonValue element = array.at(i);
        if (!element.isObject() && !element.isArray())
            continue;
        if (!resolveSpecTimes(element, rate, layerLevel, message))
            return false;
        // at() hands back a copy, so the resolved element must be written back into the array.
        array.replace(i, element);
    }
    return true;
}

bool resolveObjectTimes(QJsonObject& object, const model::FrameRate& rate, bool layerLevel, QString* message)
{
    // Calling resolveSpecTimeKey on an absent key is harmless: the missing value is neither a
    // string nor a frame object, so the call returns true without changes.
    if (layerLevel) {
        for (const char* key : {"in", "out", "startTime"}) {
            if (!resolveSpecTimeKey(object, QString::fromLatin1(key), rate, message))
                return false;
        }
    }
    // "t" is resolved at every depth, while in/out/startTime are resolved only at the layer level.
    if (object.contains(QLatin1String("t")) && !resolveSpecTimeKey(object, QStringLiteral("t"), rate, message))
        return false;
    // Nested members recurse with layerLevel false, so an "in" or "out" deeper in the spec keeps
    // whatever value it had. A "t" already turned into a number is a scalar here and is skipped.
    for (auto it = object.begin(); it != object.end(); ++it) {
        QJsonValue member = it.value();
        if (!member.isObject() && !member.isArray())
            continue;
        if (!resolveSpecTimes(member, rate, false, message))
            return false;
        // member is a copy, so the resolved value is stored back through the iterator.
        it.value() = member;
    }
    return true;
}

QString memberLocation(const QString& location, const QString& key)
{
    // Example: ("layers[0]", "keyframes") gives "layers[0].keyframes"; an empty location gives
    // just "keyframes".
    return location.isEmpty() ? key : location + QLatin1Char('.') + key;
}

// Sorted by time, so a long list costs no more than its sort.
QString keyListClash(const QJsonArray& keys, const QString& location)
{
    // Pairs of (time, index). Sorting the pairs puts equal times next to each other, ordered by
    // index. Elements without a numeric "t", including non-objects, are left out.
    QList<std::pair<double, qsizetype>> times;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QJsonValue t = keys.at(i).toObject().value(QLatin1String("t"));
        if (t.isDouble())
            times.append({t.toDouble(), i});
    }
    std::sort(times.begin(), times.end());
    for (qsizetype k = 1; k < times.size(); ++k) {
        // After the sort, any two keys within the tolerance of each other have a neighbour that is
        // also within it, so checking neighbours is enough.
        if (times.at(k).first - times.at(k - 1).first > model::kKeyTimeTolerance)
            continue;
        // Reports the lower index first. Example: keys 5 and 2 at the same time give "keys 2 and
        // 5".
        const qsizetype first = std::min(times.at(k - 1).second, times.at(k).second);
        const qsizetype second = std::max(times.at(k - 1).second, times.at(k).second);
        return headlessText("%1: keys %2 and %3 are both at %4 s; give one key per time")
            .arg(location)
            .arg(first)
            .arg(second)
            .arg(QString::number(times.at(k).first, 'g', 6));
    }
    return QString();
}

} // namespace

// On failure *seconds is left untouched.
bool parseTime(const QJsonValue& value, const model::FrameRate& rate, double* seconds, QString* message)
{
    double result = 0.0;
    switch (value.type()) {
    case QJsonValue::Double:
        result = value.toDouble();
        if (!std::isfinite(result))
            return fail(message, headlessText("a time must be a finite number of seconds"));
        break;
    case QJsonValue::String: {
        // A numeric string is tried first, so "1.5" gives 1.5 s. "0:00:01:15" fails that parse and
        // holds ':', so it is read as a timecode at the given rate.
        const QString text = value.toString().trimmed();
        bool ok = false;
        // QString's conversion always reads the C locale.
        result = text.toDouble(&ok);
        if (!ok || !std::isfinite(result)) {
            // Text that is neither a number nor holds ':' (for example "abc") is refused without
            // trying the timecode parser.
            if (!text.contains(QLatin1Char(':')) || !model::parseTimecode(text, rate, &result))
                return fail(message,
                            headlessText("\"%1\" is not a time (seconds, a timecode such as \"0:00:01:15\", or "
                                         "{\"frame\": n})")
                                .arg(text));
        }
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Any key besides "frame" is an error, so {"frame": 3, "x": 1} is refused.
        const QString unknown = unknownKeyError(object, {QStringLiteral("frame")}, headlessText("a time"));
        if (!unknown.isEmpty())
            return fail(message, unknown);
        const QJsonValue frame = object.value(QLatin1String("frame"));
        const double n = frame.toDouble(std::numeric_limits<double>::quiet_NaN());
        // The size bound keeps the qint64 cast below exact.
        if (!frame.isDouble() || !std::isfinite(n) || n != std::floor(n) || std::abs(n) > kLargestExactWhole)
            return fail(message, headlessText("{\"frame\": n} needs a whole frame number"));
        // seconds = frame × denominator / numerator. Example: frame 30 at 30000/1001 gives 30 ×
        // 1001 / 30000 = 1.001 s.
        result = double(rate.denominator) * double(qint64(n)) / double(rate.numerator);
        break;
    }
    default:
        // Booleans, null, arrays and undefined values are not times.
        return fail(message, headlessText("a time is seconds (a number), a timecode string, or {\"frame\": n}"));
    }
    if (seconds)
        *seconds = result;
    return true;
}

bool parseFrameRate(const QJsonValue& value, model::FrameRate* rate, QString* message)
{
    model::FrameRate result;
    // Read up front. A non-array gives an empty array, which the size check below refuses.
    const QJsonArray array = value.toArray();
    if (value.isDouble()) {
        result = model::frameRateFromNumber(value.toDouble());
    } else if (value.isArray() && array.size() == 2 && array.at(0).isDouble() && array.at(1).isDouble()) {
        // A component that is not a whole number becomes 0, which fails the positivity check
        // below.
        result = model::FrameRate{rateComponent(array.at(0).toDouble()), rateComponent(array.at(1).toDouble())};
    } else {
        return fail(message,
                    headlessText("\"frameRate\" is a number such as 30 or 29.97, or [numerator, denominator]"));
    }
    // Examples: [24, 1] gives 24 fps and passes; [1, 2] gives 0.5 fps and fails; [0, 1] fails on
    // its numerator.
    if (result.numerator <= 0 || result.denominator <= 0 || result.fps() < 1.0 || result.fps() > 240.0)
        return fail(message, headlessText("\"frameRate\" must be between 1 and 240 frames per second"));
    if (rate)
        *rate = result;
    return true;
}

bool resolveSpecTimeKey(QJsonObject& object, const QString& key, const model::FrameRate& rate, QString* message)
{
    const QJsonValue value = object.value(key);
    // Only an object whose single key is "frame" counts. Numbers, and objects with other keys, are
    // left for the edit's own reader.
    const bool frameObject =
        value.isObject() && value.toObject().size() == 1 && value.toObject().contains(QLatin1String("frame"));
    if (!value.isString() && !frameObject)
        return true;
    double seconds = 0.0;
    QString reason;
    if (!parseTime(value, rate, &seconds, &reason))
        return fail(message, QStringLiteral("%1: %2").arg(key, reason));
    // The number replaces the original value, so later readers and duplicateKeyTimes see seconds.
    object.insert(key, seconds);
    return true;
}

bool resolveSpecTimes(QJsonValue& value, const model::FrameRate& rate, bool layerLevel, QString* message)
{
    if (value.isArray()) {
        // Working on a copy means a failure deep in the tree never leaves value half rewritten.
        QJsonArray copy = value.toArray();
        if (!resolveArrayTimes(copy, rate, layerLevel, message))
            return false;
        value = copy;
        return true;
    }
    if (!value.isObject())
        return true;
    QJsonObject copy = value.toObject();
    if (!resolveObjectTimes(copy, rate, layerLevel, message))
        return false;
    value = copy;
    return true;
}

QString duplicateKeyTimes(const QJsonValue& value, const QString& location)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Array elements extend the location with their index, e.g. "layers" becomes
            // "layers[2]".
            const QString clash = duplicateKeyTimes(array.at(i), QStringLiteral("%1[%2]").arg(location).arg(i));
            if (!clash.isEmpty())
                return clash;
        }
        return QString();
    }
    // A scalar gives an empty object, so the loop does nothing and no clash is reported.
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString at = memberLocation(location, it.key());
        QString clash;
        // A "keyframes" array is checked as one list. Its entries are not searched further for
        // nested keyframes.
        if (it.key() == QLatin1String("keyframes") && it.value().isArray()) {
            clash = keyListClash(it.value().toArray(), at);
        } else if (it.key() == QLatin1String("keyframes") && it.value().isObject()) {
            const QJsonObject lists = it.value().toObject();
            // Stops at the first clash. A value that is not an array converts to an empty array
            // and cannot clash.
            for (auto list = lists.constBegin(); clash.isEmpty() && list != lists.constEnd(); ++list)
                clash = keyListClash(list.value().toArray(), memberLocation(at, list.key()));
        } else {
            clash = duplicateKeyTimes(it.value(), at);
        }
        if (!clash.isEmpty())
            return clash;
    }
    return QString();
}

} // namespace qv::headless
