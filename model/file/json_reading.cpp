/*
 * Implements the reading rules. A Reporter turns problems into message lines and a failed flag,
 * with warnings promoted to errors under Strict. ObjectReader records every key asked of one
 * object, so that checkUnknownKeys can report the rest. Free helpers convert colours, points and
 * frame rates and check numbers against bounds. Readers are made per object, so their key lists
 * are recycled through a pool on each thread, and locations are built in a single allocation.
 */
#include "model/file/json_reading.h"

#include "model/color.h"
#include "model/file/json_reading_p.h"
#include "model/property_meta.h"
#include "model/timecode.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qv::model {

namespace {

QString messageLine(const QString& location, const QString& text)
{
    // At the top level the location is empty and the text stands alone.
    return location.isEmpty() ? text : location + QStringLiteral(": ") + text;
}

bool nearBound(double x, double bound)
{
    // Infinite bounds never snap. The tolerance becomes relative above magnitude 1: for bound 1000
    // it is 1e-6, and for bound 0.5 it is 1e-9.
    return std::isfinite(bound) && std::abs(x - bound) <= 1e-9 * std::max(1.0, std::abs(bound));
}

QString outOfRange(double x, double min, double max)
{
    return QStringLiteral("%1 is out of range (%2 to %3)").arg(formatNumber(x), formatNumber(min), formatNumber(max));
}

// A whole number that fits an int, as frame-rate arrays need.
bool wholeInt(const QJsonValue& value, int* out)
{
    if (!value.isDouble())
        return false;
    const double x = value.toDouble();
    // Fractions and values outside int are refused; NaN is refused too, because it never equals
    // trunc(NaN).
    if (x != std::trunc(x) || x < double(std::numeric_limits<int>::min()) ||
        x > double(std::numeric_limits<int>::max()))
        return false;
    *out = int(x);
    return true;
}

} // namespace

void Reporter::error(const QString& location, const QString& text)
{
    // The flag is set before any message is recorded, so a read with no message list still fails.
    failed = true;
    if (messages)
        messages->append(messageLine(location, text));
}

void Reporter::warning(const QString& location, const QString& text)
{
    // Under Strict a warning becomes an error and so also sets failed.
    if (strictness == Strictness::Strict) {
        error(location, text);
        return;
    }
    if (messages)
        messages->append(QStringLiteral("warning: ") + messageLine(location, text));
}

namespace {

// Key lists of finished readers, emptied but keeping their capacity: a large project makes a reader for every
// layer, property and keyframe, and growing each one's list anew dominated reading. One per nesting level.
struct SpareKeyLists
{
    static constexpr int kLimit = 16;
    QStringList lists[kLimit];
    int count = 0;
};

// thread_local, so reads running on different threads never share one pool.
thread_local SpareKeyLists spareKeyLists;

} // namespace

ObjectReader::ObjectReader(const QJsonObject* json, QString path, Reporter* reporter)
    : json(json), path(std::move(path)), reporter(reporter)
{
    SpareKeyLists& spares = spareKeyLists;
    // Takes the most recently returned list along with its capacity; when the pool is empty the
    // reader starts with a fresh list.
    if (spares.count > 0)
        accepted.swap(spares.lists[--spares.count]);
}

ObjectReader::~ObjectReader()
{
    SpareKeyLists& spares = spareKeyLists;
    // A full pool drops the list. A list still shared with a copy of this reader is not pooled,
    // because clearing a shared list would not keep its buffer.
    if (spares.count == SpareKeyLists::kLimit || !accepted.isDetached())
        return;
    accepted.clear();
    accepted.swap(spares.lists[spares.count++]);
}

QJsonObject::const_iterator ObjectReader::find(const QString& key)
{
    const auto it = json->constFind(key);
    const qsizetype size = key.size();
    // A cheap hash of the length and end characters into 0..63. For example, "id" has size 2, 'i'
    // = 105 and 'd' = 100, giving (14 + 315 + 100) & 63 = 429 & 63 = 45.
    const unsigned shape =
        size == 0 ? 0u : (unsigned(size) * 7u + key.front().unicode() * 3u + key.back().unicode()) & 63u;
    const quint64 bit = quint64(1) << shape;
    // The list is searched only when the shape bit is already set; a clear bit proves the key is
    // new.
    if ((acceptedShapes & bit) && accepted.contains(key))
        return it;
    acceptedShapes |= bit;
    accepted.append(key);
    // Each accepted key is counted once, and only if the object holds it, so presentKeys equal to
    // the object's size means every key was asked for.
    if (it != json->constEnd())
        ++presentKeys;
    return it;
}

QString ObjectReader::location(const QString& key) const
{
    return keyLocation(path, key);
}

double ObjectReader::number(const QString& key, double fallback, double min, double max)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return fallback;
    const QJsonValue value = it.value();
    if (!value.isDouble()) {
        reporter->warning(location(key), QStringLiteral("expected a number, got %1").arg(jsonTypeName(value)));
        return fallback;
    }
    // Snapping first lets a value that is a rounding error past a bound read as the bound, with no
    // warning.
    const double x = snapToBounds(value.toDouble(), min, max);
    if (x < min || x > max) {
        reporter->warning(location(key), outOfRange(x, min, max));
        // An out-of-range value is clamped to the nearer bound, whereas a non-number returns the
        // fallback.
        return x < min ? min : max;
    }
    return x;
}

bool ObjectReader::boolean(const QString& key, bool fallback)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return fallback;
    if (!it.value().isBool()) {
        reporter->warning(location(key),
                          QStringLiteral("expected true or false, got %1").arg(jsonTypeName(it.value())));
        return fallback;
    }
    return it.value().toBool();
}

QString ObjectReader::string(const QString& key, const QString& fallback)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return fallback;
    if (!it.value().isString()) {
        reporter->warning(location(key), QStringLiteral("expected a string, got %1").arg(jsonTypeName(it.value())));
        return fallback;
    }
    return it.value().toString();
}

QColor ObjectReader::color(const QString& key, const QColor& fallback)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return fallback;
    QColor color;
    if (!colorFromJson(it.value(), &color)) {
        reporter->warning(location(key), QStringLiteral("expected ") + colourExpected());
        return fallback;
    }
    return color;
}

bool ObjectReader::array(const QString& key, QJsonArray* out)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return false;
    if (!it.value().isArray()) {
        reporter->warning(location(key), QStringLiteral("expected an array, got %1").arg(jsonTypeName(it.value())));
        return false;
    }
    *out = it.value().toArray();
    return true;
}

bool ObjectReader::object(const QString& key, QJsonObject* out)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return false;
    if (!it.value().isObject()) {
        reporter->warning(location(key), QStringLiteral("expected an object, got %1").arg(jsonTypeName(it.value())));
        return false;
    }
    *out = it.value().toObject();
    return true;
}

int ObjectReader::choice(const QString& key, int fallback, const QStringList& names)
{
    const auto it = find(key);
    if (it == json->constEnd())
        return fallback;
    // Non-string values get index -1, so numbers are refused with the same message as unknown
    // names.
    const int index = it.value().isString() ? int(names.indexOf(it.value().toString())) : -1;
    if (index < 0) {
        reporter->warning(location(key), QStringLiteral("expected one of: %1").arg(names.join(QStringLiteral(", "))));
        return fallback;
    }
    return index;
}

void ObjectReader::checkUnknownKeys(QJsonObject* extra)
{
    // When every key was accepted there is nothing to report, so the scan is skipped.
    if (presentKeys == json->size())
        return;
    QString acceptedText;
    bool listed = false;
    for (auto it = json->constBegin(); it != json->constEnd(); ++it) {
        if (accepted.contains(it.key()))
            continue;
        if (!listed) {
            // The sorted text of accepted keys is built once, at the first unknown key, and reused
            // for the rest.
            QStringList sorted = accepted;
            sorted.sort(Qt::CaseSensitive);
            acceptedText = sorted.join(QStringLiteral(", "));
            listed = true;
        }
        reporter->warning(location(it.key()), QStringLiteral("unknown key; accepted keys: %1").arg(acceptedText));
        // Unknown keys are kept only under Lenient; under Strict the warning has already been made
        // an error.
        if (extra && reporter->strictness == Strictness::Lenient)
            extra->insert(it.key(), it.value());
    }
}

QString jsonTypeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Locations are made for every object read, so each is built in one allocation.
QString keyLocation(const QString& location, const QString& key)
{
    if (location.isEmpty())
        return key;
    // For example, "layers[0]" and "name" give "layers[0].name".
    QString out;
    out.reserve(location.size() + 1 + key.size());
    out.append(location).append(QLatin1Char('.')).append(key);
    return out;
}

QString indexLocation(const QString& location, qsizetype index)
{
    // Negative indexes take the general path. Other indexes have their digits produced backwards
    // into a buffer and appended in reverse: 305 yields '5', '0', '3'.
    if (index < 0)
        return location + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    // 24 slots hold any 64-bit index, which has at most 19 digits.
    char16_t digits[24];
    qsizetype count = 0;
    do {
        digits[count++] = char16_t(u'0' + index % 10);
        index /= 10;
    } while (index > 0);
    QString out;
    out.reserve(location.size() + count + 2);
    out.append(location).append(QLatin1Char('['));
    while (count > 0)
        out.append(QChar(digits[--count]));
    out.append(QLatin1Char(']'));
    return out;
}

bool colorFromJson(const QJsonValue& value, QColor* out)
{
    if (value.isString())
        return parseColor(value.toString(), out);
    if (!value.isArray())
        return false;
    const QJsonArray channels = value.toArray();
    if (channels.size() != 3 && channels.size() != 4)
        return false;
    // Alpha defaults to 1 when only three channels are given.
    float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (qsizetype i = 0; i < channels.size(); ++i) {
        const QJsonValue channel = channels.at(i);
        if (!channel.isDouble())
            return false;
        const double x = channel.toDouble();
        // The test is written negated so that NaN is refused too; each channel must lie in [0, 1].
        if (!(x >= 0.0 && x <= 1.0))
            return false;
        c[i] = float(x);
    }
    *out = QColor::fromRgbF(c[0], c[1], c[2], c[3]);
    return true;
}

QJsonValue colorToJson(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Colours finer than 8 bits a channel are written as floats so a save does not round them.
    if (QColor(rgb.red(), rgb.green(), rgb.blue(), rgb.alpha()) == rgb)
        return formatColor(rgb);
    return QJsonArray{double(rgb.redF()), double(rgb.greenF()), double(rgb.blueF()), double(rgb.alphaF())};
}

bool pointFromJson(const QJsonValue& value, QPointF* out)
{
    if (!value.isArray())
        return false;
    const QJsonArray xy = value.toArray();
    if (xy.size() != 2 || !xy.at(0).isDouble() || !xy.at(1).isDouble())
        return false;
    *out = QPointF(xy.at(0).toDouble(), xy.at(1).toDouble());
    return true;
}

QJsonArray pointToJson(const QPointF& point)
{
    return QJsonArray{point.x(), point.y()};
}

FrameRate readFrameRate(ObjectReader& reader, const QString& key, const FrameRate& fallback)
{
    const auto it = reader.find(key);
    if (it == reader.json->constEnd())
        return fallback;
    const QJsonValue value = it.value();
    FrameRate rate{0, 0};
    bool ok = false;
    if (value.isDouble()) {
        // The conversion clamps what does not fit an int, so a huge number would pass as another rate.
        const double x = value.toDouble();
        rate = frameRateFromNumber(x);
        // Rejects a result whose denominator is below 1, or whose quotient lies 0.01 or more away
        // from the number written.
        ok = rate.denominator >= 1 && std::abs(double(rate.numerator) / rate.denominator - x) < 0.01;
    } else if (value.isArray()) {
        const QJsonArray pair = value.toArray();
        // An array must hold exactly two whole numbers that fit an int, and the check below then
        // requires both to be at least 1.
        ok = pair.size() == 2 && wholeInt(pair.at(0), &rate.numerator) && wholeInt(pair.at(1), &rate.denominator);
    }
    if (!ok || rate.numerator < 1 || rate.denominator < 1) {
        reader.reporter->warning(reader.location(key),
                                 QStringLiteral("expected a frame rate: a number or [numerator, denominator]"));
        return fallback;
    }
    return rate;
}

QJsonValue intPairToJson(int first, int second)
{
    return QJsonArray{first, second};
}

double snapToBounds(double x, double min, double max)
{
    // Only values just outside a bound move; values inside or far outside come back unchanged.
    if (x < min && nearBound(x, min))
        return min;
    if (x > max && nearBound(x, max))
        return max;
    return x;
}

QString formatNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool typeMismatch(Reporter* reporter, const QString& location, const QJsonValue& value, const QString& expected)
{
    reporter->error(location, QStringLiteral("expected %1, got %2").arg(expected, jsonTypeName(value)));
    return false;
}

double propertyNumber(Reporter* reporter, const QString& location, const PropertyMeta& entry, double x)
{
    // NaN would get through every comparison below without being clamped, so it is refused first;
    // the caller still gets NaN back.
    if (std::isnan(x)) {
        reporter->error(location, QStringLiteral("not a number"));
        return x;
    }
    x = snapToBounds(x, entry.min, entry.max);
    if (x < entry.min || x > entry.max) {
        reporter->warning(location, outOfRange(x, entry.min, entry.max));
        x = x < entry.min ? entry.min : entry.max;
    }
    if (entry.integer)
        x = std::round(x); // halves away from zero
    return x;
}

} // namespace qv::model
