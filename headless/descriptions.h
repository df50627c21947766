// The JSON descriptions of compositions, layers, shape contents, markers and frame rates in tool answers.
#pragma once

#include "model/id.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

class QJsonArray;
class QVariant;

namespace qv::model {
class ProjectSnapshot;
struct Composition;
struct FrameRate;
struct Item;
struct Layer;
struct Marker;
struct PropertyMeta;
struct ShapeNode;
} // namespace qv::model

namespace qv::headless {

// Times in answers: seconds rounded to 6 decimals.
double secondsValue(double seconds);
// 30 for 30/1, else fps rounded to 3 decimals (29.97).
QJsonValue frameRateToJson(const model::FrameRate& rate);
QJsonObject markerToJson(const model::Marker& marker);
QJsonObject describeShapeNode(const model::ShapeNode& node);

// Brief: id, name, size, rate, duration, frames, layer count. Detailed adds what differs from the defaults and the
// layers, each detailed.
QJsonObject describeComposition(const model::ProjectSnapshot& snapshot, const model::Item& item, bool detailed);
QJsonObject describeLayer(const model::ProjectSnapshot& snapshot, const model::Composition& composition,
                          const model::Layer& layer, bool detailed);

// A property's value as answers show it. A value read between keys can land a rounding error outside the property's
// range (opacity 100.00000000000001 between two keys at 100), which set_properties would refuse when written back;
// numbers are kept within the range.
QVariant valueWithinRange(const QVariant& value, const model::PropertyMeta& meta);

// The ids as JSON numbers, in list order.
QJsonArray idListToJson(const QList<model::Id>& ids);

} // namespace qv::headless
