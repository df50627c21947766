// The display structure of one layer's properties: fixed groups, a node per owned part and a
// leaf per property, each with its property path. Built on demand, never stored.
#pragma once

#include "model/id.h"

#include <QList>
#include <QString>

namespace qv::model {

class Property;
struct Layer;

struct PropertyNode
{
    // A property path for a leaf, a group path for a group, empty for the root.
    QString path;
    // "layer", "transform", "mask", …, an effect's match name, a shape type name, or a leaf's schema id.
    QString key;
    QString name;
    bool isGroup = true;
    // The layer, mask, effect, animator, selector or shape node the node stands for; 0 otherwise.
    Id id = 0;
    // A leaf's property inside the layer the tree was built from: valid while that layer lives.
    const Property* property = nullptr;
    QList<PropertyNode> children;

    // Depth first, each node before its children, this node included; null when none matches.
    const PropertyNode* nodeByPath(const QString& path) const;
};

PropertyNode buildPropertyTree(const Layer& layer);

} // namespace qv::model
