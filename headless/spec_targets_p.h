// What add_effects and add_masks share before their step: the composition, the layers and the specs.
#pragma once

#include "model/id.h"

#include <QJsonValue>
#include <QList>
#include <QString>

class QJsonObject;

namespace qv::headless {

class Session;

struct SpecTargets
{
    model::Id comp = 0;
    QList<model::Id> layers;
    // One spec object or a non-empty list, its times in seconds at the composition's frame rate.
    QJsonValue specs;
};

// Empty text with *out filled, or the tool's message. shapeMessage refuses specs that are neither an object nor a
// non-empty list; a bad time is "<key>: <why>.". Two keys of one keyframe list at one time are refused too.
QString resolveSpecTargets(const Session& session, const QJsonObject& arguments, const QString& key,
                           const QString& shapeMessage, SpecTargets* out);

} // namespace qv::headless
