/*
 * GoogleTest finds these PrintTo overloads through argument-dependent lookup, because they sit in
 * the values' own namespace, and uses them when an assertion on a model value fails. Composite
 * values print through the printers of their parts, so a path prints each vertex and a text run
 * prints its style.
 */
#pragma once

// GoogleTest printers for model values, so failures show their fields.
#include "model/file/layer_json.h"
#include "model/gradient.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/marker.h"
#include "model/path_shape.h"
#include "model/text_document.h"

#include <QJsonDocument>

#include <ostream>

namespace qv::model {

inline void PrintTo(const PathVertex& v, std::ostream* os)
{
    *os << "{(" << v.point.x() << ", " << v.point.y() << ") in (" << v.inTangent.x() << ", " << v.inTangent.y()
        << ") out (" << v.outTangent.x() << ", " << v.outTangent.y() << ")}";
}

inline void PrintTo(const PathShape& path, std::ostream* os)
{
    *os << (path.closed ? "closed[" : "open[");
    // Vertices follow one another with no separator, for example open[{(0, 0) in (0, 0) out (1,
    // 0)}{(2, 0) in ...}].
    for (const PathVertex& v : path.vertices)
        PrintTo(v, os);
    *os << ']';
}

inline void PrintTo(const Marker& marker, std::ostream* os)
{
    *os << '{' << marker.time << " \"" << marker.comment.toStdString() << "\" " << marker.duration << " label "
        << marker.label << '}';
}

inline void PrintTo(const Ease& ease, std::ostream* os)
{
    *os << '(' << ease.speed << ", " << ease.influence << ')';
}

// Names the style by the fields tests usually vary.
inline void PrintTo(const CharacterStyle& style, std::ostream* os)
{
    *os << "style(size " << style.fontSize << (style.fauxBold ? ", bold" : "") << ')';
}

inline void PrintTo(const TextRun& run, std::ostream* os)
{
    *os << '{' << run.start << ", " << run.length << ", ";
    PrintTo(run.style, os);
    *os << '}';
}

inline void PrintTo(const Gradient& gradient, std::ostream* os)
{
    *os << '[';
    // HexArgb puts alpha first, so an opaque red stop at 0.5 prints as " 0.5:#ffff0000".
    for (const GradientStop& stop : gradient.stops)
        *os << ' ' << stop.position << ':' << stop.color.name(QColor::HexArgb).toStdString();
    *os << " ]";
}

// A layer as its stored form: every part the file keeps, in one line.
inline void PrintTo(const Layer& layer, std::ostream* os)
{
    *os << QJsonDocument(layerToJson(layer)).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace qv::model
