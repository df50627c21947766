// The schema of effect parameters: entries derived from the registered descriptors, interned so
// that every instance of an effect shares them, and the value conversions between descriptors,
// stored properties and what an effect receives.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QSizeF;

namespace qv::core {
struct EffectDescriptor;
struct ParamDescriptor;
} // namespace qv::core

namespace qv::model {

struct Effect;
class Property;
struct PropertyMeta;

namespace schema {

// A new entry for one parameter; `group` is the path of the groups that enclose it.
std::shared_ptr<const PropertyMeta> makeParamMeta(const core::ParamDescriptor& param, const QString& group);

// The process-wide shared entry of one parameter of an effect; a changed parameter gets a fresh
// entry for the instances made afterwards.
std::shared_ptr<const PropertyMeta> effectParamMeta(const core::EffectDescriptor& descriptor,
                                                    const core::ParamDescriptor& param);

// One property per parameter (group brackets skipped), each at its default.
QList<Property> makeEffectProperties(const core::EffectDescriptor& descriptor);

// An enabled effect with id 0; marked missing, without parameters, when nothing is registered
// under the match name.
Effect makeEffect(const QString& matchName);

// Point defaults are declared for a 1920 x 1080 frame: moves the spatial points to the same place
// in a composition of the given size and drops their keyframes.
void scaleEffectPointDefaults(Effect* effect, const QSizeF& compositionSize, bool skipModified);

// A descriptor's default as a property value of the parameter kind.
QVariant fromEffectParamValue(const QVariant& value, int kind);
// A stored property value as the effect receives it.
QVariant toEffectParamValue(const QVariant& value, int kind);

} // namespace schema

} // namespace qv::model
