// The schema of a layer's own property groups and masks, and the builders of new records.
#pragma once

#include "model/property_meta.h"

#include <QList>
#include <QString>

class QPointF;

namespace qv::model {

class Property;
struct CharacterStyle;
struct Layer;
struct Mask;
struct PathShape;
struct TextDocument;

namespace schema {

// anchorPoint, position, xPosition, yPosition, scale, rotation, opacity.
const QList<PropertyMetaPtr>& transformSchema();
// path, feather, opacity, expansion.
const QList<PropertyMetaPtr>& maskSchema();

// One property per entry, in order, each at its entry's default.
QList<Property> makeProperties(const QList<PropertyMetaPtr>& entries);
QList<Property> makeAudioProperties();
Property makeTimeRemapProperty();

// "Shape Layer" for a shape layer; empty text outside the layer types.
QString layerTypeDisplayName(int type);

// Records start with id 0; the caller assigns ids.
Layer makeLayer(int layerType);
QList<Property> makeTransformProperties(const QPointF& anchorPoint, const QPointF& position);
Mask makeMask(const PathShape& path, const QString& name);
TextDocument makeTextDocument(const QString& text, const CharacterStyle& style);
QList<Property> makeTextProperties(const TextDocument& document);

} // namespace schema

} // namespace qv::model
