// A property's schema entry. Entries are completed once, then shared read-only by every
// property of their kind through PropertyMetaPtr.
#pragma once

#include "model/vocabulary.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>
#include <memory>

namespace qv::model {

struct PropertyMeta
{
    // The empty entry: an unbounded, animatable, non-spatial scalar with an invalid default.
    PropertyMeta() = default;
    // Sets the four fields, then the presets of the type: percent and angle get their slider
    // range and unit, bool and enum get 0 decimals.
    PropertyMeta(const char* id, const char* displayName, ValueType valueType, const QVariant& defaultValue);

    // Every field; the default by QVariant equality, doubles exactly.
    friend bool operator==(const PropertyMeta& a, const PropertyMeta& b);

    QString id;
    QString displayName;
    ValueType valueType = ValueTypeScalar;
    bool spatial = false;
    bool animatable = true;
    QVariant defaultValue;
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    double sliderMin = 0.0;
    double sliderMax = 100.0;
    qint32 decimals = 1;
    QString unit;
    QStringList choiceLabels;
    QStringList choiceIds;
    bool integer = false;
    bool scalesWithResolution = false;
    QString group; // enclosing effect parameter groups, joined by " / "
};

using PropertyMetaPtr = std::shared_ptr<const PropertyMeta>;

namespace schema {

// gradientFill -> "Gradient Fill": a blank before each capital, the first letter upper-cased.
QString idToDisplayName(const QString& id);

// An enumeration entry: choices from a name list, labels from those words, not animatable,
// 0 decimals, an int index as default.
PropertyMetaPtr makeEnumMeta(const char* id, const char* displayName, const QStringList& choiceIds, int defaultIndex);

} // namespace schema

} // namespace qv::model
