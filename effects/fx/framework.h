// Registration, descriptor and parameter builders, point access and small geometry helpers of the fx family.
#pragma once

#include "core/effect_descriptor.h"
#include "effects/fx/rgba.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace qv::core {
class FrameBuffer;
struct EffectContext;
} // namespace qv::core

namespace qv::effects::fx {

using FxRender = std::function<core::FrameBuffer(const core::FrameBuffer& input, const core::EffectContext& context)>;
using FxBounds = std::function<int(const core::EffectContext& context)>;

// Sets growsBounds when there is a bounds function and holds its results to 0..4096.
void registerEffect(const core::EffectDescriptor& descriptor, FxRender render, FxBounds bounds);

// Labels, display names and categories are English literals translated in "qv::effects"; keys and ids are Latin-1.
core::EffectDescriptor makeDescriptor(const char* id, const char* displayName, const char* category,
                                      const QList<core::ParamDescriptor>& params);

core::ParamDescriptor floatParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals, const char* unit);
core::ParamDescriptor angleParam(const char* key, const char* label, double defaultValue);
core::ParamDescriptor percentParam(const char* key, const char* label, double defaultValue, double min, double max,
                                   double sliderMin, double sliderMax);
// Resolution-scaled: the renderer hands the value over in buffer pixels.
core::ParamDescriptor pixelParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals);
core::ParamDescriptor intParam(const char* key, const char* label, int defaultValue, int min, int max, int sliderMin,
                               int sliderMax);
core::ParamDescriptor boolParam(const char* key, const char* label, bool defaultValue);
// The options are taken as given: each caller decides whether they are translated.
core::ParamDescriptor choiceParam(const char* key, const char* label, const QStringList& options, int defaultIndex);
// The translated labels of a choice's options.
QStringList optionList(std::initializer_list<const char*> texts);
core::ParamDescriptor colorParam(const char* key, const char* label, const QColor& defaultValue);
// The default as fractions of the layer's picture; also recorded in pointDefaults.
core::ParamDescriptor pointParam(const char* key, const char* label, double fx, double fy);
core::ParamDescriptor layerParam(const char* key, const char* label);
core::ParamDescriptor groupStart(const char* key, const char* label);
core::ParamDescriptor groupEnd();

// Default point positions by parameter key, as fractions of the layer's picture. Written only while registering.
QHash<QString, QPointF>& pointDefaults();

// The point in pixels of the layer's picture at the current resolution.
QPointF framePoint(const core::EffectContext& context, const char* key);
// The same point in pixels of the effect's input buffer.
QPointF bufferPoint(const core::EffectContext& context, const char* key);

struct Geom
{
    // Where the layer picture's (0, 0) lies in the buffer.
    double offsetX = 0.0;
    double offsetY = 0.0;
    double frameWidth = 0.0;
    double frameHeight = 0.0;
    double scale = 1.0;
    int width = 0;
    int height = 0;
};

struct Evolution
{
    double turns = 0.0;
    // Revolutions after which the evolution loops; 0 when it does not.
    int cycle = 0;
};

Geom bufferGeom(const core::FrameBuffer& buffer, const core::EffectContext& context);
// The whole layer picture at (0, 0), for bounds functions.
Geom frameGeom(const core::EffectContext& context);
int growthCap(const Geom& geom);
// How far the rectangle reaches beyond the layer picture, rounded up and capped.
int growthToCover(const Geom& geom, double left, double top, double right, double bottom);

// Exact at multiples of 90 degrees.
double sinCosDegrees(double degrees, double& sine, double& cosine);
Evolution evolution(double degrees, bool cycle, int revolutions);
qint64 frameIndex(const core::EffectContext& context);
// The share of a position covered by stripes of that width repeating with the period, box-filtered when filter > 0.
double stripeCoverage(double position, double period, double phase, double width, double filter);

} // namespace qv::effects::fx
