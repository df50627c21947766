// A text layer's "text" object and its animators in the project file.
#pragma once

#include <QJsonObject>
#include <QString>

namespace qv::model {

struct LayerText;
struct Reporter;
struct TextAnimator;

bool readLayerText(const QJsonObject& object, LayerText* inout, Reporter* reporter, const QString& location);
QJsonObject layerTextToJson(const LayerText& text);

bool readTextAnimator(const QJsonObject& object, TextAnimator* out, Reporter* reporter, const QString& location);
QJsonObject textAnimatorToJson(const TextAnimator& animator);

} // namespace qv::model
