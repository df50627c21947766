// SVG path data read into path shapes.
#pragma once

#include <QList>

class QString;

namespace qv::model {

struct PathShape;

// Reads SVG path data ("d" attribute syntax) into one path per sub-path, in the order the sub-paths end. On failure
// `out` is left alone and `error` (when given) holds the message with the character position. Arcs become cubics.
bool parseSvgPathData(const QString& data, QList<PathShape>* out, QString* error);

} // namespace qv::model
