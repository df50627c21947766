// Animatable properties: static value, keyframes and expression.
#pragma once

#include "model/keyframe.h"
#include "model/property_meta.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <QStringView>
#include <memory>

class QPainterPath;

namespace qv::model {

// One animatable value of the model: a static value or keyframes, plus an expression.
class Property
{
public:
    Property() = default;
    explicit Property(std::shared_ptr<const PropertyMeta> meta);

    // The schema entry; `meta()` never returns null (an unbounded scalar stands in).
    std::shared_ptr<const PropertyMeta> metaPtr;
    QVariant value;
    QList<Keyframe> keyframes;
    QString expression;
    bool expressionEnabled = true;

    const PropertyMeta& meta() const;
    QString id() const { return meta().id; }

    void setValue(const QVariant& v) { value = v; }
    QVariant coerceValue(const QVariant& input, QString* error) const;
    bool isModified() const;
    int easeDimensions() const;
    bool interpolatesPerDimension() const;
    bool isSpatialVec2() const;

    // Keyframe edits; each restores the list's invariants. An index out of range does nothing.
    void normalizeKeyframes();
    int setKeyframe(const Keyframe& key);
    void removeKey(int index);
    void setKeyframes(const QList<Keyframe>& keys);
    void convertKeyToLinear(int index);
    void convertKeyToHold(int index);
    void convertKeyToAutoBezier(int index);
    void easyEaseKey(int index, EaseSide side);
    void setKeyEase(int index, const QList<Ease>& in, const QList<Ease>& out);
    void setSpatialTangents(int index, const QPointF& ti, const QPointF& to, bool spatialAuto);
    void scaleKeyTimes(double anchor, double factor);
    void scaleKeyTimes(const QList<int>& indexes, double anchor, double factor);
    void reverseKeyTimes(const QList<int>& indexes);
    void shiftKeyTimes(double delta);

    // Edits that read the value at a time.
    int addKeyAt(double t);
    int setValueAtTime(double t, const QVariant& v);
    void setAnimated(bool on, double t);

    // Navigation over the sorted keys; -1 when no key qualifies.
    int keyIndexAt(double t) const;
    int previousKeyIndex(double t) const;
    int nextKeyIndex(double t) const;
    int nearestKeyIndex(double t) const;

    Ease autoEase(int index, int dimension) const;
    double segmentDistance(const Keyframe& from, const Keyframe& to) const;

    // Keyframed (or static) value; expressions are applied by layer evaluation.
    QVariant valueAtTime(double t) const;
    QVariant interpolate(const Keyframe& from, const Keyframe& to, double t) const;
    QVariant velocityAtTime(double t) const;
    double speedAtTime(double t) const;
    QPainterPath motionPath() const;

    bool operator==(const Property& other) const;
};

int valueTypeDimensions(ValueType type);
QList<double> valueComponents(const QVariant& value, ValueType type);
QVariant valueFromComponents(const QList<double>& components, ValueType type);

const Property* findProperty(const QList<Property>& properties, QStringView id);
Property* findMutableProperty(QList<Property>& properties, QStringView id);
const Property& propertyOrEmpty(const QList<Property>& properties, QStringView id);
bool setPropertyValue(QList<Property>& properties, QStringView id, const QVariant& value);
void upsertProperty(QList<Property>& properties, const Property& property);
QVariant propertyValueAtTime(const QList<Property>& properties, QStringView id, double t);

QList<Ease> fitEases(int count, const QList<Ease>& given);
double colorDistance(const QColor& a, const QColor& b);

} // namespace qv::model
