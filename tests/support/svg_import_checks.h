#pragma once

// Imports of SVG text for tests, and lookups into the shape nodes they give.
#include "headless/svg_import.h"
#include "model/layer_parts.h"
#include "model/property.h"

#include <QByteArray>
#include <QPointF>
#include <QVariant>
#include <gtest/gtest.h>

namespace qv::test {

inline headless::SvgImportResult importSvgText(const char* svg, bool split = false)
{
    return headless::importSvg(QByteArray(svg), split);
}

// The single layer's contents of a drawing that must import.
inline QList<model::ShapeNode> importedContents(const char* svg)
{
    const headless::SvgImportResult result = importSvgText(svg);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.layers.size(), 1);
    return result.layers.isEmpty() ? QList<model::ShapeNode>() : result.layers.first().contents;
}

inline QStringList nodeNames(const QList<model::ShapeNode>& nodes)
{
    QStringList names;
    for (const model::ShapeNode& node : nodes)
        names.append(node.name);
    return names;
}

// The first node of a kind among a group's contents, or null.
inline const model::ShapeNode* childOfType(const model::ShapeNode& group, model::ShapeType type)
{
    for (const model::ShapeNode& node : group.contents) {
        if (node.type == type)
            return &node;
    }
    return nullptr;
}

inline QVariant nodeValue(const model::ShapeNode& node, QStringView id)
{
    return model::propertyOrEmpty(node.properties, id).value;
}

inline QPointF nodePoint(const model::ShapeNode& node, QStringView id)
{
    return nodeValue(node, id).toPointF();
}

inline double nodeNumber(const model::ShapeNode& node, QStringView id)
{
    return nodeValue(node, id).toDouble();
}

} // namespace qv::test
