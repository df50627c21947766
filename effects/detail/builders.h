// Descriptor and parameter builders of the detail family, and its reading of numbers.
#pragma once

#include "core/effect_descriptor.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <initializer_list>

namespace qv::core {
struct EffectContext;
} // namespace qv::core

namespace qv::effects::detail {

// Labels, display names, categories and option texts are English literals, translated here in the context
// "qv::effects"; keys and ids are Latin-1 literals.

core::EffectDescriptor makeDescriptor(const char* id, const char* displayName, const char* category,
                                      std::initializer_list<core::ParamDescriptor> params, bool growsBounds);

core::ParamDescriptor floatParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals, const char* unit,
                                 bool scalesWithResolution);
core::ParamDescriptor angleParam(const char* key, const char* label, double defaultValue);
core::ParamDescriptor percentParam(const char* key, const char* label, double defaultValue, double min, double max,
                                   double sliderMin, double sliderMax);
// A length in pixels at full resolution: the renderer scales it to the buffer.
core::ParamDescriptor pixelParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals);
core::ParamDescriptor intParam(const char* key, const char* label, int defaultValue, int min, int max, int sliderMin,
                               int sliderMax);
core::ParamDescriptor boolParam(const char* key, const char* label, bool defaultValue);
core::ParamDescriptor choiceParam(const char* key, const char* label, std::initializer_list<const char*> options,
                                  int defaultIndex);
core::ParamDescriptor colorParam(const char* key, const char* label, const QColor& defaultValue);
// Not resolution-scaled: the context's point getter maps it into buffer pixels.
core::ParamDescriptor pointParam(const char* key, const char* label, const QPointF& defaultValue);
// Not animatable; the default 0 chooses no layer.
core::ParamDescriptor layerParam(const char* key, const char* label);

QList<core::ParamDescriptor> paramList(const core::ParamDescriptor* params, qsizetype count);

// The context's number for the key, or the default when it is absent or not finite.
double paramDouble(const core::EffectContext& context, const char* key, double defaultValue);

} // namespace qv::effects::detail
