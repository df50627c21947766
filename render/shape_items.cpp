/*
 * Turns a shape layer's node tree into drawable vector items. collectShapeItems walks the nodes in
 * order with two running lists. Geometry nodes append paths; trim, round corners, offset and
 * repeater nodes rewrite every path gathered so far; paint nodes pass the current paths and
 * transform to paintNodeItem, which may yield one item. A group walks its contents into fresh
 * lists, then hands its items and transformed paths up, so later parent nodes act on them too.
 * Both lists are capped at kMaxLayerVectorItems, and any dropped entry sets walk.truncated, which
 * shapeItems reports to its caller.
 */
#include "render/shape_items.h"

#include "model/eval_context.h"
#include "model/layer.h"
#include "model/layer_parts.h"
#include "model/path_shape.h"
#include "model/shape_transforms.h"
#include "model/vocabulary.h"
#include "render/evaluated_values.h"
#include "render/path_modifiers.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace qv::render::detail {

namespace {

// One minus it is the inset of a quarter circle's control points.
constexpr double kKappa = 0.5522847498;
// Expressions can ask for any number of points; past this a star is a circle anyway.
constexpr double kMaxPolystarPoints = 100000.0;

// Choices are the number truncated toward zero; a wild value falls outside every choice instead of overflowing.
int choiceValue(const EvaluatedValues& values, const QString& key, double defaultValue)
{
    // 1.9 becomes 1, -0.5 becomes 0, and 5e6 or NaN becomes -1, which matches no choice.
    const double number = std::trunc(numberValue(values, key, defaultValue));
    return number >= -1e6 && number <= 1e6 ? int(number) : -1;
}

// Appends while the budget lasts; false when the list was already full.
template <typename T> bool appendCapped(std::vector<T>& list, T&& more)
{
    if (qsizetype(list.size()) >= kMaxLayerVectorItems)
        return false;
    list.push_back(std::move(more));
    return true;
}

// Space left under the cap, never negative; it bounds each reserve so a reserve never asks past
// the cap.
template <typename T> size_t roomIn(const std::vector<T>& list)
{
    return size_t(std::max<qsizetype>(kMaxLayerVectorItems - qsizetype(list.size()), 0));
}

void appendPath(ShapeWalk& walk, std::vector<QPainterPath>& paths, QPainterPath path)
{
    if (!appendCapped(paths, std::move(path)))
        walk.truncated = true;
}

void appendItem(ShapeWalk& walk, VectorItems& items, VectorItem item)
{
    if (!appendCapped(items, std::move(item)))
        walk.truncated = true;
}

void walkGroup(ShapeWalk& walk, const model::ShapeNode& node, const EvaluatedValues& values, const QTransform& current,
               VectorItems& items, std::vector<QPainterPath>& paths)
{
    // The group's transform applies before the parent's (QTransform's a * b applies a first).
    // Child items carry the whole chain, while child paths stay in group coordinates until they
    // are handed up.
    const QTransform groupTransform = model::shapeTransform(values);
    VectorItems childItems;
    std::vector<QPainterPath> childPaths;
    collectShapeItems(walk, node.contents, groupTransform * current, childItems, childPaths);

    // A percentage: 50 halves every child item's opacity, and values outside 0 to 100 clamp.
    const double opacity =
        std::clamp(numberValue(values, QStringLiteral("transform.opacity"), 100.0) / 100.0, 0.0, 1.0);
    // The group's mode replaces only children still on source-over, so a child's own blend mode
    // wins.
    const int mode = toCompositionMode(choiceValue(values, QStringLiteral("blendMode"), 0.0));
    items.reserve(items.size() + std::min(childItems.size(), roomIn(items)));
    for (VectorItem& item : childItems) {
        item.opacity *= opacity;
        if (mode != QPainter::CompositionMode_SourceOver &&
            item.compositionMode == QPainter::CompositionMode_SourceOver)
            item.compositionMode = mode;
        appendItem(walk, items, std::move(item));
    }
    // Later operations and paint nodes of the parent act on the group's shapes too, in the parent's coordinates.
    paths.reserve(paths.size() + std::min(childPaths.size(), roomIn(paths)));
    for (QPainterPath& path : childPaths)
        appendPath(walk, paths, groupTransform.isIdentity() ? std::move(path) : groupTransform.map(path));
}

void applyTrim(const EvaluatedValues& values, std::vector<QPainterPath>& paths)
{
    if (paths.empty())
        return;
    // Start and end are percentages and offset is degrees of a full turn: start 25, end 75 and
    // offset 90 give 0.25, 0.75 and 0.25.
    const double start = numberValue(values, QStringLiteral("start"), 0.0) / 100.0;
    const double end = numberValue(values, QStringLiteral("end"), 100.0) / 100.0;
    const double offset = numberValue(values, QStringLiteral("offset"), 0.0) / 360.0;
    // Mode 1 trims all paths as one joined path and leaves a single path; any other mode trims
    // each path on its own.
    if (choiceValue(values, QStringLiteral("mode"), 0.0) == 1) {
        QPainterPath joined;
        for (const QPainterPath& path : paths)
            joined.addPath(path);
        paths.clear();
        paths.push_back(trimPath(joined, start, end, offset, true));
        return;
    }
    for (QPainterPath& path : paths)
        path = trimPath(path, start, end, offset, false);
}

void applyOffset(const EvaluatedValues& values, std::vector<QPainterPath>& paths)
{
    const double amount = numberValue(values, QStringLiteral("amount"), 0.0);
    const int lineJoin = choiceValue(values, QStringLiteral("lineJoin"), 0.0);
    const Qt::PenJoinStyle join = lineJoin == 1 ? Qt::RoundJoin : lineJoin == 2 ? Qt::BevelJoin : Qt::SvgMiterJoin;
    // The miter limit is kept at no less than 1; every path is offset by the same amount.
    const double miterLimit = std::max(numberValue(values, QStringLiteral("miterLimit"), 4.0), 1.0);
    for (QPainterPath& path : paths)
        path = offsetPath(path, amount, join, miterLimit);
}

// Both lists become their copies; the copies stop at the budget, so nested repeaters never build their full product.
void applyRepeater(ShapeWalk& walk, const EvaluatedValues& values, const QTransform& current, VectorItems& items,
                   std::vector<QPainterPath>& paths)
{
    // Copies are clamped to 0 to 1000 and rounded up with a 1e-9 slack. 2.3 copies make 3, and
    // through min(copies - k, 1) the last copy keeps 0.3 of its opacity.
    const double copies = std::clamp(numberValue(values, QStringLiteral("copies"), 1.0), 0.0, 1000.0);
    const double offset = numberValue(values, QStringLiteral("offset"), 0.0);
    const bool above = choiceValue(values, QStringLiteral("composite"), 0.0) == 1;
    const int count = int(std::ceil(copies - 1e-9));

    std::vector<QTransform> copyTransforms;
    copyTransforms.reserve(size_t(std::max(count, 0)));
    // Each copy's transform is computed once and serves both lists; copy k uses step k + offset,
    // so offset shifts every copy along the series.
    for (int k = 0; k < count; ++k)
        copyTransforms.push_back(model::repeaterTransform(values, k + offset));

    bool invertible = false;
    // Copy transforms act in group coordinates, while items already carry the whole chain.
    // Wrapping the copy as toGroup, copy, current moves an item within its group without applying
    // the parents' transform twice.
    const QTransform toGroup = current.inverted(&invertible);

    // Copies stop where the budget does; each list is cut on its own.
    bool full = false;
    VectorItems newItems;
    newItems.reserve(size_t(std::min<qint64>(qint64(count) * qint64(items.size()), kMaxLayerVectorItems)));
    for (int i = 0; i < count && !full; ++i) {
        // With composite 1 the copies are emitted from last to first, so copy 0 comes last in the
        // list.
        const int k = above ? count - 1 - i : i;
        const double factor =
            std::min(copies - k, 1.0) * std::clamp(model::repeaterOpacity(values, double(k), copies), 0.0, 1.0);
        const QTransform move = toGroup * copyTransforms[size_t(k)] * current;
        for (const VectorItem& item : items) {
            const double opacity = item.opacity * factor;
            // Copies whose opacity comes to zero or NaN are left out and use none of the budget.
            if (!(opacity > 0.0))
                continue;
            if (qsizetype(newItems.size()) >= kMaxLayerVectorItems) {
                full = true;
                break;
            }
            VectorItem copy = item;
            if (invertible)
                copy.transform = item.transform * move;
            copy.opacity = opacity;
            newItems.push_back(std::move(copy));
        }
    }

    bool pathsFull = false;
    std::vector<QPainterPath> newPaths;
    newPaths.reserve(size_t(std::min<qint64>(qint64(count) * qint64(paths.size()), kMaxLayerVectorItems)));
    for (int j = 0; j < count && !pathsFull; ++j) {
        // Paths are moved by the bare copy transform, since they are already in group coordinates.
        const QTransform& move = copyTransforms[size_t(j)];
        for (const QPainterPath& path : paths) {
            if (qsizetype(newPaths.size()) >= kMaxLayerVectorItems) {
                pathsFull = true;
                break;
            }
            newPaths.push_back(move.map(path));
        }
    }
    if (full || pathsFull)
        walk.truncated = true;

    // The originals survive only as copies, so zero copies leave both lists empty.
    items = std::move(newItems);
    paths = std::move(newPaths);
}

} // namespace

VectorItems shapeItems(const model::EvalContext& context, const model::Layer& layer, bool* truncated)
{
    // The walk starts from the identity transform, so items come out in layer coordinates; the
    // paths still open at the end are dropped.
    ShapeWalk walk{context, layer};
    VectorItems items;
    std::vector<QPainterPath> paths;
    collectShapeItems(walk, layer.contents, QTransform(), items, paths);
    if (truncated)
        *truncated = walk.truncated;
    return items;
}

void collectShapeItems(ShapeWalk& walk, const QList<model::ShapeNode>& nodes, const QTransform& current,
                       VectorItems& items, std::vector<QPainterPath>& paths)
{
    for (const model::ShapeNode& node : nodes) {
        if (!node.enabled)
            continue;
        // Each node is evaluated under the prefix contents/<node id>/ built from its id.
        const EvaluatedValues values =
            walk.context.evaluateProperties(&walk.layer, QStringLiteral("contents/%1/").arg(node.id), node.properties);
        // Read for every node, but only geometry nodes use it; 1 reverses the path's direction.
        const bool reversed = choiceValue(values, QStringLiteral("direction"), 0.0) == 1;
        switch (node.type) {
        case model::ShapeTypeGroup:
            walkGroup(walk, node, values, current, items, paths);
            break;
        case model::ShapeTypeRectangle:
        case model::ShapeTypeEllipse:
        case model::ShapeTypePolystar: {
            const QPainterPath path = node.type == model::ShapeTypeRectangle ? rectanglePath(values)
                                      : node.type == model::ShapeTypeEllipse ? ellipsePath(values)
                                                                             : polystarPath(values);
            appendPath(walk, paths, reversed ? path.toReversed() : path);
            break;
        }
        case model::ShapeTypePath: {
            const model::PathShape shape = qvariant_cast<model::PathShape>(valueOf(values, QStringLiteral("path")));
            // A path with no vertices adds nothing.
            if (shape.vertices.isEmpty())
                break;
            appendPath(walk, paths, (reversed ? shape.reversed() : shape).toPainterPath());
            break;
        }
        case model::ShapeTypeFill:
        case model::ShapeTypeStroke:
        case model::ShapeTypeGradientFill:
        case model::ShapeTypeGradientStroke: {
            // With no paths gathered yet, a paint node has nothing to draw.
            if (paths.empty())
                break;
            // A full list would drop the item anyway; don't join the paths for it.
            if (qsizetype(items.size()) >= kMaxLayerVectorItems) {
                walk.truncated = true;
                break;
            }
            VectorItem item;
            // paintNodeItem may decline, and then nothing is added.
            if (paintNodeItem(node.type, values, paths, current, &item))
                appendItem(walk, items, std::move(item));
            break;
        }
        case model::ShapeTypeTrimPaths:
            applyTrim(values, paths);
            break;
        case model::ShapeTypeRoundCorners: {
            // Rounding applies to every path gathered so far, including those handed up by groups.
            const double radius = numberValue(values, QStringLiteral("radius"), 0.0);
            for (QPainterPath& path : paths)
                path = roundCornersPath(path, radius);
            break;
        }
        case model::ShapeTypeOffsetPaths:
            applyOffset(values, paths);
            break;
        case model::ShapeTypeRepeater:
            applyRepeater(walk, values, current, items, paths);
            break;
        case model::ShapeTypeMergePaths:
            // Passed by: the paths stay as they are.
            break;
        }
    }
}

QPainterPath rectanglePath(const QHash<QString, QVariant>& values)
{
    const QPointF size = pointValue(values, QStringLiteral("size"), QPointF(100, 100));
    const QPointF c = pointValue(values, QStringLiteral("position"), QPointF(0, 0));
    // Absolute values make a negative size draw the same rectangle; zero or NaN gives an empty
    // path.
    const double w = std::abs(size.x());
    const double h = std::abs(size.y());
    QPainterPath path;
    if (!(w > 0.0) || !(h > 0.0))
        return path;
    // Roundness is held to half the shorter side: for 100 x 40, roundness 30 becomes 20, turning
    // the short sides into half circles.
    const double r = std::clamp(numberValue(values, QStringLiteral("roundness"), 0.0), 0.0, std::min(w, h) / 2.0);
    const double x0 = c.x() - w / 2.0;
    const double x1 = c.x() + w / 2.0;
    const double y0 = c.y() - h / 2.0;
    const double y1 = c.y() + h / 2.0;
    if (r <= 1e-9) {
        // Starts at the top-right corner and runs clockwise in y-down coordinates: down the right
        // side, left along the bottom, up the left side.
        path.moveTo(x1, y0);
        path.lineTo(x1, y1);
        path.lineTo(x0, y1);
        path.lineTo(x0, y0);
        path.closeSubpath();
        return path;
    }
    // a is how far each control point sits from its arc's end along the side; with r 20, a is
    // about 8.95.
    const double a = r * (1.0 - kKappa);
    // Starts just below the top-right arc and keeps the same clockwise order, each corner one
    // cubic quarter circle.
    path.moveTo(x1, y0 + r);
    path.lineTo(x1, y1 - r);
    path.cubicTo(x1, y1 - a, x1 - a, y1, x1 - r, y1);
    path.lineTo(x0 + r, y1);
    path.cubicTo(x0 + a, y1, x0, y1 - a, x0, y1 - r);
    path.lineTo(x0, y0 + r);
    path.cubicTo(x0, y0 + a, x0 + a, y0, x0 + r, y0);
    path.lineTo(x1 - r, y0);
    path.cubicTo(x1 - a, y0, x1, y0 + a, x1, y0 + r);
    path.closeSubpath();
    return path;
}

QPainterPath ellipsePath(const QHash<QString, QVariant>& values)
{
    const QPointF size = pointValue(values, QStringLiteral("size"), QPointF(100, 100));
    const QPointF c = pointValue(values, QStringLiteral("position"), QPointF(0, 0));
    const double rx = std::abs(size.x()) / 2.0;
    const double ry = std::abs(size.y()) / 2.0;
    QPainterPath path;
    if (!(rx > 0.0) || !(ry > 0.0))
        return path;
    // Four cubic quarter arcs, starting at the top and running clockwise in y-down coordinates; a
    // 100 x 100 size gives rx 50 and handles of about 27.6.
    const double kx = rx * kKappa;
    const double ky = ry * kKappa;
    const double x = c.x();
    const double y = c.y();
    path.moveTo(x, y - ry);
    path.cubicTo(x + kx, y - ry, x + rx, y - ky, x + rx, y);
    path.cubicTo(x + rx, y + ky, x + kx, y + ry, x, y + ry);
    path.cubicTo(x - kx, y + ry, x - rx, y + ky, x - rx, y);
    path.cubicTo(x - rx, y - ky, x - kx, y - ry, x, y - ry);
    path.closeSubpath();
    return path;
}

QPainterPath polystarPath(const QHash<QString, QVariant>& values)
{
    // starType 0 is a star; any other value gives a polygon.
    const bool star = choiceValue(values, QStringLiteral("starType"), 0.0) == 0;
    // std::round rounds halves away from zero.
    const double points = std::round(numberValue(values, QStringLiteral("points"), 5.0));
    // Counts below 3 become 3: 2.5 rounds to 3, while 2.4 rounds to 2 and is then raised to 3.
    const int n = int(std::clamp(points, 3.0, kMaxPolystarPoints));
    const QPointF c = pointValue(values, QStringLiteral("position"), QPointF(0, 0));
    const double outerRadius = numberValue(values, QStringLiteral("outerRadius"), 100.0);
    const double innerRadius = numberValue(values, QStringLiteral("innerRadius"), 50.0);
    const double outerRoundness = numberValue(values, QStringLiteral("outerRoundness"), 0.0);
    const double innerRoundness = numberValue(values, QStringLiteral("innerRoundness"), 0.0);
    const double rotation = numberValue(values, QStringLiteral("rotation"), 0.0);

    // A star alternates outer and inner vertices, so n points give 2n vertices; a polygon has n.
    const int m = star ? 2 * n : n;
    std::vector<QPointF> vertex(static_cast<size_t>(m));
    std::vector<QPointF> inHandle(static_cast<size_t>(m));
    std::vector<QPointF> outHandle(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        const bool inner = star && (i % 2) == 1;
        const double radius = inner ? innerRadius : outerRadius;
        const double roundness = inner ? innerRoundness : outerRoundness;
        // The 90 degree shift puts vertex 0 straight above the centre in y-down coordinates when
        // rotation is 0.
        const double angle = 2.0 * M_PI * i / m + (rotation - 90.0) * M_PI / 180.0;
        const double s = std::sin(angle);
        const double co = std::cos(angle);
        // 4 n also for stars: a star's handles are as long as its polygon's would be.
        const double handle = 2.0 * M_PI / (4.0 * n) * (roundness / 100.0) * radius;
        vertex[size_t(i)] = QPointF(c.x() + co * radius, c.y() + s * radius);
        // The handles lie along the tangent at the vertex: the in-handle points back against the
        // direction of travel, the out-handle along it.
        inHandle[size_t(i)] = QPointF(s * handle, -co * handle);
        outHandle[size_t(i)] = QPointF(-s * handle, co * handle);
    }

    const auto nonZero = [](const QPointF& p) { return p.x() != 0.0 || p.y() != 0.0; };
    QPainterPath path;
    path.moveTo(vertex[0]);
    for (int i = 0; i < m; ++i) {
        const size_t a = size_t(i);
        const size_t b = size_t((i + 1) % m);
        // A segment is straight only when both of its handles are zero, so zero roundness gives
        // plain straight edges.
        if (nonZero(outHandle[a]) || nonZero(inHandle[b]))
            path.cubicTo(vertex[a] + outHandle[a], vertex[b] + inHandle[b], vertex[b]);
        else
            path.lineTo(vertex[b]);
    }
    path.closeSubpath();
    return path;
}

} // namespace qv::render::detail
