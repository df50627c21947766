// The schema of text layers, text animators and range selectors, and the animator builders.
#pragma once

#include "model/property_meta.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::model {

class Property;
struct RangeSelector;
struct TextAnimator;

namespace schema {

// sourceText, the path options and the grouping options.
const QList<PropertyMetaPtr>& textSchema();
// The 14 properties an animator may hold, in the order animators keep them.
const QList<PropertyMetaPtr>& textAnimatorSchema();
const QList<PropertyMetaPtr>& rangeSelectorSchema();

// The ids of textAnimatorSchema, in its order.
const QStringList& textAnimatorPropertyIds();

// The schema entry of the animator property with that id (exact match); empty when no entry has it.
PropertyMetaPtr textAnimatorPropertyMeta(const QString& id);

// The animator property with that id (exact match) at its default; an empty property when no entry has it.
Property makeTextAnimatorProperty(const QString& id);

// Empty names become "Animator 1" and "Range Selector 1". The animator holds the listed properties in schema
// order, each once; ids that are no animator property are skipped.
TextAnimator makeTextAnimator(const QString& name, const QStringList& propertyIds);
RangeSelector makeRangeSelector(const QString& name);

} // namespace schema

} // namespace qv::model
