// The accepted keys of objects nested in tool arguments, and the message helpers every tool shares.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QJsonObject;

namespace qv::headless {

// Context key ("modify_layers.layer", "switches", "marker", ...) to the keys accepted there, in order.
QMap<QString, QStringList> buildAcceptedKeys();
// The message for the object's first key (in key order) that is not accepted, or empty text.
QString unknownKeyError(const QJsonObject& object, const QStringList& accepted, const QString& context);
QString joinWithCommas(const QStringList& list);
// The distinct non-blank messages joined with line feeds, or the fallback when there are none.
QString joinDistinctMessages(const QStringList& messages, const QString& fallback);

} // namespace qv::headless
