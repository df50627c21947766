/*
 * Reads SVG lengths, number lists and transform attributes into doubles and QTransforms, and
 * writes a transform onto a shape group. parseSvgLength strips a percent sign or one unit suffix
 * and scales by it. parseSvgTransform splits the attribute into name(args) functions, builds each
 * with transformFunction and composes them. setShapeGroupTransform decomposes the result into the
 * group's separate transform properties.
 */
#include "headless/svg_geometry.h"

#include "model/file/svg_path_data.h"
#include "model/layer_parts.h"
#include "model/transform_math.h"

#include <QDomElement>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::headless {

namespace {

// A unit suffix and how many pixels one unit of it is.
struct LengthUnit
{
    QLatin1StringView name;
    double factor;
};

// Absolute units at 96 per inch, as browsers resolve them; an em is the default 16 px font.
constexpr LengthUnit kUnits[] = {
    {QLatin1StringView("px"), 1.0},         {QLatin1StringView("pt"), 4.0 / 3.0},   {QLatin1StringView("pc"), 16.0},
    {QLatin1StringView("mm"), 96.0 / 25.4}, {QLatin1StringView("cm"), 96.0 / 2.54}, {QLatin1StringView("in"), 96.0},
    {QLatin1StringView("em"), 16.0},
};

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// An unknown name, an empty argument list, or a matrix with other than six numbers gives the
// identity. A bad function therefore drops out without affecting the others.
QTransform transformFunction(const QString& name, const QList<double>& args)
{
    if (args.isEmpty())
        return {};
    if (name == QLatin1String("matrix")) {
        if (args.size() != 6)
            return {};
        return QTransform(args[0], args[1], args[2], args[3], args[4], args[5]);
    }
    if (name == QLatin1String("translate"))
        return QTransform::fromTranslate(args[0], args.size() > 1 ? args[1] : 0.0);
    if (name == QLatin1String("scale"))
        return QTransform::fromScale(args[0], args.size() > 1 ? args[1] : args[0]);
    if (name == QLatin1String("rotate")) {
        const double angle = args[0] * kRadiansPerDegree;
        const double c = std::cos(angle);
        const double s = std::sin(angle);
        const double cx = args.size() > 1 ? args[1] : 0.0;
        const double cy = args.size() > 2 ? args[2] : 0.0;
        // Moves the centre to the origin, rotates, then moves it back; in QTransform's row-vector
        // order the leftmost factor applies first. For example, rotate(90) maps (1, 0) to (0, 1).
        return QTransform::fromTranslate(-cx, -cy) * QTransform(c, s, -s, c, 0, 0) * QTransform::fromTranslate(cx, cy);
    }
    if (name == QLatin1String("skewX"))
        return QTransform(1, 0, std::tan(args[0] * kRadiansPerDegree), 1, 0, 0);
    if (name == QLatin1String("skewY"))
        return QTransform(1, std::tan(args[0] * kRadiansPerDegree), 0, 1, 0, 0);
    return {};
}

} // namespace

double parseSvgLength(const QString& text, double reference, bool* ok)
{
    QString number = text.trimmed();
    double factor = 1.0;
    // A percentage is taken of the reference, so "50%" with a reference of 200 gives 100.
    if (number.endsWith(QLatin1Char('%'))) {
        number.chop(1);
        factor = reference / 100.0;
    } else {
        // Suffixes are tried in table order and the first match wins, so "12pt" becomes 12 × 4/3 =
        // 16. Text with no known suffix is read as pixels.
        for (const LengthUnit& unit : kUnits) {
            if (number.endsWith(unit.name)) {
                number.chop(unit.name.size());
                factor = unit.factor;
                break;
            }
        }
    }
    bool converted = false;
    // An unknown suffix such as "ex" stays in the text, so the conversion fails and the length is
    // refused.
    const double value = number.toDouble(&converted) * factor;
    // "inf", "nan" and overflowing products would carry into every property they reach.
    if (!converted || !std::isfinite(value)) {
        if (ok)
            *ok = false;
        return 0.0;
    }
    if (ok)
        *ok = true;
    return value;
}

double svgLengthAttribute(const QDomElement& element, const QString& name, double reference)
{
    // A missing attribute gives empty text, which fails to convert and so yields 0.
    return parseSvgLength(element.attribute(name), reference);
}

QList<double> parseSvgNumbers(const QString& text)
{
    QList<double> numbers;
    model::PathDataScanner scanner(text);
    double value = 0.0;
    while (scanner.readNumber(&value))
        numbers.append(value);
    return numbers;
}

QTransform parseSvgTransform(const QString& text)
{
    // For "translate(10,0) scale(2)" the result scales first and then translates, so (1, 0) lands
    // at (12, 0).
    QTransform result;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('('), position);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char(')'), open);
        if (close < 0)
            break;
        // The name is the text since the previous ')', with commas removed, since SVG allows
        // commas between functions.
        const QString name = text.mid(position, open - position).remove(QLatin1Char(',')).trimmed();
        const QList<double> args = parseSvgNumbers(text.mid(open + 1, close - open - 1));
        // The new function applies to the points before everything read so far.
        result = transformFunction(name, args) * result;
        position = close + 1;
    }
    return result;
}

void setShapeGroupTransform(model::ShapeNode& group, const QTransform& transform, double opacity)
{
    const model::DecomposedTransform parts = model::decomposeTransform(transform);
    model::setPropertyValue(group.properties, u"transform.position", parts.position);
    model::setPropertyValue(group.properties, u"transform.scale", parts.scale);
    model::setPropertyValue(group.properties, u"transform.rotation", parts.rotation);
    model::setPropertyValue(group.properties, u"transform.skew", parts.skew);
    // Opacity is clamped to 0 to 1 and stored as a percentage, so 0.5 becomes 50.
    model::setPropertyValue(group.properties, u"transform.opacity", std::clamp(opacity, 0.0, 1.0) * 100.0);
}

} // namespace qv::headless
