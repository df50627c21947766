/*
 * Turns one shape element into model nodes, together with their bounds and a default name.
 * Rectangles and ellipses become one parametric node each, while lines, polylines, polygons and
 * paths become one path node per subpath. Lengths resolve against the viewport that run sets:
 * horizontal lengths against its width and vertical ones against its height. Path vertices are
 * added to the importer's pathPoints, which every element of the import shares. Going over the
 * limit sets abortError, which stops the whole walk.
 */
#include "headless/svg_importer_p.h"

#include "headless/headless_text_p.h"
#include "headless/svg_geometry.h"
#include "model/file/svg_path_data.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"
#include "model/shape_schema.h"

#include <QDomElement>

#include <algorithm>

namespace qv::headless {

namespace {

// Together with the element limit this keeps a hostile drawing's memory bounded.
constexpr qsizetype kMaxPathPoints = 4000000;

QString tooManyPoints()
{
    return headlessText("The drawing has more than %1 path points.").arg(kMaxPathPoints);
}

} // namespace

bool SvgImporter::shapeStep(const QDomElement& element, const QString& tag, SvgShapes* out)
{
    const double w = viewport.width();
    const double h = viewport.height();
    const auto length = [&](const char* name, double reference) {
        return svgLengthAttribute(element, QLatin1String(name), reference);
    };

    if (tag == QLatin1String("rect")) {
        const double x = length("x", w);
        const double y = length("y", h);
        const double width = length("width", w);
        const double height = length("height", h);
        double rx = length("rx", w);
        double ry = length("ry", h);
        // A missing rx or ry copies the other, so rx="4" alone gives ry = 4.
        if (!element.hasAttribute(QStringLiteral("rx")))
            rx = ry;
        if (!element.hasAttribute(QStringLiteral("ry")))
            ry = rx;
        if (rx != ry)
            warn(headlessText("A rectangle with different rx and ry was given one corner radius."));
        model::ShapeNode node = model::schema::makeShapeNode(model::ShapeTypeRectangle, {});
        model::setPropertyValue(node.properties, u"size", QPointF(width, height));
        // The position is the rectangle's centre.
        model::setPropertyValue(node.properties, u"position", QPointF(x + width / 2, y + height / 2));
        // Only one radius is kept, capped at half of each side: width 10, height 6 and rx 5 give
        // roundness 3.
        model::setPropertyValue(node.properties, u"roundness", std::min({rx, ry, width / 2, height / 2}));
        out->nodes.append(std::move(node));
        out->bounds = QRectF(x, y, width, height);
        out->defaultName = QStringLiteral("Rectangle");
        return true;
    }

    if (tag == QLatin1String("circle") || tag == QLatin1String("ellipse")) {
        const bool circle = tag == QLatin1String("circle");
        const double cx = length("cx", w);
        const double cy = length("cy", h);
        const double rx = circle ? length("r", w) : length("rx", w);
        // A circle's r resolves against the width, so a percentage radius ignores the height.
        const double ry = circle ? rx : length("ry", h);
        model::ShapeNode node = model::schema::makeShapeNode(model::ShapeTypeEllipse, {});
        model::setPropertyValue(node.properties, u"size", QPointF(2 * rx, 2 * ry));
        model::setPropertyValue(node.properties, u"position", QPointF(cx, cy));
        out->nodes.append(std::move(node));
        out->bounds = QRectF(cx - rx, cy - ry, 2 * rx, 2 * ry);
        out->defaultName = QStringLiteral("Ellipse");
        return true;
    }

    QList<model::PathShape> paths;
    if (tag == QLatin1String("line")) {
        paths.append(model::PathShape::fromPoints(
            {QPointF(length("x1", w), length("y1", h)), QPointF(length("x2", w), length("y2", h))}, false));
        out->defaultName = QStringLiteral("Line");
    } else if (tag == QLatin1String("polyline") || tag == QLatin1String("polygon")) {
        const bool polygon = tag == QLatin1String("polygon");
        const QList<double> numbers = parseSvgNumbers(element.attribute(QStringLiteral("points")));
        // The budget is checked before any point is built, and a trailing odd number is not
        // counted.
        if (numbers.size() / 2 > kMaxPathPoints - pathPoints) {
            abortError = tooManyPoints();
            return false;
        }
        // Fewer than two points produce no path, so the element is later dropped without a
        // warning.
        if (numbers.size() >= 4) {
            QList<QPointF> points;
            points.reserve(numbers.size() / 2);
            for (qsizetype i = 0; i + 1 < numbers.size(); i += 2)
                points.append(QPointF(numbers[i], numbers[i + 1]));
            paths.append(model::PathShape::fromPoints(points, polygon));
        }
        out->defaultName = polygon ? QStringLiteral("Polygon") : QStringLiteral("Polyline");
    } else if (tag == QLatin1String("path")) {
        const QString data = element.attribute(QStringLiteral("d"));
        if (!data.trimmed().isEmpty()) {
            // The parser gets only what is left of the budget. limit.reached tells an exhausted
            // budget, which aborts the import, apart from a syntax error, which skips only this
            // path.
            model::PathDataLimit limit{kMaxPathPoints - pathPoints};
            QString error;
            if (!model::parseSvgPathData(data, &paths, &error, &limit)) {
                if (limit.reached)
                    abortError = tooManyPoints();
                else
                    warn(headlessText("A path was skipped: %1.").arg(error));
                return false;
            }
        }
        out->defaultName = QStringLiteral("Path");
    }

    for (qsizetype i = 0; i < paths.size(); ++i) {
        const model::PathShape& path = paths.at(i);
        // Every subpath's vertices are counted here, including a line's, whose points are not
        // checked beforehand.
        pathPoints += path.vertices.size();
        model::ShapeNode node =
            model::schema::makeShapeNode(model::ShapeTypePath, QStringLiteral("Path %1").arg(i + 1));
        model::setPropertyValue(node.properties, u"path", QVariant::fromValue(path));
        out->nodes.append(std::move(node));
        out->bounds = out->bounds.united(path.boundingRect());
    }
    // The total is checked again after counting, which catches lines and any overshoot by this
    // element.
    if (pathPoints > kMaxPathPoints) {
        abortError = tooManyPoints();
        return false;
    }
    // No nodes, as from an empty d, tells importElement to drop the element.
    return !out->nodes.isEmpty();
}

} // namespace qv::headless
