/*
 * Turns style properties into paint nodes. computeStyle copies the parent's SvgStyle and overrides
 * only what the element states, reading each property through svgStyleValue. parsePaint turns fill
 * and stroke text into a colour, none, or a gradient reference, and paintNodes emits stroke and
 * fill nodes from the finished style and the shape's bounds. Gradient paints depend on the
 * gradients map that collectGradients fills once: resolveGradient merges an href chain, and
 * applyGradient maps its coordinates into the shape's space. Percentages use the importer's
 * viewport, so run must set it before any style or gradient is read.
 */
#include "headless/svg_importer_p.h"

#include "headless/headless_text_p.h"
#include "headless/svg_geometry.h"
#include "model/color.h"
#include "model/layer_parts.h"
#include "model/shape_schema.h"

#include <QDomElement>

#include <algorithm>

namespace qv::headless {

namespace {

// The depth limit bounds an href chain and also ends cycles. With a → b → a, resolveGradient stops
// following links once depth exceeds 16.
constexpr int kMaxGradientDepth = 16;

// Only these coordinates are kept, and resolveGradient inherits each one separately from a linked
// gradient.
const QString kGradientCoordinates[] = {
    QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"), QStringLiteral("y2"),
    QStringLiteral("cx"), QStringLiteral("cy"), QStringLiteral("r"),
};

// Replaces `value` only with a readable, non-empty text.
void readLength(const QDomElement& element, const QString& name, double reference, double* value)
{
    const QString text = svgStyleValue(element, name);
    if (text.isEmpty())
        return;
    bool ok = false;
    const double read = parseSvgLength(text, reference, &ok);
    // An unreadable value keeps the inherited one: stroke-width="abc" leaves the parent's width in
    // place.
    if (ok)
        *value = read;
}

double percentOpacity(double opacity)
{
    // The model takes opacity in percent, so 0.4 becomes 40 and 1.5 is clamped to 100.
    return std::clamp(opacity, 0.0, 1.0) * 100.0;
}

SvgGradient readGradient(const QDomElement& element)
{
    SvgGradient gradient;
    gradient.radial = element.tagName() == QLatin1String("radialGradient");
    // unitsGiven and transformGiven record whether the element set these at all, so
    // resolveGradient inherits only what was left out.
    gradient.unitsGiven = element.hasAttribute(QStringLiteral("gradientUnits"));
    gradient.userSpace = element.attribute(QStringLiteral("gradientUnits")) == QLatin1String("userSpaceOnUse");
    gradient.transformGiven = element.hasAttribute(QStringLiteral("gradientTransform"));
    gradient.transform = parseSvgTransform(element.attribute(QStringLiteral("gradientTransform")));
    for (const QString& name : kGradientCoordinates) {
        if (element.hasAttribute(name))
            gradient.attributes.insert(name, element.attribute(name));
    }
    // href is preferred to the literal xlink:href attribute, and a leading '#' is removed so the
    // value matches the keys of gradients.
    gradient.href = element.hasAttribute(QStringLiteral("href")) ? element.attribute(QStringLiteral("href"))
                                                                 : element.attribute(QStringLiteral("xlink:href"));
    if (gradient.href.startsWith(QLatin1Char('#')))
        gradient.href.remove(0, 1);

    // Only direct stop children are read, in document order; offsets are clamped but not sorted.
    for (QDomElement stop = element.firstChildElement(QStringLiteral("stop")); !stop.isNull();
         stop = stop.nextSiblingElement(QStringLiteral("stop"))) {
        model::GradientStop entry;
        // Offsets are read with reference 1, so "50%" gives 0.5; a missing offset reads as 0.
        entry.position =
            std::clamp(parseSvgLength(stop.attribute(QStringLiteral("offset"), QStringLiteral("0")), 1.0), 0.0, 1.0);
        // A stop is black unless stop-color is given.
        entry.color = QColor(Qt::black);
        const QString colorText = svgStyleValue(stop, QStringLiteral("stop-color"));
        if (!colorText.isEmpty())
            model::parseColor(colorText, &entry.color);
        const QString opacityText = svgStyleValue(stop, QStringLiteral("stop-opacity"));
        if (!opacityText.isEmpty())
            entry.color.setAlphaF(entry.color.alphaF() * std::clamp(parseSvgLength(opacityText, 1.0), 0.0, 1.0));
        gradient.stops.stops.append(entry);
    }
    return gradient;
}

} // namespace

QString svgStyleValue(const QDomElement& element, const QString& name)
{
    const QString style = element.attribute(QStringLiteral("style"));
    if (!style.isEmpty()) {
        // Declarations are split on ';' and compared by exact name, and the first match wins:
        // "fill: red; fill: blue" gives "red".
        for (const QStringView declaration : QStringView(style).tokenize(QLatin1Char(';'))) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            // colon > 0 skips declarations with no name before the colon.
            if (colon > 0 && declaration.left(colon).trimmed() == name)
                return declaration.mid(colon + 1).trimmed().toString();
        }
    }
    // A property missing both ways gives an empty string, which callers read as not set.
    return element.attribute(name).trimmed();
}

SvgStyle SvgImporter::computeStyle(const QDomElement& element, const SvgStyle& parent)
{
    // Starting from a copy of the parent makes every property inherit unless the element overrides
    // it.
    SvgStyle style = parent;
    // parsePaint receives the parent's paint, so an empty or inherit value keeps it.
    style.fill = parsePaint(svgStyleValue(element, QStringLiteral("fill")), parent.fill);
    style.stroke = parsePaint(svgStyleValue(element, QStringLiteral("stroke")), parent.stroke);
    readLength(element, QStringLiteral("fill-opacity"), 1.0, &style.fillOpacity);
    readLength(element, QStringLiteral("stroke-opacity"), 1.0, &style.strokeOpacity);
    readLength(element, QStringLiteral("stroke-miterlimit"), 1.0, &style.miterLimit);
    // Percentage stroke widths and dash offsets are taken of the viewport width: "1%" in a
    // 200-wide viewport gives 2.
    readLength(element, QStringLiteral("stroke-width"), viewport.width(), &style.strokeWidth);
    readLength(element, QStringLiteral("stroke-dashoffset"), viewport.width(), &style.dashOffset);

    // Unknown or absent values leave the inherited rule in place; 0 means nonzero and 1 means
    // evenodd.
    const QString fillRule = svgStyleValue(element, QStringLiteral("fill-rule"));
    if (fillRule == QLatin1String("evenodd"))
        style.fillRule = 1;
    else if (fillRule == QLatin1String("nonzero"))
        style.fillRule = 0;

    // Caps butt, round and square map to 0, 1 and 2, and so do joins miter, round and bevel below;
    // any other text keeps the inherited value.
    const QString cap = svgStyleValue(element, QStringLiteral("stroke-linecap"));
    if (cap == QLatin1String("butt"))
        style.lineCap = 0;
    else if (cap == QLatin1String("round"))
        style.lineCap = 1;
    else if (cap == QLatin1String("square"))
        style.lineCap = 2;

    const QString join = svgStyleValue(element, QStringLiteral("stroke-linejoin"));
    if (join == QLatin1String("miter"))
        style.lineJoin = 0;
    else if (join == QLatin1String("round"))
        style.lineJoin = 1;
    else if (join == QLatin1String("bevel"))
        style.lineJoin = 2;

    const QString dashes = svgStyleValue(element, QStringLiteral("stroke-dasharray"));
    // none clears the inherited dashes, while an absent value keeps them.
    if (dashes == QLatin1String("none"))
        style.dashes.clear();
    else if (!dashes.isEmpty())
        style.dashes = parseSvgNumbers(dashes);
    return style;
}

SvgPaint SvgImporter::parsePaint(const QString& text, const SvgPaint& inherited)
{
    // An absent or inherit value hands back the parent's paint unchanged.
    if (text.isEmpty() || text == QLatin1String("inherit"))
        return inherited;
    SvgPaint paint;
    // A default SvgPaint has kind None, so nothing is painted.
    if (text == QLatin1String("none"))
        return paint;
    if (text.startsWith(QLatin1String("url("))) {
        paint.kind = SvgPaint::Gradient;
        const qsizetype hash = text.indexOf(QLatin1Char('#'));
        // The reference starts after '#', or after "url(" when there is no '#', and ends at ')'.
        // For url('#g1'), start is 6 and close is 9; the slice g1' loses its quote and becomes g1.
        // Any text after ')' is dropped.
        const qsizetype start = hash >= 0 ? hash + 1 : 4;
        const qsizetype close = text.indexOf(QLatin1Char(')'), start);
        paint.ref = text.mid(start, close >= 0 ? close - start : -1)
                        .remove(QLatin1Char('"'))
                        .remove(QLatin1Char('\''))
                        .trimmed();
        return paint;
    }
    paint.kind = SvgPaint::Color;
    paint.color = QColor(Qt::black);
    // currentColor is painted black; the color property is not followed.
    if (text == QLatin1String("currentColor"))
        return paint;
    if (!model::parseColor(text, &paint.color))
        warn(headlessText("Unknown colour '%1' (black is used).").arg(text));
    return paint;
}

QList<model::ShapeNode> SvgImporter::paintNodes(const SvgStyle& style, const QRectF& bounds)
{
    QList<model::ShapeNode> nodes;
    // A zero or negative width drops the stroke, whatever its paint.
    if (style.strokeWidth > 0) {
        if (style.stroke.kind == SvgPaint::Color) {
            model::ShapeNode stroke = model::schema::makeShapeNode(model::ShapeTypeStroke, {});
            model::setPropertyValue(stroke.properties, u"color", style.stroke.color);
            model::setPropertyValue(stroke.properties, u"opacity", percentOpacity(style.strokeOpacity));
            applyStroke(stroke, style);
            nodes.append(std::move(stroke));
        } else if (style.stroke.kind == SvgPaint::Gradient) {
            model::ShapeNode stroke = model::schema::makeShapeNode(model::ShapeTypeGradientStroke, {});
            // A gradient that cannot be applied drops the node, leaving the shape unstroked.
            if (applyGradient(stroke, style.stroke, bounds)) {
                model::setPropertyValue(stroke.properties, u"opacity", percentOpacity(style.strokeOpacity));
                applyStroke(stroke, style);
                nodes.append(std::move(stroke));
            }
        }
    }
    // The fill node is appended after any stroke node.
    if (style.fill.kind == SvgPaint::Color) {
        model::ShapeNode fill = model::schema::makeShapeNode(model::ShapeTypeFill, {});
        model::setPropertyValue(fill.properties, u"color", style.fill.color);
        model::setPropertyValue(fill.properties, u"opacity", percentOpacity(style.fillOpacity));
        model::setPropertyValue(fill.properties, u"fillRule", style.fillRule);
        nodes.append(std::move(fill));
    } else if (style.fill.kind == SvgPaint::Gradient) {
        model::ShapeNode fill = model::schema::makeShapeNode(model::ShapeTypeGradientFill, {});
        // As with the stroke, a gradient that cannot be applied leaves the shape unfilled.
        if (applyGradient(fill, style.fill, bounds)) {
            model::setPropertyValue(fill.properties, u"opacity", percentOpacity(style.fillOpacity));
            model::setPropertyValue(fill.properties, u"fillRule", style.fillRule);
            nodes.append(std::move(fill));
        }
    }
    return nodes;
}

void SvgImporter::applyStroke(model::ShapeNode& node, const SvgStyle& style)
{
    model::setPropertyValue(node.properties, u"width", style.strokeWidth);
    model::setPropertyValue(node.properties, u"lineCap", style.lineCap);
    model::setPropertyValue(node.properties, u"lineJoin", style.lineJoin);
    // The miter limit is raised to at least 1.
    model::setPropertyValue(node.properties, u"miterLimit", std::max(style.miterLimit, 1.0));

    QList<double> dashes = style.dashes;
    // An odd list repeats once, as SVG draws it.
    if (dashes.size() % 2 == 1)
        dashes.append(style.dashes);
    // An empty list, or one with no positive value such as [0 0], writes no dash properties and
    // leaves the stroke solid.
    if (std::none_of(dashes.cbegin(), dashes.cend(), [](double value) { return value > 0; }))
        return;
    static const char16_t* const kDashIds[] = {u"dash", u"gap", u"dash2", u"gap2", u"dash3", u"gap3"};
    // At most three dash and gap pairs are written; from eight values the first six are kept and a
    // warning is given.
    const qsizetype used = std::min<qsizetype>(dashes.size(), std::size(kDashIds));
    for (qsizetype i = 0; i < used; ++i)
        model::setPropertyValue(node.properties, kDashIds[i], dashes.at(i));
    if (dashes.size() > used)
        warn(headlessText("A dash pattern with more than three dashes was shortened."));
    // The dash offset is written only when a pattern is.
    model::setPropertyValue(node.properties, u"dashOffset", style.dashOffset);
}

void SvgImporter::collectGradients(const QDomElement& element)
{
    // The whole tree is searched, inside defs or not, and a later gradient with the same id
    // replaces an earlier one.
    const QString tag = element.tagName();
    if (tag == QLatin1String("linearGradient") || tag == QLatin1String("radialGradient"))
        gradients.insert(element.attribute(QStringLiteral("id")), readGradient(element));
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        collectGradients(child);
}

SvgGradient SvgImporter::resolveGradient(const QString& id, int depth) const
{
    // value() gives a default gradient with no stops when the id is unknown.
    SvgGradient gradient = gradients.value(id);
    // Without a resolvable href, or past the depth limit, the gradient stands as read.
    if (gradient.href.isEmpty() || depth > kMaxGradientDepth || !gradients.contains(gradient.href))
        return gradient;
    // The base is resolved first, so in a chain c → b → a, c gets a's stops when neither c nor b
    // has any.
    const SvgGradient base = resolveGradient(gradient.href, depth + 1);
    // Stops are taken as a whole and never merged, so a single own stop hides all of the base's.
    if (gradient.stops.stops.isEmpty())
        gradient.stops = base.stops;
    if (!gradient.unitsGiven) {
        gradient.userSpace = base.userSpace;
        gradient.unitsGiven = base.unitsGiven;
    }
    if (!gradient.transformGiven) {
        gradient.transform = base.transform;
        gradient.transformGiven = base.transformGiven;
    }
    // Each coordinate is inherited on its own: a gradient that gives only x2 takes x1, y1 and y2
    // from its base.
    for (auto it = base.attributes.cbegin(); it != base.attributes.cend(); ++it) {
        if (!gradient.attributes.contains(it.key()))
            gradient.attributes.insert(it.key(), it.value());
    }
    return gradient;
}

bool SvgImporter::applyGradient(model::ShapeNode& node, const SvgPaint& paint, const QRectF& bounds)
{
    // An unknown id warns and returns false, and the caller then emits no node for this paint.
    if (!gradients.contains(paint.ref)) {
        warn(headlessText("Paint '#%1' was not found or is not a gradient (ignored).").arg(paint.ref));
        return false;
    }
    const SvgGradient gradient = resolveGradient(paint.ref, 0);
    // A gradient without stops is dropped silently.
    if (gradient.stops.stops.isEmpty())
        return false;

    // In bounding-box units plain numbers are fractions of the bounds.
    const QSizeF reference = gradient.userSpace ? viewport : QSizeF(1.0, 1.0);
    const auto coordinate = [&](const QString& name, const char* fallback, double size) {
        // Missing coordinates take SVG's defaults: centre and radius 50% for radial, and 0% to
        // 100% along x for linear.
        return parseSvgLength(gradient.attributes.value(name, QLatin1String(fallback)), size);
    };
    QPointF start;
    QPointF end;
    if (gradient.radial) {
        const double cx = coordinate(QStringLiteral("cx"), "50%", reference.width());
        const double cy = coordinate(QStringLiteral("cy"), "50%", reference.height());
        const double r = coordinate(QStringLiteral("r"), "50%", reference.width());
        start = QPointF(cx, cy);
        // The radius becomes an end point r to the right of the centre.
        end = QPointF(cx + r, cy);
    } else {
        start = QPointF(coordinate(QStringLiteral("x1"), "0%", reference.width()),
                        coordinate(QStringLiteral("y1"), "0%", reference.height()));
        end = QPointF(coordinate(QStringLiteral("x2"), "100%", reference.width()),
                      coordinate(QStringLiteral("y2"), "0%", reference.height()));
    }
    QTransform mapping = gradient.transform;
    if (!gradient.userSpace)
        mapping *= QTransform(bounds.width(), 0, 0, bounds.height(), bounds.x(), bounds.y());

    // gradientType is 1 for radial and 0 for linear.
    model::setPropertyValue(node.properties, u"gradientType", gradient.radial ? 1 : 0);
    model::setPropertyValue(node.properties, u"startPoint", mapping.map(start));
    model::setPropertyValue(node.properties, u"endPoint", mapping.map(end));
    model::setPropertyValue(node.properties, u"colors", QVariant::fromValue(gradient.stops));
    return true;
}

} // namespace qv::headless
