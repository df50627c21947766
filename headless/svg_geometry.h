// Lengths, number lists and transform lists of SVG attributes, and the transform of an imported element's group.
#pragma once

#include <QList>

class QDomElement;
class QString;
class QTransform;

namespace qv::model {
struct ShapeNode;
}

namespace qv::headless {

// A number with an optional unit (px pt pc mm cm in em) or a percentage of `reference`, in user units. Text that is
// not a number, or not a finite one, gives 0 with ok false.
double parseSvgLength(const QString& text, double reference, bool* ok = nullptr);

// The element's presentation attribute of that name (never its style) as a length; 0 when missing.
double svgLengthAttribute(const QDomElement& element, const QString& name, double reference);

// Numbers separated by white space or commas, up to the first place where none starts ("5px 3" reads as [5]).
QList<double> parseSvgNumbers(const QString& text);

// A transform list: the last function applies first. Functions that cannot be read count as the identity; a list
// that loses a parenthesis ends there.
QTransform parseSvgTransform(const QString& text);

// Writes position, scale, rotation and skew of the transform, and the opacity (0..1), into a group node.
void setShapeGroupTransform(model::ShapeNode& group, const QTransform& transform, double opacity);

} // namespace qv::headless
