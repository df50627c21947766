/*
 * Shared machinery of the fx effects: registering an effect with the registry, building parameter
 * descriptors of each kind, and reading points and geometry from an EffectContext. Several
 * builders start from a float descriptor and retype it, so the kinds share one layout. pointParam
 * also records its default as a fraction of the frame in a process-wide table that framePoint
 * falls back on. Geometry is given in frame pixels or in buffer pixels (frame minus the context
 * origin), and buffer growth is capped at 4096 or the frame's larger side. The rest map angles,
 * evolution and time to wrapped, exact values and compute stripe coverage.
 */
#include "effects/fx/framework.h"

#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/detail/builders.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::effects::fx {

namespace {

// Uses the same translation context as optionList and the category names marked for translation.
QString tr(const char* text)
{
    return QCoreApplication::translate("qv::effects", text);
}

core::ParamDescriptor retyped(core::ParamDescriptor param, core::ParamKind kind, const QVariant& defaultValue)
{
    param.kind = kind;
    param.defaultValue = defaultValue;
    return param;
}

// Zero, negative, NaN and infinite scales all count as 1.
double usableScale(double scale)
{
    return scale > 0.0 && std::isfinite(scale) ? scale : 1.0;
}

} // namespace

// A bounds function marks the descriptor as growing its bounds and is wrapped to clamp its result
// into [0, 4096]. Without one, the descriptor's flag is left as given and no bounds function is
// stored.
void registerEffect(const core::EffectDescriptor& descriptor, FxRender render, FxBounds bounds)
{
    core::EffectDescriptor stored = descriptor;
    BoundsFunction held;
    if (bounds) {
        stored.growsBounds = true;
        held = [bounds = std::move(bounds)](const core::EffectContext& context) {
            return std::clamp(bounds(context), 0, 4096);
        };
    }
    EffectRegistry::instance().add(stored, std::move(render), std::move(held));
}

// The id stays untranslated Latin-1; the display name and category are translated here, from their
// untranslated source strings.
core::EffectDescriptor makeDescriptor(const char* id, const char* displayName, const char* category,
                                      const QList<core::ParamDescriptor>& params)
{
    core::EffectDescriptor descriptor;
    descriptor.id = QString::fromLatin1(id);
    descriptor.displayName = tr(displayName);
    descriptor.category = tr(category);
    descriptor.params = params;
    return descriptor;
}

core::ParamDescriptor floatParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals, const char* unit)
{
    // Only pixel lengths scale with resolution; pixelParam sets that itself.
    return detail::floatParam(key, label, defaultValue, min, max, sliderMin, sliderMax, decimals, unit, false);
}

core::ParamDescriptor angleParam(const char* key, const char* label, double defaultValue)
{
    // The range allows ±3600000 degrees, ten thousand turns, while the slider covers one turn,
    // -180 to 180.
    core::ParamDescriptor param = retyped(floatParam(key, label, defaultValue, -3600000, 3600000, -180, 180, 1, ""),
                                          core::ParamKindAngle, QVariant(defaultValue));
    param.unit = QString::fromUtf8("°");
    return param;
}

core::ParamDescriptor percentParam(const char* key, const char* label, double defaultValue, double min, double max,
                                   double sliderMin, double sliderMax)
{
    return detail::percentParam(key, label, defaultValue, min, max, sliderMin, sliderMax);
}

core::ParamDescriptor pixelParam(const char* key, const char* label, double defaultValue, double min, double max,
                                 double sliderMin, double sliderMax, int decimals)
{
    core::ParamDescriptor param = floatParam(key, label, defaultValue, min, max, sliderMin, sliderMax, decimals, "px");
    param.scalesWithResolution = true;
    return param;
}

core::ParamDescriptor intParam(const char* key, const char* label, int defaultValue, int min, int max, int sliderMin,
                               int sliderMax)
{
    return detail::intParam(key, label, defaultValue, min, max, sliderMin, sliderMax);
}

core::ParamDescriptor boolParam(const char* key, const char* label, bool defaultValue)
{
    return detail::boolParam(key, label, defaultValue);
}

QStringList optionList(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QCoreApplication::translate("qv::effects", text));
    return list;
}

core::ParamDescriptor choiceParam(const char* key, const char* label, const QStringList& options, int defaultIndex)
{
    // Choices are stored as whole numbers from 0 to the last index, e.g. three options give 0 to
    // 2; an empty list gives a maximum of -1.
    const double last = double(options.size()) - 1;
    core::ParamDescriptor param = retyped(floatParam(key, label, defaultIndex, 0, last, 0, last, 0, ""),
                                          core::ParamKindChoice, QVariant(defaultIndex));
    param.options = options;
    return param;
}

core::ParamDescriptor colorParam(const char* key, const char* label, const QColor& defaultValue)
{
    return detail::colorParam(key, label, defaultValue);
}

core::ParamDescriptor pointParam(const char* key, const char* label, double fx, double fy)
{
    // fx and fy are fractions of the frame. The descriptor default is measured on 1920 x 1080,
    // e.g. (0.5, 0.5) gives (960, 540), while framePoint scales the table entry to the actual
    // frame. Registering the same key again replaces its fraction for every effect that uses it.
    pointDefaults().insert(QString::fromLatin1(key), QPointF(fx, fy));
    return retyped(floatParam(key, label, 0, -30000, 30000, 0, 1920, 1, ""), core::ParamKindPoint,
                   QVariant(QPointF(1920 * fx, 1080 * fy)));
}

core::ParamDescriptor layerParam(const char* key, const char* label)
{
    // Layer ids are held as qlonglong, defaulting to 0, and cannot be animated.
    core::ParamDescriptor param =
        retyped(floatParam(key, label, 0, 0, 1e18, 0, 0, 0, ""), core::ParamKindLayer, QVariant(qlonglong(0)));
    param.animatable = false;
    return param;
}

core::ParamDescriptor groupStart(const char* key, const char* label)
{
    core::ParamDescriptor param =
        retyped(floatParam(key, label, 0, 0, 0, 0, 0, 0, ""), core::ParamKindGroupStart, QVariant());
    param.animatable = false;
    return param;
}

core::ParamDescriptor groupEnd()
{
    core::ParamDescriptor param =
        retyped(floatParam("", "", 0, 0, 0, 0, 0, 0, ""), core::ParamKindGroupEnd, QVariant());
    param.animatable = false;
    return param;
}

// One table for the whole process, created on first use and filled as effects register their point
// parameters.
QHash<QString, QPointF>& pointDefaults()
{
    static QHash<QString, QPointF> table;
    return table;
}

QPointF framePoint(const core::EffectContext& context, const char* key)
{
    const QString name = QString::fromLatin1(key);
    const auto found = context.params.constFind(name);
    // A stored point is multiplied by the usable render scale. Missing, unconvertible or
    // non-finite points fall back to the registered fraction times context.size, or to the centre
    // when the key was never registered.
    if (found != context.params.cend() && found->canConvert<QPointF>()) {
        const QPointF p = found->toPointF();
        if (std::isfinite(p.x()) && std::isfinite(p.y())) {
            const double s = usableScale(context.scale);
            return QPointF(p.x() * s, p.y() * s);
        }
    }
    const QHash<QString, QPointF>& table = pointDefaults();
    const auto fraction = table.constFind(name);
    const QPointF f = fraction != table.cend() ? *fraction : QPointF(0.5, 0.5);
    return QPointF(context.size.width() * f.x(), context.size.height() * f.y());
}

QPointF bufferPoint(const core::EffectContext& context, const char* key)
{
    // Frame position minus the context origin gives the buffer position.
    return framePoint(context, key) - context.origin;
}

Geom bufferGeom(const core::FrameBuffer& buffer, const core::EffectContext& context)
{
    Geom geom;
    geom.width = buffer.width();
    geom.height = buffer.height();
    geom.scale = usableScale(context.scale);
    // The offset is the frame's top-left in buffer pixels, e.g. origin (-20, -10) puts the frame
    // at (20, 10). An empty frame size falls back to the buffer's own size.
    geom.offsetX = -context.origin.x();
    geom.offsetY = -context.origin.y();
    const bool hasFrame = !context.size.isEmpty();
    geom.frameWidth = hasFrame ? context.size.width() : buffer.width();
    geom.frameHeight = hasFrame ? context.size.height() : buffer.height();
    return geom;
}

Geom frameGeom(const core::EffectContext& context)
{
    Geom geom;
    geom.scale = usableScale(context.scale);
    // Frame geometry has no offset; negative sizes become 0.
    geom.width = std::max(0, context.size.width());
    geom.height = std::max(0, context.size.height());
    geom.frameWidth = geom.width;
    geom.frameHeight = geom.height;
    return geom;
}

int growthCap(const Geom& geom)
{
    return int(std::min(4096.0, std::ceil(std::max(geom.frameWidth, geom.frameHeight))));
}

// Returns how far, rounded up, the rectangle sticks out past the frame on its worst side, 0 when
// it lies inside. For example, frame offset 0 and width 100 with left -3.2 and right 105 give 5.
// Infinite reach returns the cap.
int growthToCover(const Geom& geom, double left, double top, double right, double bottom)
{
    double r = 0.0;
    for (const double term : {geom.offsetX - left, geom.offsetY - top, right - (geom.offsetX + geom.frameWidth),
                              bottom - (geom.offsetY + geom.frameHeight)}) {
        if (term > r)
            r = term; // NaN never compares greater
    }
    const int cap = growthCap(geom);
    if (std::isinf(r))
        return cap;
    return int(std::min(double(cap), std::ceil(r)));
}

double sinCosDegrees(double degrees, double& sine, double& cosine)
{
    // Reducing to [0, 360) lets whole quarter turns give exact 0 and ±1 instead of values like
    // cos(90°) ≈ 6e-17, so axis-aligned directions stay pixel-exact.
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0)
        a += 360.0;
    if (a == 0.0) {
        sine = 0.0;
        cosine = 1.0;
    } else if (a == 90.0) {
        sine = 1.0;
        cosine = 0.0;
    } else if (a == 180.0) {
        sine = 0.0;
        cosine = -1.0;
    } else if (a == 270.0) {
        sine = -1.0;
        cosine = 0.0;
    } else {
        const double radians = a * std::numbers::pi / 180.0;
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
    return sine;
}

Evolution evolution(double degrees, bool cycle, int revolutions)
{
    Evolution result;
    // Evolution is counted in turns, degrees / 360. Only when cycling is it wrapped into [0,
    // revolutions), e.g. 450° with one revolution gives 0.25 and -90° with two gives 1.75.
    const double t = std::isfinite(degrees) ? degrees / 360.0 : 0.0;
    if (!cycle) {
        result.turns = t;
        return result;
    }
    const int c = std::clamp(revolutions, 1, 1000);
    result.cycle = c;
    double f = std::fmod(t, double(c));
    if (f < 0.0)
        f += c;
    // A tiny negative fraction plus c can round up to exactly c, which is mapped back to 0.
    result.turns = f >= c ? 0.0 : f;
    return result;
}

qint64 frameIndex(const core::EffectContext& context)
{
    // Durations that are not positive and finite fall back to 1/30 s. The 0.0001 nudge lets a time
    // that lands just below a frame boundary through rounding count as that frame, e.g. 0.1 s at
    // 1/30 s gives frame 3 rather than 2.
    const double d =
        context.frameDuration > 0.0 && std::isfinite(context.frameDuration) ? context.frameDuration : 1.0 / 30.0;
    const double n = std::floor(context.time / d + 0.0001);
    if (!std::isfinite(n))
        return 0;
    return qint64(std::clamp(n, -9e15, 9e15));
}

// Stripes of the given width repeat every period starting at phase. With a filter it returns the
// fraction of the window position ± filter / 2 that is covered. integral counts the covered length
// up to u, e.g. period 10, width 4, position 4 and filter 2 give (4 - 3) / 2 = 0.5. Without a
// filter it is a point test giving 0 or 1. A period that is not positive, or a non-finite
// position, gives 0.
double stripeCoverage(double position, double period, double phase, double width, double filter)
{
    if (!(period > 0.0) || !std::isfinite(position))
        return 0.0;
    const double w = std::clamp(width, 0.0, period);
    if (filter > 1e-9) {
        const auto integral = [&](double u) {
            const double cycles = std::floor(u / period);
            return w * cycles + std::min(w, (u / period - cycles) * period);
        };
        const double covered = integral(position + filter / 2 - phase) - integral(position - filter / 2 - phase);
        return std::clamp(covered / filter, 0.0, 1.0);
    }
    const double u = (position - phase) / period;
    return (u - std::floor(u)) * period < w ? 1.0 : 0.0;
}

} // namespace qv::effects::fx
