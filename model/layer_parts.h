// What a layer owns: masks, effect instances, shape nodes, text animators and selectors.
#pragma once

#include "model/id.h"
#include "model/property.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace qv::model {

struct Mask
{
    Id id = 0;
    QString name;
    QColor color;
    MaskMode mode = MaskModeAdd;
    bool inverted = false;
    bool locked = false;
    QList<Property> properties;

    friend bool operator==(const Mask&, const Mask&) = default;
};

// One effect applied to a layer. A missing effect keeps its file entries in `extra`.
struct Effect
{
    Id id = 0;
    QString matchName;
    QString name;
    bool enabled = true;
    bool missing = false;
    QList<Property> params;
    QJsonObject extra;

    friend bool operator==(const Effect&, const Effect&) = default;
};

// One element of a shape layer's contents; groups hold children, index 0 on top.
struct ShapeNode
{
    Id id = 0;
    ShapeType type = ShapeTypeGroup;
    QString name;
    bool enabled = true;
    QList<Property> properties;
    QList<ShapeNode> contents;

    // This node or the node with that id among its contents at any depth.
    const ShapeNode* nodeById(Id nodeId) const;

    // Written out: a defaulted comparison cannot see through the list of its own type.
    friend bool operator==(const ShapeNode& a, const ShapeNode& b);
};

inline bool operator==(const ShapeNode& a, const ShapeNode& b)
{
    return a.id == b.id && a.type == b.type && a.name == b.name && a.enabled == b.enabled &&
           a.properties == b.properties && a.contents == b.contents;
}

struct RangeSelector
{
    Id id = 0;
    QString name;
    QList<Property> properties;

    friend bool operator==(const RangeSelector&, const RangeSelector&) = default;
};

struct TextAnimator
{
    Id id = 0;
    QString name;
    bool enabled = true;
    QList<RangeSelector> selectors;
    QList<Property> properties;

    friend bool operator==(const TextAnimator&, const TextAnimator&) = default;
};

// The text part of a text layer.
struct LayerText
{
    QList<Property> properties;
    Id pathMask = 0;
    QList<TextAnimator> animators;

    friend bool operator==(const LayerText&, const LayerText&) = default;
};

} // namespace qv::model
