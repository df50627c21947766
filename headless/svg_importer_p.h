// The working state of one SVG import: styles, paints, gradient definitions and the element walk.
#pragma once

#include "headless/svg_import.h"
#include "model/gradient.h"

#include <QColor>
#include <QHash>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QTransform>

class QDomElement;

namespace qv::headless {

struct SvgPaint
{
    enum Kind { None, Color, Gradient };
    int kind = None;
    QColor color;
    // The gradient's id, without '#'.
    QString ref;
};

// Computed from the parent's style for every element; the defaults are the root's starting point.
struct SvgStyle
{
    SvgPaint fill{SvgPaint::Color, QColor(Qt::black), {}};
    double fillOpacity = 1.0;
    int fillRule = 0;
    SvgPaint stroke;
    double strokeWidth = 1.0;
    double strokeOpacity = 1.0;
    int lineCap = 0;
    int lineJoin = 0;
    double miterLimit = 4.0;
    QList<double> dashes;
    double dashOffset = 0.0;
};

struct SvgGradient
{
    bool radial = false;
    bool userSpace = false;
    bool unitsGiven = false;
    QTransform transform;
    bool transformGiven = false;
    // The raw text of the coordinates the element gives (x1 y1 x2 y2 cx cy r).
    QHash<QString, QString> attributes;
    model::Gradient stops;
    QString href;
};

// What a shape element draws: its shape nodes in order, their bounds and the group's name when it has no id.
struct SvgShapes
{
    QList<model::ShapeNode> nodes;
    QRectF bounds;
    QString defaultName;
};

// The element's value of a style property: its style attribute's first declaration, else the presentation attribute.
QString svgStyleValue(const QDomElement& element, const QString& name);

// One group named "SVG" with the viewBox mapping around the nodes, or the nodes as they are under the identity.
QList<model::ShapeNode> wrapInViewBoxGroup(const QTransform& viewBox, QList<model::ShapeNode> nodes);

// Depth first, a node before its contents, from `counter` on.
void renumberShapeNodes(QList<model::ShapeNode>& nodes, qint64& counter);

class SvgImporter
{
public:
    SvgImportResult run(const QByteArray& data, bool split);
    bool importElement(const QDomElement& element, const SvgStyle& parentStyle, model::ShapeNode& out);
    void warn(const QString& text);

    // Shapes.
    bool shapeStep(const QDomElement& element, const QString& tag, SvgShapes* out);

    // Paint.
    SvgStyle computeStyle(const QDomElement& element, const SvgStyle& parent);
    SvgPaint parsePaint(const QString& text, const SvgPaint& inherited);
    QList<model::ShapeNode> paintNodes(const SvgStyle& style, const QRectF& bounds);
    void applyStroke(model::ShapeNode& node, const SvgStyle& style);
    void collectGradients(const QDomElement& element);
    SvgGradient resolveGradient(const QString& id, int depth) const;
    bool applyGradient(model::ShapeNode& node, const SvgPaint& paint, const QRectF& bounds);

    QHash<QString, SvgGradient> gradients;
    QStringList warnings;
    QSizeF viewport;
    // Vertices of all paths so far, bounded so that a hostile file cannot exhaust memory.
    qsizetype pathPoints = 0;
    // Set when the import has to stop; the walk unwinds without adding anything more.
    QString abortError;

private:
    QSet<QString> warned;
};

} // namespace qv::headless
