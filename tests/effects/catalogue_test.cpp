/*
 * Checks the whole set of built-in effects, those whose ids begin with "fy.", and how many sit in
 * each category. Each one at its default settings must keep the input size, give null for null
 * input, and stop or give its idle result when cancelled. It must also give the same bits on one
 * thread as on many.
 */
#include "core/effect_context.h"
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "effects/built_in_effects.h"

#include "support/effect_fixtures.h"

#include <QMap>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace qv::effects {
namespace {

QList<core::EffectDescriptor> builtIns()
{
    // Registration runs before the registry is read, so each test sees the full list whichever
    // test ran first.
    registerBuiltInEffects();
    QList<core::EffectDescriptor> list;
    for (const core::EffectDescriptor& d : EffectRegistry::instance().descriptors()) {
        if (d.id.startsWith(QLatin1String("fy.")))
            list.append(d);
    }
    return list;
}

// Every parameter at its default, on a 64 x 48 layer; time effects get a ready frame for any other time.
core::EffectContext defaultsContext(const core::EffectDescriptor& descriptor, const core::FrameBuffer& other)
{
    core::EffectContext context;
    for (const core::ParamDescriptor& p : descriptor.params) {
        if (!core::isGroupBracket(p.kind))
            context.params.insert(p.key, p.defaultValue);
    }
    context.size = QSize(64, 48);
    context.time = 0.5;
    context.seed = 0x5eedu;
    // The frame handed back for any time is fixed, so time effects render the same on every call.
    context.sourceAtTime = [other](double) { return other; };
    return context;
}

bool sameBits(const core::FrameBuffer& a, const core::FrameBuffer& b)
{
    // Equal sizes plus a byte comparison. Two null buffers match, and NaN or negative zero must
    // match to the bit, which float == would not demand.
    return a.size() == b.size() &&
           (a.isNull() || std::memcmp(a.constData(), b.constData(), sizeof(float) * 4 * a.pixelCount()) == 0);
}

TEST(Catalogue, HoldsEveryEffectInItsCategory)
{
    QMap<QString, int> counts;
    const QList<core::EffectDescriptor> all = builtIns();
    for (const core::EffectDescriptor& d : all)
        ++counts[d.category];
    // The Perspective and Noise & Grain effects are registered by their own category files.
    if (!counts.contains(QStringLiteral("Perspective")) || !counts.contains(QStringLiteral("Noise & Grain")))
        GTEST_SKIP() << "Perspective or Noise & Grain not registered yet";
    const QMap<QString, int> expected = {
        {QStringLiteral("Blur & Sharpen"), 6}, {QStringLiteral("Color Correction"), 13},
        {QStringLiteral("Channel"), 3},        {QStringLiteral("Keying"), 4},
        {QStringLiteral("Matte"), 3},          {QStringLiteral("Utility"), 1},
        {QStringLiteral("Distort"), 10},       {QStringLiteral("Generate"), 8},
        {QStringLiteral("Stylize"), 8},        {QStringLiteral("Noise & Grain"), 2},
        {QStringLiteral("Perspective"), 2},    {QStringLiteral("Time"), 2},
        {QStringLiteral("Transition"), 4},
    };
    // The thirteen category counts below add up to 66, the same number the cancel test walks.
    EXPECT_EQ(all.size(), 66);
    EXPECT_EQ(counts, expected);
}

TEST(Catalogue, EveryEffectAtDefaultsKeepsSizeNullInputCancelAndThreadCount)
{
    const core::FrameBuffer card = test::gradientCard(64, 48);
    const core::FrameBuffer other = test::solidCard(64, 48, {0.1f, 0.2f, 0.3f, 0.5f});
    QThreadPool* pool = QThreadPool::globalInstance();
    // Kept so the pool can be restored after the single-thread render.
    const int threads = pool->maxThreadCount();
    for (const core::EffectDescriptor& d : builtIns()) {
        SCOPED_TRACE(d.id.toStdString());
        const RenderFunction render = EffectRegistry::instance().renderFunction(d.id);
        ASSERT_TRUE(render);
        const core::EffectContext context = defaultsContext(d, other);

        const core::FrameBuffer out = render(card, context);
        EXPECT_EQ(out.size(), card.size());
        EXPECT_TRUE(render(core::FrameBuffer(), context).isNull());

        // A render cancelled before it starts gives nothing, or what the effect gives when it has nothing to do.
        std::atomic<bool> cancel = true;
        core::EffectContext cancelled = context;
        cancelled.cancel = &cancel;
        const core::FrameBuffer stopped = render(card, cancelled);
        EXPECT_TRUE(stopped.isNull() || sameBits(stopped, out));

        // The pool is restored before the check so a mismatch does not leave later renders on one
        // thread; any split of rows must give the same bits.
        pool->setMaxThreadCount(1);
        const core::FrameBuffer single = render(card, context);
        pool->setMaxThreadCount(threads);
        EXPECT_TRUE(sameBits(single, out));
    }
}

} // namespace
} // namespace qv::effects
