// Reading rules shared by every reader of the project file and the clipboard fragment, and the
// primitive readers and writers (colours, points, frame rates) that other subsystems call too.
#pragma once

#include "model/file/strictness.h"
#include "model/frame_rate.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

namespace qv::model {

struct PropertyMeta;

// Collects the messages of one read; `failed` is set by the first error and never cleared.
struct Reporter
{
    QList<QString>* messages = nullptr;
    Strictness strictness = Strictness::Lenient;
    bool failed = false;
    bool unknownEffectIsError = false;

    void error(const QString& location, const QString& text);
    // An error under Strict; a "warning: " line under Lenient.
    void warning(const QString& location, const QString& text);
};

// Reads the keys of one JSON object, remembering which keys were asked for.
class ObjectReader
{
public:
    ObjectReader(const QJsonObject* json, QString path, Reporter* reporter);
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = default;
    ObjectReader& operator=(const ObjectReader&) = default;

    void accept(const QString& key) { find(key); }
    QString location(const QString& key) const;
    // Accepts the key and looks it up: the end iterator when the object lacks it.
    QJsonObject::const_iterator find(const QString& key);

    double number(const QString& key, double fallback, double min = -std::numeric_limits<double>::infinity(),
                  double max = std::numeric_limits<double>::infinity());
    bool boolean(const QString& key, bool fallback);
    QString string(const QString& key, const QString& fallback);
    QColor color(const QString& key, const QColor& fallback);
    bool array(const QString& key, QJsonArray* out);
    bool object(const QString& key, QJsonObject* out);
    // An enumeration value given by its name in `names` (case-sensitive); numbers are refused.
    int choice(const QString& key, int fallback, const QStringList& names);
    // Reports every key nobody asked for; under Lenient keeps them in `extra` when given.
    void checkUnknownKeys(QJsonObject* extra);

    // The object read (not owned); named apart from the `object` key reader.
    const QJsonObject* json = nullptr;
    QString path;
    Reporter* reporter = nullptr;
    QStringList accepted;

private:
    // A bit per key shape (length and end characters) of the accepted keys, so a new key is seldom searched for.
    quint64 acceptedShapes = 0;
    // Accepted keys the object holds; when they are all its keys, none is unknown.
    qsizetype presentKeys = 0;
};

QString jsonTypeName(const QJsonValue& value);
// Joins a key to a location: the key alone at the top level.
QString keyLocation(const QString& location, const QString& key);
// An element of a list: location[index].
QString indexLocation(const QString& location, qsizetype index);

bool colorFromJson(const QJsonValue& value, QColor* out);
QJsonValue colorToJson(const QColor& color);
bool pointFromJson(const QJsonValue& value, QPointF* out);
QJsonArray pointToJson(const QPointF& point);
FrameRate readFrameRate(ObjectReader& reader, const QString& key, const FrameRate& fallback);
QJsonValue intPairToJson(int first, int second);
// Numbers in messages: the shortest text that reads back the same double.
QString formatNumber(double value);

// x, or the bound of [min, max] that it misses by no more than a rounding error (1e-9 relative, at least 1e-9):
// a value that went through arithmetic, such as one read back between two keys, lands a few ulps past the bound it
// stands for. Anything further out is returned unchanged for the caller to refuse.
double snapToBounds(double x, double min, double max);

// Reports "expected %1, got %2" as an error and gives false.
bool typeMismatch(Reporter* reporter, const QString& location, const QJsonValue& value, const QString& expected);
// Checks a number against a schema entry: NaN is an error, out of range a warning and clamped,
// integers rounded.
double propertyNumber(Reporter* reporter, const QString& location, const PropertyMeta& entry, double x);

// One object or an array of objects into a list of records, each starting from `T{}` or `makeRecord`.
template <typename T>
bool readObjects(
    const QJsonValue& value, QList<T>* out, Reporter* reporter, const QString& location, const QString& description,
    const std::function<bool(const QJsonObject&, T*, Reporter*, const QString&)>& readElement,
    const std::function<T()>& makeRecord = [] { return T{}; })
{
    QJsonArray elements;
    const bool single = value.isObject();
    if (single) {
        elements.append(value);
    } else if (value.isArray()) {
        elements = value.toArray();
    } else {
        reporter->error(location, QStringLiteral("expected %1 object or an array of them").arg(description));
        return false;
    }
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString elementLocation = single ? location : indexLocation(location, i);
        const QJsonValue element = elements.at(i);
        if (!element.isObject()) {
            reporter->error(elementLocation, QStringLiteral("expected %1 object").arg(description));
            continue;
        }
        T record = makeRecord();
        if (readElement(element.toObject(), &record, reporter, elementLocation))
            out->append(std::move(record));
    }
    return !reporter->failed;
}

} // namespace qv::model
