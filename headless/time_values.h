// Time and frame-rate arguments of the tools, and the rewriting of times inside nested edit specs into seconds.
#pragma once

#include "model/frame_rate.h"

class QJsonObject;
class QJsonValue;
class QString;

namespace qv::headless {

// Seconds (a number or a text), a timecode text holding ':' read at the rate, or {"frame": n}. Writes the seconds
// only on success, else the message when one is asked for.
bool parseTime(const QJsonValue& value, const model::FrameRate& rate, double* seconds, QString* message = nullptr);
// A number (29.97 becomes 30000/1001) or [numerator, denominator], from 1 to 240 frames per second.
bool parseFrameRate(const QJsonValue& value, model::FrameRate* rate, QString* message = nullptr);

// Replaces a text or {"frame": n} under the key by seconds; other values are left for the edit's own reader to judge.
bool resolveSpecTimeKey(QJsonObject& object, const QString& key, const model::FrameRate& rate,
                        QString* message = nullptr);
// "t" at any depth, and with layerLevel "in", "out" and "startTime" of the top objects. All or nothing.
bool resolveSpecTimes(QJsonValue& value, const model::FrameRate& rate, bool layerLevel, QString* message = nullptr);
// Two keys of one keyframe list at one time would quietly become one. Looks at every list under a "keyframes" key
// (and the lists of a "keyframes" object keyed by property path) once its times are seconds; the first clash found,
// with where it is, else an empty text.
QString duplicateKeyTimes(const QJsonValue& value, const QString& location);

} // namespace qv::headless
