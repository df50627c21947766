/*
 * Implements the Time effects, Echo and Posterize Time, which build a frame from the source at
 * other times through context.sourceAtTime, and registers them. Echo fills an accumulator with the
 * current frame scaled by the starting intensity. It then folds in each echo frame, weighted by
 * decay^k times that intensity, using the chosen operator, and finally caps alpha or averages.
 * Posterize Time snaps the current time down to a frame-rate grid and returns the source at that
 * time, falling back to its input. Both return the input unchanged when no sourceAtTime is set.
 */
#include "effects/fx/time_effects.h"

#include "core/effect_context.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/detail/builders.h"
#include "effects/fx/framework.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qv::effects::fx {

namespace {

constexpr const char* kCategory = QT_TRANSLATE_NOOP("qv::effects", "Time");

// The values follow the order of the Echo Operator choices registered below, so the stored index
// selects the operator.
enum EchoOperator : int { opAdd, opMaximum, opMinimum, opScreen, opBehind, opInFront, opBlend };

inline float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Runs fn(accRow, otherRow) over every row of acc; other may be null.
template <typename RowFn> void overRows(core::FrameBuffer& acc, const core::FrameBuffer* other, const RowFn& fn)
{
    // Nothing runs when the accumulator has no data.
    float* a = acc.data();
    if (!a)
        return;
    const float* o = other ? other->constData() : nullptr;
    // other is indexed with acc's row length, so it must match acc's width and have at least as
    // many rows. echoFx checks the size before combining.
    const qint64 rowFloats = 4 * qint64(acc.width());
    core::parallelRows(acc.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y)
            fn(a + y * rowFloats, o ? o + y * rowFloats : nullptr, rowFloats);
    });
}

// One pass per echo: the operator is chosen once per call so the inner loop stays branch-free.
template <typename Combine>
void combine(core::FrameBuffer& acc, const core::FrameBuffer& echo, float w, const Combine& c)
{
    // The echo's channels are scaled by its weight before the operator sees them.
    overRows(acc, &echo, [w, &c](float* a, const float* x, qint64 n) {
        for (qint64 i = 0; i < n; i += 4)
            c(a + i, x[i] * w, x[i + 1] * w, x[i + 2] * w, x[i + 3] * w);
    });
}

void combineEcho(core::FrameBuffer& acc, const core::FrameBuffer& echo, float w, int op)
{
    switch (op) {
    case opMaximum:
        combine(acc, echo, w, [](float* a, float r, float g, float b, float al) {
            a[0] = std::max(a[0], r);
            a[1] = std::max(a[1], g);
            a[2] = std::max(a[2], b);
            a[3] = std::max(a[3], al);
        });
        break;
    case opMinimum:
        combine(acc, echo, w, [](float* a, float r, float g, float b, float al) {
            a[0] = std::min(a[0], r);
            a[1] = std::min(a[1], g);
            a[2] = std::min(a[2], b);
            a[3] = std::min(a[3], al);
        });
        break;
    case opScreen:
        // Screen computes a + x − x·a, with the product terms clamped to 0..1. Example: 0.5 and
        // 0.5 give 0.75.
        combine(acc, echo, w, [](float* a, float r, float g, float b, float al) {
            a[0] = a[0] + r - clamp01(r) * clamp01(a[0]);
            a[1] = a[1] + g - clamp01(g) * clamp01(a[1]);
            a[2] = a[2] + b - clamp01(b) * clamp01(a[2]);
            a[3] = a[3] + al - clamp01(al) * clamp01(a[3]);
        });
        break;
    case opBehind:
        // Composite In Back: the echo fills only what the accumulator leaves transparent. With an
        // accumulated alpha of 0.25, the echo counts at 0.75.
        combine(acc, echo, w, [](float* a, float r, float g, float b, float al) {
            const float k = 1.0f - clamp01(a[3]);
            a[0] += r * k;
            a[1] += g * k;
            a[2] += b * k;
            a[3] += al * k;
        });
        break;
    case opInFront:
        // Composite In Front: the accumulator shows through the echo by 1 − echo alpha, then the
        // echo is added on top.
        combine(acc, echo, w, [](float* a, float r, float g, float b, float al) {
            const float k = 1.0f - clamp01(al);
            a[0] = a[0] * k + r;
            a[1] = a[1] * k + g;
            a[2] = a[2] * k + b;
            a[3] = a[3] * k + al;
        });
        break;
    default: // Add, Blend and unknown operators sum
        combine(acc, echo, w, [](float* a, float r, float g, float b, float al) {
            a[0] += r;
            a[1] += g;
            a[2] += b;
            a[3] += al;
        });
        break;
    }
}

bool cancelled(const core::EffectContext& context)
{
    return context.cancel && context.cancel->load(std::memory_order_relaxed);
}

} // namespace

core::FrameBuffer echoFx(const core::FrameBuffer& input, const core::EffectContext& context)
{
    if (input.isNull() || !context.sourceAtTime)
        return input;
    // Each value is clamped before use: 0..500 echoes, intensity 0..1, and an operator of -1..7,
    // whose out-of-range ends take the summing default.
    const int count = int(std::clamp(detail::paramDouble(context, "numberOfEchoes", 1), 0.0, 500.0));
    const float start = float(std::clamp(detail::paramDouble(context, "startingIntensity", 1), 0.0, 1.0));
    const double step = detail::paramDouble(context, "echoTime", -1.0 / 30.0);
    const int op = int(std::clamp(detail::paramDouble(context, "echoOperator", 0), -1.0, 7.0));
    // No echoes at full intensity would reproduce the input, so the input is returned as it is.
    if (count == 0 && start == 1.0f)
        return input;
    if (cancelled(context))
        return core::FrameBuffer();

    core::FrameBuffer acc(input.width(), input.height());
    if (!acc.data())
        return core::FrameBuffer();
    // The current frame seeds the accumulator at the starting intensity.
    overRows(acc, &input, [start](float* a, const float* s, qint64 n) {
        for (qint64 i = 0; i < n; ++i)
            a[i] = s[i] * start;
    });
    // Counts the frames that contributed, the current one included. Blend divides by this count.
    int frames = 1;
    if (count >= 1) {
        const double decay = std::clamp(detail::paramDouble(context, "decay", 1), 0.0, 1.0);
        for (int k = 1; k <= count; ++k) {
            if (cancelled(context))
                return core::FrameBuffer();
            // Example: decay 0.5 and intensity 1 give weights 0.5, 0.25 and 0.125 for echoes 1 to
            // 3. A decay of 0 makes the first weight 0 and stops the loop at once.
            const float w = float(std::pow(decay, k)) * start;
            // Weights only fall from here on, so no later echo can count either.
            if (!(w > 0.0f))
                break;
            // Echo k lies k steps of echo time away. The default negative step reaches back into
            // earlier frames.
            const core::FrameBuffer f = context.sourceAtTime(context.time + k * step);
            // Frames that are missing or differ in size are skipped and not counted.
            if (f.isNull() || f.size() != input.size())
                continue;
            combineEcho(acc, f, w, op);
            ++frames;
        }
    }

    // Add and Screen cap alpha at 1 and leave colour unbounded. Blend divides every channel by the
    // frame count, for example by 3 when two echoes were combined.
    if (op == opAdd || op == opScreen) {
        overRows(acc, nullptr, [](float* a, const float*, qint64 n) {
            for (qint64 i = 3; i < n; i += 4)
                a[i] = std::min(a[i], 1.0f);
        });
    } else if (op == opBlend && frames > 1) {
        const float inv = 1.0f / float(frames);
        overRows(acc, nullptr, [inv](float* a, const float*, qint64 n) {
            for (qint64 i = 0; i < n; ++i)
                a[i] *= inv;
        });
    }
    return acc;
}

core::FrameBuffer posterizeTimeFx(const core::FrameBuffer& input, const core::EffectContext& context)
{
    if (input.isNull() || !context.sourceAtTime)
        return input;
    const double rate = std::clamp(detail::paramDouble(context, "frameRate", 24), 0.01, 999.0);
    const double t = context.time;
    // The bias keeps a time lying exactly on a boundary in the period it starts.
    double q = std::floor(t * rate + 0.000001) / rate;
    // A huge or non-finite time gives a non-finite result. In that case the current time is kept,
    // and the check below returns the input.
    if (!std::isfinite(q))
        q = t;
    // Example: at 24 fps, time 0.1 snaps to 2/24 ≈ 0.0833. A time already on the grid returns the
    // input without a fetch.
    if (std::abs(q - t) < 1e-9)
        return input;
    const core::FrameBuffer f = context.sourceAtTime(q);
    // A failed or mismatched fetch falls back to the current frame.
    return !f.isNull() && f.size() == input.size() ? f : input;
}

void registerTimeEffects()
{
    const QList<core::ParamDescriptor> echoParams = {
        floatParam("echoTime", QT_TRANSLATE_NOOP("qv::effects", "Echo Time (seconds)"), -0.033, -30000, 30000, -5, 5, 3,
                   "s"),
        intParam("numberOfEchoes", QT_TRANSLATE_NOOP("qv::effects", "Number Of Echoes"), 1, 0, 500, 0, 10),
        floatParam("startingIntensity", QT_TRANSLATE_NOOP("qv::effects", "Starting Intensity"), 1, 0, 1, 0, 1, 2, ""),
        floatParam("decay", QT_TRANSLATE_NOOP("qv::effects", "Decay"), 1, 0, 1, 0, 1, 2, ""),
        // Operator names stay in English, as in stored projects and scripts.
        choiceParam("echoOperator", QT_TRANSLATE_NOOP("qv::effects", "Echo Operator"),
                    {QStringLiteral("Add"), QStringLiteral("Maximum"), QStringLiteral("Minimum"),
                     QStringLiteral("Screen"), QStringLiteral("Composite In Back"),
                     QStringLiteral("Composite In Front"), QStringLiteral("Blend")},
                    0),
    };
    core::EffectDescriptor echo =
        makeDescriptor("fy.echo", QT_TRANSLATE_NOOP("qv::effects", "Echo"), kCategory, echoParams);
    // Both effects are flagged as time-dependent and as needing sourceAtTime, which echoFx and
    // posterizeTimeFx require before doing any work.
    echo.timeDependent = true;
    echo.needsSourceAtTime = true;
    registerEffect(echo, echoFx, nullptr);

    const QList<core::ParamDescriptor> posterizeParams = {
        floatParam("frameRate", QT_TRANSLATE_NOOP("qv::effects", "Frame Rate"), 24, 0.01, 99, 1, 60, 2, "fps"),
    };
    core::EffectDescriptor posterize = makeDescriptor(
        "fy.posterizeTime", QT_TRANSLATE_NOOP("qv::effects", "Posterize Time"), kCategory, posterizeParams);
    posterize.timeDependent = true;
    posterize.needsSourceAtTime = true;
    registerEffect(posterize, posterizeTimeFx, nullptr);
}

} // namespace qv::effects::fx
