// Clipboard fragments: layers, effects and keyframes in the project file's vocabulary.
#pragma once

#include "model/file/strictness.h"
#include "model/keyframe.h"
#include "model/property_meta.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace qv::model {

// These are declarations only; the functions below take these types only by reference or pointer.
struct Effect;
struct Layer;
struct Mask;
struct Reporter;
struct ShapeNode;

// The copied keyframes of one property.
struct KeyframeClip
{
    // The property's path as given when copying; the reader takes the schema id from its last
    // segment.
    QString path;
    // A null meta means no schema, and keyframesToFragment skips such clips. Clips that are read
    // back get a fresh entry holding only the id, value type, spatial flag and choices.
    std::shared_ptr<const PropertyMeta> meta;
    QList<Keyframe> keyframes;
};

// Wraps the array under arrayKey, next to the format, version and kind keys.
QJsonObject fragmentToJson(const char* kind, const char* arrayKey, const QJsonArray& array);
// Checks the envelope and fills output with the array; returns false once the reporter holds any
// error.
bool readFragment(const QJsonObject& fragment, const char* kind, const char* arrayKey, QJsonArray* output,
                  Reporter* reporter);

QJsonObject layersToFragment(const QList<Layer>& layers);
bool layersFromFragment(const QJsonObject& fragment, QList<Layer>* out, QList<QString>* messages,
                        Strictness strictness);
QJsonObject effectsToFragment(const QList<Effect>& effects);
bool effectsFromFragment(const QJsonObject& fragment, QList<Effect>* out, QList<QString>* messages,
                         Strictness strictness);
QJsonObject keyframesToFragment(const QList<KeyframeClip>& clips);
bool keyframesFromFragment(const QJsonObject& fragment, QList<KeyframeClip>* out, QList<QString>* messages,
                           Strictness strictness);

bool maskFromJson(const QJsonObject& object, Mask* out, QList<QString>* messages, Strictness strictness,
                  const QString& location);
bool shapeNodeFromJson(const QJsonObject& object, ShapeNode* out, QList<QString>* messages, Strictness strictness,
                       const QString& location);

} // namespace qv::model
