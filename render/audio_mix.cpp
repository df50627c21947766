// The composition audio mix: footage and nested compositions summed at their source times, with level envelopes,
// then gently limited.

#include "render/audio_mix.h"

#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/footage_provider.h"
#include "render/renderer.h"

#include <QPointF>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace qv::render {

namespace {

// Levels and time remaps are evaluated at every 32nd output frame and interpolated in between.
constexpr int kEnvelopeSpacing = 32;
constexpr int kMaxDepth = 16;
constexpr double kSilentDecibels = -96.0;
// A crafted stretch or time remap could ask for any span of source in one block; 32 MiB of stereo floats (87 s at
// 48 kHz) is far more than a block needs, so beyond it the layer stays silent.
constexpr qint64 kMaxFetchFrames = qint64(1) << 22;
// Source positions beyond this cannot be told apart from their neighbours nor held in a frame number.
constexpr double kMaxPosition = 4.0e18;
// Frame times that land within this of a boundary count as on it.
constexpr double kEdge = 1e-6;
// Fractions below this read the sample itself.
constexpr double kMinFraction = 1e-5;

std::unique_ptr<float[]> zeroedFloats(qint64 count)
{
    return std::unique_ptr<float[]>(new (std::nothrow) float[std::size_t(count)]());
}

std::unique_ptr<double[]> doubles(qint64 count)
{
    return std::unique_ptr<double[]>(new (std::nothrow) double[std::size_t(count)]);
}

// NaN levels are silent too.
double gainFromDecibels(double decibels)
{
    return decibels > kSilentDecibels ? std::pow(10.0, decibels / 20.0) : 0.0;
}

int clampFrame(double frame, int frameCount)
{
    if (!(frame > 0.0))
        return 0;
    return frame >= double(frameCount) ? frameCount : int(frame);
}

// The output frames [a, b) whose composition time x + i × step lies in [in, out).
std::pair<int, int> coveredFrames(double in, double out, double x, double step, int n)
{
    if (step > 0.0) {
        return {clampFrame(std::ceil((in - x) / step - kEdge), n), clampFrame(std::ceil((out - x) / step - kEdge), n)};
    }
    if (step < 0.0) {
        return {clampFrame(std::floor((out - x) / step + kEdge) + 1.0, n),
                clampFrame(std::floor((in - x) / step + kEdge) + 1.0, n)};
    }
    if (in <= x && x < out)
        return {0, n};
    return {0, 0};
}

// Per-layer values at every envelope point: point k lies at output frame min(n, 32k).
class Envelope
{
public:
    explicit Envelope(int frameCount)
        : m_frameCount(frameCount), m_points(int((qint64(frameCount) + kEnvelopeSpacing - 1) / kEnvelopeSpacing + 1)),
          m_values(doubles(qint64(m_points) * 3))
    {
    }

    bool isNull() const { return !m_values; }
    int frameAt(int point) const { return int(std::min<qint64>(m_frameCount, qint64(point) * kEnvelopeSpacing)); }

    double* left() const { return m_values.get(); }
    double* right() const { return m_values.get() + m_points; }
    double* source() const { return m_values.get() + 2 * qsizetype(m_points); }

    // Calls visit(i, k, weight) for every frame i of [a, b) in order: frame i lies between point k and k + 1 with
    // that weight towards k + 1. The weight runs over the frames that really lie between the two points, so the short
    // last stretch of a block ends on its point instead of overshooting it.
    template <typename Visit> void forEachFrame(int a, int b, Visit&& visit) const
    {
        for (int k = a / kEnvelopeSpacing; k <= (b - 1) / kEnvelopeSpacing; ++k) {
            const int begin = k * kEnvelopeSpacing;
            const double perFrame = weightPerFrame(begin);
            const int end = begin + std::min(b - begin, kEnvelopeSpacing);
            for (int i = std::max(a, begin); i < end; ++i)
                visit(i, k, double(i - begin) * perFrame);
        }
    }

    // The interpolated value at one frame.
    double valueAt(const double* values, int frame) const
    {
        const int k = frame / kEnvelopeSpacing;
        const int begin = k * kEnvelopeSpacing;
        return at(values, k, double(frame - begin) * weightPerFrame(begin));
    }

    static double at(const double* values, int point, double weight)
    {
        return values[point] + (values[point + 1] - values[point]) * weight;
    }

private:
    double weightPerFrame(int begin) const { return 1.0 / double(std::min(m_frameCount - begin, kEnvelopeSpacing)); }

    int m_frameCount;
    int m_points;
    std::unique_ptr<double[]> m_values;
};

class Mixer
{
public:
    Mixer(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot, int sampleRate,
          FootageProvider* provider, QList<model::Id>* missing)
        : m_evaluator(evaluator), m_snapshot(snapshot), m_rate(sampleRate), m_provider(provider), m_missing(missing)
    {
    }

    // Adds the composition's sound into out, frame i being composition time start + i × step.
    void mixComposition(model::Id compId, double start, double step, int frameCount, float* out, int depth);

private:
    struct Slot
    {
        const model::Layer* layer = nullptr;
        const model::Item* item = nullptr;
        double start = 0.0;
        double step = 0.0;
        int a = 0;
        int b = 0;
        bool remapped = false;
    };

    void mixLayers(model::Id compId, const model::Composition& composition, double start, double step, int frameCount,
                   float* out, int depth);
    double sourceTime(const Slot& slot, const Envelope& envelope, int frame) const;
    void mixNested(const Slot& slot, const Envelope& envelope, float* tmp, int depth);
    // Adds the layer's sound straight into out; a span too long to fetch leaves it silent.
    void mixFootage(const Slot& slot, const Envelope& envelope, float* out) const;

    model::ExpressionEvaluator* m_evaluator;
    const model::ProjectSnapshot& m_snapshot;
    int m_rate;
    FootageProvider* m_provider;
    QList<model::Id>* m_missing;
    // The compositions being mixed, outermost first.
    QVarLengthArray<model::Id, kMaxDepth + 1> m_stack;
};

void Mixer::mixComposition(model::Id compId, double start, double step, int frameCount, float* out, int depth)
{
    const model::Composition* composition = m_snapshot.compositionById(compId);
    if (!composition || frameCount <= 0 || depth > kMaxDepth)
        return;
    // A composition inside itself would only repeat its own sound down to the depth limit, at a cost that
    // multiplies with every self-nesting layer at every level.
    if (m_stack.contains(compId))
        return;
    m_stack.append(compId);
    mixLayers(compId, *composition, start, step, frameCount, out, depth);
    m_stack.removeLast();
}

void Mixer::mixLayers(model::Id compId, const model::Composition& composition, double start, double step,
                      int frameCount, float* out, int depth)
{
    const Envelope envelope(frameCount);
    if (envelope.isNull())
        return;
    const bool anySolo = composition.hasSoloLayer();
    const QString levelsPath = QStringLiteral("audio.levels");
    model::EvalContext context(m_snapshot, compId, start, m_evaluator);
    std::unique_ptr<float[]> tmp;

    for (qsizetype index = composition.layers.size() - 1; index >= 0; --index) {
        const model::Layer* layer = composition.layers[index].get();
        if (!layer || !layer->switches.audio || (anySolo && !layer->switches.solo))
            continue;
        if (layer->type != model::LayerTypeFootage && layer->type != model::LayerTypeAudio)
            continue;
        const model::Item* item = m_snapshot.itemById(layer->source);
        if (!item)
            continue;
        const bool nested = item->type == model::ItemTypeComposition && item->composition;
        const bool footage = item->type == model::ItemTypeFootage && item->footage.hasAudio;
        if (!nested && !(footage && m_provider))
            continue;

        Slot slot;
        slot.layer = layer;
        slot.item = item;
        slot.start = start;
        slot.step = step;
        slot.remapped = layer->timeRemapEnabled;
        const auto [a, b] = coveredFrames(layer->in, layer->out, start, step, frameCount);
        if (a >= b)
            continue;
        slot.a = a;
        slot.b = b;
        // A file found unreadable gives no sound either; it is named with the missing ones.
        if (footage && (item->footage.missing || !item->footage.unreadable.isEmpty())) {
            if (m_missing && !m_missing->contains(item->id))
                m_missing->append(item->id);
            continue;
        }

        const model::Property* levels = layer->property(levelsPath);
        // Only the points around the covered frames are read.
        const int firstPoint = slot.a / kEnvelopeSpacing;
        const int lastPoint = (slot.b - 1) / kEnvelopeSpacing + 1;
        for (int k = firstPoint; k <= lastPoint; ++k) {
            context.time = start + envelope.frameAt(k) * step;
            QPointF decibels(0, 0);
            if (levels) {
                const QVariant value = context.evaluate(layer, levelsPath, *levels);
                if (value.isValid())
                    decibels = value.toPointF();
            }
            envelope.left()[k] = gainFromDecibels(decibels.x());
            envelope.right()[k] = gainFromDecibels(decibels.y());
            if (slot.remapped)
                envelope.source()[k] = context.sourceTime(*layer);
        }

        if (footage) {
            mixFootage(slot, envelope, out);
            continue;
        }
        if (!tmp) {
            tmp = zeroedFloats(qint64(frameCount) * 2);
            if (!tmp)
                return;
        } else {
            std::fill(tmp.get() + qint64(slot.a) * 2, tmp.get() + qint64(slot.b) * 2, 0.0f);
        }
        mixNested(slot, envelope, tmp.get(), depth);
        const float* mixed = tmp.get();
        envelope.forEachFrame(slot.a, slot.b, [&](int i, int k, double weight) {
            out[2 * qint64(i)] += float(mixed[2 * qint64(i)] * Envelope::at(envelope.left(), k, weight));
            out[2 * qint64(i) + 1] += float(mixed[2 * qint64(i) + 1] * Envelope::at(envelope.right(), k, weight));
        });
    }
}

double Mixer::sourceTime(const Slot& slot, const Envelope& envelope, int frame) const
{
    if (!slot.remapped)
        return slot.layer->toLayerTime(slot.start + frame * slot.step);
    return envelope.valueAt(envelope.source(), frame);
}

void Mixer::mixNested(const Slot& slot, const Envelope& envelope, float* tmp, int depth)
{
    const model::Id nestedId = slot.item->id;
    if (!slot.remapped) {
        // A stretch of 0 plays at 100 %, as the layer's time conversion counts it.
        const double stretch = slot.layer->stretch == 0.0 ? 100.0 : slot.layer->stretch;
        mixComposition(nestedId, sourceTime(slot, envelope, slot.a), slot.step * 100.0 / stretch, slot.b - slot.a,
                       tmp + 2 * qint64(slot.a), depth + 1);
        return;
    }
    // A remap may bend anywhere: short runs that end on envelope points follow it closely enough.
    for (int c = slot.a; c < slot.b;) {
        const int runBegin = (c / kEnvelopeSpacing) * kEnvelopeSpacing;
        const int e = runBegin + std::min(slot.b - runBegin, kEnvelopeSpacing);
        const double from = sourceTime(slot, envelope, c);
        const double step = e - c >= 2 ? (sourceTime(slot, envelope, e - 1) - from) / (e - c - 1) : slot.step;
        mixComposition(nestedId, from, step, e - c, tmp + 2 * qint64(c), depth + 1);
        c = e;
    }
}

void Mixer::mixFootage(const Slot& slot, const Envelope& envelope, float* out) const
{
    const double rate = m_rate;
    // Sample positions at the output rate.
    const auto position = [&](int i, int k, double weight) {
        return rate * (slot.remapped ? Envelope::at(envelope.source(), k, weight)
                                     : slot.layer->toLayerTime(slot.start + i * slot.step));
    };
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    const auto include = [&](double p) {
        lo = std::min(lo, p);
        hi = std::max(hi, p);
    };
    if (slot.remapped) {
        envelope.forEachFrame(slot.a, slot.b, [&](int i, int k, double weight) { include(position(i, k, weight)); });
    } else {
        // Without a remap the positions run straight: the ends bound them.
        include(rate * sourceTime(slot, envelope, slot.a));
        include(rate * sourceTime(slot, envelope, slot.b - 1));
    }
    if (!(std::abs(lo) < kMaxPosition && std::abs(hi) < kMaxPosition))
        return;
    const double first = std::floor(lo + kEdge);
    const double span = std::max(0.0, std::ceil(hi - kEdge) - first);
    if (span + 2.0 > double(kMaxFetchFrames))
        return;
    const int spanFrames = int(span);
    const std::unique_ptr<float[]> buffer = zeroedFloats((qint64(spanFrames) + 2) * 2);
    if (!buffer)
        return;
    // One contiguous run covers the whole block; the provider resamples to the output rate.
    m_provider->audio(*slot.item, qint64(first), spanFrames + 2, m_rate, buffer.get());
    // A sample that is not finite would spoil its neighbours' interpolation and every other layer's sound.
    for (float *s = buffer.get(), *end = s + (qint64(spanFrames) + 2) * 2; s != end; ++s) {
        if (!std::isfinite(*s))
            *s = 0.0f;
    }

    const float* samples = buffer.get();
    envelope.forEachFrame(slot.a, slot.b, [&](int i, int k, double weight) {
        const double q = position(i, k, weight) - first;
        const double whole = std::floor(q + kEdge);
        double fraction = q - whole;
        if (fraction < kMinFraction)
            fraction = 0.0;
        const float* at = samples + 2 * qint64(std::clamp(whole, 0.0, span));
        const float left = float(at[0] + (at[2] - at[0]) * fraction);
        const float right = float(at[1] + (at[3] - at[1]) * fraction);
        out[2 * qint64(i)] += float(left * Envelope::at(envelope.left(), k, weight));
        out[2 * qint64(i) + 1] += float(right * Envelope::at(envelope.right(), k, weight));
    });
}

// Leaves quiet samples alone and bends loud ones smoothly towards 1; a sum that overflowed is silence.
void softLimit(float* samples, qint64 count)
{
    constexpr float threshold = 0.9f;
    constexpr float knee = 1.0f - threshold;
    for (qint64 i = 0; i < count; ++i) {
        const float v = samples[i];
        if (!std::isfinite(v)) {
            samples[i] = 0.0f;
            continue;
        }
        const float magnitude = std::fabs(v);
        if (magnitude > threshold) {
            const float limited = threshold + knee * tanhf((magnitude - threshold) / knee);
            samples[i] = v < 0.0f ? -limited : limited;
        }
    }
}

} // namespace

void mixAudio(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot, model::Id compId,
              double time, int frameCount, int sampleRate, float* out, FootageProvider* provider)
{
    mixAudio(evaluator, snapshot, compId, time, frameCount, sampleRate, out, provider, nullptr);
}

void mixAudio(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot, model::Id compId,
              double time, int frameCount, int sampleRate, float* out, FootageProvider* provider,
              QList<model::Id>* missing)
{
    if (frameCount <= 0 || !out)
        return;
    const qint64 sampleCount = qint64(frameCount) * 2;
    std::fill(out, out + sampleCount, 0.0f);
    if (sampleRate <= 0)
        return;
    Mixer mixer(evaluator, snapshot, sampleRate, provider, missing);
    mixer.mixComposition(compId, time, 1.0 / sampleRate, frameCount, out, 0);
    softLimit(out, sampleCount);
}

void Renderer::mixAudio(model::ExpressionEvaluator* evaluator, const model::ProjectSnapshot& snapshot, model::Id compId,
                        double time, int frameCount, int sampleRate, float* out, FootageProvider* provider)
{
    render::mixAudio(evaluator, snapshot, compId, time, frameCount, sampleRate, out, provider);
}

} // namespace qv::render
