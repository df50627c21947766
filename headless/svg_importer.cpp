/*
 * Drives one import. The raw bytes are screened by a streaming pass, then parsed into a DOM whose
 * root must be <svg>. Gradients are collected from the whole tree first, and the drawing's size
 * and viewBox mapping are derived before the root's children are walked, because paints look
 * gradients up by id and lengths resolve against the viewport set here. Containers become groups,
 * and shapes become groups of shape and paint nodes; the walk stops as soon as abortError is set.
 * The entries are reversed to put the front-most first, wrapped in the viewBox group and numbered
 * from 1.
 */
#include "headless/svg_importer_p.h"

#include "headless/headless_text_p.h"
#include "headless/svg_geometry.h"
#include "model/layer_parts.h"
#include "model/shape_schema.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamReader>

#include <algorithm>

namespace qv::headless {

namespace {

// checkDocument enforces both limits before any DOM exists, so the recursive walks in
// collectGradients and importElement stay within 256 levels.
constexpr int kMaxDepth = 256;
constexpr int kMaxElements = 200000;

// These tags are dropped without a warning. Gradients skipped here are still read, because
// collectGradients walks the whole tree on its own.
const QSet<QString>& silentlySkippedTags()
{
    static const QSet<QString> tags{
        QStringLiteral("defs"),      QStringLiteral("title"),          QStringLiteral("desc"),
        QStringLiteral("metadata"),  QStringLiteral("linearGradient"), QStringLiteral("radialGradient"),
        QStringLiteral("namedview"),
    };
    return tags;
}

// The children of these elements are walked and gathered into one group.
bool isContainer(const QString& tag)
{
    return tag == QLatin1String("g") || tag == QLatin1String("svg") || tag == QLatin1String("a");
}

// These are the tags shapeStep handles; any other tag that is not a container is warned about and
// skipped.
bool isShape(const QString& tag)
{
    static const QSet<QString> tags{
        QStringLiteral("rect"),     QStringLiteral("circle"),  QStringLiteral("ellipse"), QStringLiteral("line"),
        QStringLiteral("polyline"), QStringLiteral("polygon"), QStringLiteral("path"),
    };
    return tags.contains(tag);
}

QString invalidDocument(const QString& message, qint64 line)
{
    return headlessText("Not valid SVG: %1 (line %2)").arg(message).arg(line);
}

// A streaming look at the document before the DOM holds it: entity declarations (the way to billion-laugh
// expansions and external files), very deep nesting (the walks recurse) and very many elements are refused here.
QString checkDocument(const QByteArray& data)
{
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    int elements = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // A DTD is refused when the reader lists entity declarations or when its text merely
            // contains "<!ENTITY"; either test alone is enough.
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY")))
                return headlessText("The document declares entities, which are not accepted.");
            break;
        case QXmlStreamReader::StartElement:
            // Depth rises on each start tag and falls on each end tag, so the 257th nested level
            // is the first one refused.
            if (++depth > kMaxDepth)
                return headlessText("Elements are nested more than %1 deep.").arg(kMaxDepth);
            // The count covers every element in the document, not just one branch.
            if (++elements > kMaxElements)
                return headlessText("The drawing has more than %1 elements.").arg(kMaxElements);
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Malformed XML ends the loop with an error; an empty return means the document passed.
    if (reader.hasError())
        return invalidDocument(reader.errorString(), reader.lineNumber());
    return {};
}

QString entryName(const QDomElement& element)
{
    // A present but empty id gives an empty layer name, since only the attribute's presence is
    // tested.
    return element.hasAttribute(QStringLiteral("id")) ? element.attribute(QStringLiteral("id")) : element.tagName();
}

} // namespace

QList<model::ShapeNode> wrapInViewBoxGroup(const QTransform& viewBox, QList<model::ShapeNode> nodes)
{
    // Under the identity the nodes come back as they are, with no extra group.
    if (viewBox.isIdentity())
        return nodes;
    model::ShapeNode group = model::schema::makeShapeGroup(QStringLiteral("SVG"), nodes);
    setShapeGroupTransform(group, viewBox, 1.0);
    return {group};
}

// The counter is taken by reference, so successive calls continue one sequence.
void renumberShapeNodes(QList<model::ShapeNode>& nodes, qint64& counter)
{
    for (model::ShapeNode& node : nodes) {
        node.id = counter++;
        renumberShapeNodes(node.contents, counter);
    }
}

void SvgImporter::warn(const QString& text)
{
    // The set keeps a drawing with thousands of distinct warnings linear.
    if (warned.contains(text))
        return;
    warned.insert(text);
    // The list keeps the order in which warnings were first met, which the set cannot.
    warnings.append(text);
}

SvgImportResult SvgImporter::run(const QByteArray& data, bool split)
{
    SvgImportResult result;
    // The streaming check runs before setContent, so entity declarations and oversized trees are
    // refused before a DOM is built.
    result.error = checkDocument(data);
    if (!result.error.isEmpty())
        return result;

    QDomDocument document;
    QString parseError;
    int line = 0;
    if (!document.setContent(data, &parseError, &line)) {
        result.error = invalidDocument(parseError, line);
        return result;
    }
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("svg")) {
        result.error = headlessText("Not an SVG document (the root element is <%1>).").arg(root.tagName());
        return result;
    }

    // Gradients must be known before any paint is parsed, including those defined after the
    // elements that use them.
    collectGradients(root);

    const QList<double> box = parseSvgNumbers(root.attribute(QStringLiteral("viewBox")));
    const bool validBox = box.size() == 4 && box[2] > 0 && box[3] > 0;
    bool widthOk = false;
    bool heightOk = false;
    // Percentages refer to the viewBox size, or to 100 without a valid viewBox. For example,
    // width="50%" with viewBox "0 0 200 100" gives 100.
    double width = parseSvgLength(root.attribute(QStringLiteral("width")), validBox ? box[2] : 100.0, &widthOk);
    double height = parseSvgLength(root.attribute(QStringLiteral("height")), validBox ? box[3] : 100.0, &heightOk);
    // A missing, unreadable or non-positive size falls back to the viewBox size, otherwise to 300
    // by 150.
    if (!widthOk || width <= 0)
        width = validBox ? box[2] : 300.0;
    if (!heightOk || height <= 0)
        height = validBox ? box[3] : 150.0;
    result.size = QSizeF(width, height);
    // Without a viewBox, percentages inside the drawing resolve against the drawing's own size.
    viewport = result.size;
    QTransform viewBox;
    if (validBox) {
        // The viewBox is scaled uniformly by the smaller ratio and centred. Width 200, height 100
        // and viewBox "0 0 50 50" give s = 2, tx = 50 and ty = 0.
        const double s = std::min(width / box[2], height / box[3]);
        const double tx = (width - box[2] * s) / 2 - s * box[0];
        const double ty = (height - box[3] * s) / 2 - s * box[1];
        viewBox = QTransform(s, 0, 0, s, tx, ty);
        // With a viewBox, element lengths are in viewBox units, so their percentages use the
        // viewBox size.
        viewport = QSizeF(box[2], box[3]);
    }

    // The root's own presentation attributes are inherited by every top-level element.
    const SvgStyle rootStyle = computeStyle(root, SvgStyle());
    QList<SvgLayer> entries;
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        model::ShapeNode node;
        if (importElement(child, rootStyle, node))
            entries.append(SvgLayer{entryName(child), {node}});
        // An abort discards everything imported so far and returns only the error.
        if (!abortError.isEmpty()) {
            result.error = abortError;
            return result;
        }
    }
    // The last element paints on top, so it comes first.
    std::reverse(entries.begin(), entries.end());

    if (split) {
        // In split mode each layer gets its own viewBox group.
        for (SvgLayer& entry : entries)
            entry.contents = wrapInViewBoxGroup(viewBox, entry.contents);
        result.layers = std::move(entries);
    } else {
        QList<model::ShapeNode> nodes;
        nodes.reserve(entries.size());
        for (const SvgLayer& entry : std::as_const(entries))
            nodes.append(entry.contents.first());
        const QString name =
            root.hasAttribute(QStringLiteral("id")) ? root.attribute(QStringLiteral("id")) : QStringLiteral("SVG");
        result.layers.append(SvgLayer{name, wrapInViewBoxGroup(viewBox, std::move(nodes))});
    }

    // One counter runs across all layers and starts after the wrapping, so ids are unique in the
    // whole result and the SVG groups get ids too.
    qint64 counter = 1;
    for (SvgLayer& layer : result.layers)
        renumberShapeNodes(layer.contents, counter);

    result.ok = true;
    // Warnings are returned only on success; every error path returns before this line.
    result.warnings = warnings;
    return result;
}

bool SvgImporter::importElement(const QDomElement& element, const SvgStyle& parentStyle, model::ShapeNode& out)
{
    // Once an import is aborted, every remaining element is refused at once.
    if (!abortError.isEmpty())
        return false;
    const QString tag = element.tagName();
    // Skipped tags, prefixed tags and display none drop the element and its whole subtree without
    // a warning.
    if (silentlySkippedTags().contains(tag) || tag.contains(QLatin1Char(':')) ||
        svgStyleValue(element, QStringLiteral("display")) == QLatin1String("none"))
        return false;

    SvgStyle style = computeStyle(element, parentStyle);
    const QString id = element.attribute(QStringLiteral("id"));
    const QTransform transform = parseSvgTransform(element.attribute(QStringLiteral("transform")));
    const QString opacityText = svgStyleValue(element, QStringLiteral("opacity"));
    // Opacity is read with reference 1, so "50%" gives 0.5; text that is not a number gives 0.
    const double opacity = opacityText.isEmpty() ? 1.0 : parseSvgLength(opacityText, 1.0);

    const bool container = isContainer(tag);
    if (!container && !isShape(tag)) {
        // warn keeps one message per tag name, however often the tag appears.
        warn(headlessText("<%1> is not supported and was skipped.").arg(tag));
        return false;
    }
    if (container) {
        QList<model::ShapeNode> contents;
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            model::ShapeNode node;
            // Children inherit this element's computed style, not its parent's.
            if (importElement(child, style, node))
                contents.append(std::move(node));
            if (!abortError.isEmpty())
                return false;
        }
        // The children are reversed like the top level, so the last child, which paints on top,
        // comes first.
        std::reverse(contents.begin(), contents.end());
        // A container with no importable children still becomes an empty group and counts as
        // imported.
        out = model::schema::makeShapeGroup(id.isEmpty() ? QStringLiteral("Group") : id, contents);
    } else {
        SvgShapes shapes;
        // A false result drops the element; shapeStep may also have set abortError.
        if (!shapeStep(element, tag, &shapes))
            return false;
        if (tag == QLatin1String("line"))
            style.fill = SvgPaint();
        QList<model::ShapeNode> contents = std::move(shapes.nodes);
        // The paint nodes follow the shape nodes in the group.
        contents.append(paintNodes(style, shapes.bounds));
        out = model::schema::makeShapeGroup(id.isEmpty() ? shapes.defaultName : id, contents);
    }
    // Both branches put the element's transform and opacity on the group node rather than on its
    // shapes.
    setShapeGroupTransform(out, transform, opacity);
    return true;
}

} // namespace qv::headless
