#include "core/effect_context.h"
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/built_in_effects.h"

#include "support/effect_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace qv::effects {
namespace {

using CancelClock = std::chrono::steady_clock;

double cancelMilliseconds(CancelClock::time_point since)
{
    return std::chrono::duration<double, std::milli>(CancelClock::now() - since).count();
}

// The cheapest render there is: read every input pixel once and write a new buffer of the same size.
double fastestFullPass(const core::FrameBuffer& input)
{
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const CancelClock::time_point start = CancelClock::now();
        core::FrameBuffer out = core::FrameBuffer::uninitialized(input.width(), input.height());
        float* dst = out.data();
        const float* src = input.constData();
        const qint64 rowFloats = 4 * qint64(input.width());
        core::parallelRows(input.height(), [&](int begin, int end) {
            for (qint64 i = begin * rowFloats; i < end * rowFloats; ++i)
                dst[i] = 1.0f - src[i];
        });
        best = std::min(best, cancelMilliseconds(start));
    }
    return best;
}

// Every effect at its defaults on a large layer (with a layer for every layer parameter and a source for other
// times), cancelled before it starts: it gives nothing or its input itself, and it does not walk its pixels first.
// A render that did walk them takes at least about one full pass, so the bound is half the fastest pass measured
// here; the best of a few attempts keeps a busy machine from failing a render that did nothing.
TEST(CancelCatalogue, EveryEffectCancelledBeforeItStartsDoesNoWork)
{
    registerBuiltInEffects();
    const core::FrameBuffer input = test::gradientCard(4000, 3000);
    const core::FrameBuffer layer = test::solidCard(4000, 3000, {0.2f, 0.4f, 0.6f, 0.8f});
    const double bound = fastestFullPass(input) / 2;
    std::atomic<bool> cancel = true;

    int checked = 0;
    for (const core::EffectDescriptor& d : EffectRegistry::instance().descriptors()) {
        if (!d.id.startsWith(QLatin1String("fy.")))
            continue;
        SCOPED_TRACE(d.id.toStdString());
        core::EffectContext context;
        for (const core::ParamDescriptor& p : d.params) {
            if (core::isGroupBracket(p.kind))
                continue;
            if (p.kind == core::ParamKindLayer) {
                context.params.insert(p.key, qlonglong(7));
                context.layers.insert(p.key, layer);
            } else {
                context.params.insert(p.key, p.defaultValue);
            }
        }
        context.size = input.size();
        context.time = 1.0;
        context.seed = 0xc0ffeeu;
        context.cancel = &cancel;
        context.sourceAtTime = [layer](double) { return layer; };
        const RenderFunction render = EffectRegistry::instance().renderFunction(d.id);
        ASSERT_TRUE(render);

        double fastest = 1e9;
        for (int attempt = 0; attempt < 4 && fastest >= bound; ++attempt) {
            const CancelClock::time_point start = CancelClock::now();
            const core::FrameBuffer out = render(input, context);
            fastest = std::min(fastest, cancelMilliseconds(start));
            if (attempt == 0) {
                EXPECT_TRUE(out.isNull() || out.constData() == input.constData())
                    << out.width() << " x " << out.height();
            }
        }
        EXPECT_LT(fastest, bound);
        ++checked;
    }
    EXPECT_EQ(checked, 66);
}

} // namespace
} // namespace qv::effects
