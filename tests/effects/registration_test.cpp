/*
 * Checks that registering the built-in effects can run more than once, from any thread, and leaves
 * the same descriptors in place. It also checks that the blur and sharpen descriptors carry the
 * flags and parameter lists the registry stores, and that the detail builders fill in kind, range,
 * unit and default. Every test reads the process-wide EffectRegistry singleton, so each one calls
 * registerBuiltInEffects before it looks anything up. The last test pins how paramDouble treats
 * missing, infinite, NaN and non-numeric values.
 */
#include "effects/built_in_effects.h"
#include "effects/detail/builders.h"

#include "core/effect_context.h"
#include "core/effect_descriptor.h"
#include "core/effect_registry.h"

#include "support/effect_fixtures.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

namespace qv::effects {
namespace {

// These are the six blur and sharpen ids the tests look up. The count of 6 must match the pointer
// array in blurSharpenDescriptors.
constexpr std::array<const char*, 6> kBlurSharpen = {"fy.gaussianBlur", "fy.fastBoxBlur", "fy.directionalBlur",
                                                     "fy.radialBlur",   "fy.sharpen",     "fy.unsharpMask"};

// Looks up each id of kBlurSharpen in the same order and gives nullptr for an id the registry
// lacks. Comparing two of these arrays shows whether a later registration replaced any stored
// descriptor.
std::array<const core::EffectDescriptor*, 6> blurSharpenDescriptors()
{
    std::array<const core::EffectDescriptor*, 6> pointers{};
    for (std::size_t i = 0; i < kBlurSharpen.size(); ++i)
        pointers[i] = EffectRegistry::instance().descriptor(QString::fromLatin1(kBlurSharpen[i]));
    return pointers;
}

// Two threads register at the same moment, then a third thread and the main thread register again.
// All six pointers must be non-null after the first round and unchanged after the later calls, so
// repeated registration must leave stored descriptors where they were.
TEST(BuiltInEffects, RegisterOnceWhoeverCallsAndWhenever)
{
    std::thread first(registerBuiltInEffects);
    std::thread second(registerBuiltInEffects);
    first.join();
    second.join();
    const auto registered = blurSharpenDescriptors();
    for (const auto* descriptor : registered)
        ASSERT_NE(descriptor, nullptr);
    std::thread third(registerBuiltInEffects);
    third.join();
    registerBuiltInEffects();
    // std::array compares element by element, so this one check covers all six pointers.
    EXPECT_EQ(blurSharpenDescriptors(), registered);
}

TEST(BuiltInEffects, BlurAndSharpenDescriptorsAsStored)
{
    registerBuiltInEffects();
    const auto* gaussian = EffectRegistry::instance().descriptor(QStringLiteral("fy.gaussianBlur"));
    ASSERT_NE(gaussian, nullptr);
    EXPECT_EQ(gaussian->displayName, QStringLiteral("Gaussian Blur"));
    EXPECT_EQ(gaussian->category, QStringLiteral("Blur & Sharpen"));
    EXPECT_TRUE(gaussian->growsBounds);
    EXPECT_FALSE(gaussian->timeDependent);
    EXPECT_FALSE(gaussian->needsSourceAtTime);
    // The count is exactly three. Index 1 is the three-option choice and index 2 is a bool.
    ASSERT_EQ(gaussian->params.size(), 3);
    const core::ParamDescriptor& blurriness = gaussian->params.at(0);
    EXPECT_EQ(blurriness.key, QStringLiteral("blurriness"));
    EXPECT_TRUE(blurriness.scalesWithResolution);
    EXPECT_EQ(blurriness.unit, QStringLiteral(" px"));
    // The hard maximum of 1000 lies far above the slider maximum of 50, so a typed value may go
    // past the slider's range.
    EXPECT_EQ(blurriness.max, 1000);
    EXPECT_EQ(blurriness.sliderMax, 50);
    EXPECT_EQ(gaussian->params.at(1).options, QStringList({QStringLiteral("Horizontal and Vertical"),
                                                           QStringLiteral("Horizontal"), QStringLiteral("Vertical")}));
    EXPECT_EQ(gaussian->params.at(2).kind, core::ParamKindBool);

    // Each row gives the parameter keys joined by single spaces, in descriptor order. A renamed,
    // reordered, added or dropped key changes the joined string and fails the row.
    const struct
    {
        const char* id;
        const char* keys;
        bool growsBounds;
    } expected[] = {
        {"fy.fastBoxBlur", "radius iterations dimensions repeatEdgePixels", true},
        {"fy.directionalBlur", "direction blurLength", true},
        {"fy.radialBlur", "amount center type antialiasing", false},
        {"fy.sharpen", "sharpenAmount", false},
        {"fy.unsharpMask", "amount radius threshold", false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* descriptor = EffectRegistry::instance().descriptor(QString::fromLatin1(e.id));
        ASSERT_NE(descriptor, nullptr);
        QStringList keys;
        for (const auto& p : descriptor->params)
            keys.append(p.key);
        EXPECT_EQ(keys.join(u' '), QString::fromLatin1(e.keys));
        EXPECT_EQ(descriptor->growsBounds, e.growsBounds);
    }
    const auto* radial = EffectRegistry::instance().descriptor(QStringLiteral("fy.radialBlur"));
    // The radial centre default is stored as a QPointF and read back with toPointF.
    EXPECT_EQ(radial->params.at(1).defaultValue.toPointF(), QPointF(960, 540));
    EXPECT_FALSE(radial->params.at(0).scalesWithResolution);
    const auto* unsharp = EffectRegistry::instance().descriptor(QStringLiteral("fy.unsharpMask"));
    EXPECT_EQ(unsharp->params.at(0).kind, core::ParamKindPercent);
    EXPECT_EQ(unsharp->params.at(1).min, 0.1);
}

// Each builder is called directly, and the test checks the fields it derives rather than the ones
// passed in.
TEST(DetailBuilders, FillTheirKindRangesAndFlags)
{
    using namespace detail;
    const core::ParamDescriptor choice = choiceParam("mode", "Mode", {"A", "B", "C"}, 1);
    EXPECT_EQ(choice.kind, core::ParamKindChoice);
    // A choice's max is the option count minus one. Three options give 2, and the single option on
    // the next line gives 0.
    EXPECT_EQ(choice.max, 2);
    EXPECT_EQ(choice.sliderMax, 2);
    EXPECT_EQ(choice.defaultValue, QVariant(1));
    EXPECT_EQ(choiceParam("one", "One", {"Only"}, 0).max, 0);

    const core::ParamDescriptor angle = angleParam("angle", "Angle", 45);
    EXPECT_EQ(angle.kind, core::ParamKindAngle);
    // Angles accept ±36000 when typed, but the slider spans only one turn, ±180.
    EXPECT_EQ(angle.min, -36000);
    EXPECT_EQ(angle.max, 36000);
    EXPECT_EQ(angle.sliderMin, -180);
    EXPECT_EQ(angle.sliderMax, 180);
    EXPECT_EQ(angle.unit, QStringLiteral("°"));

    const core::ParamDescriptor pixels = pixelParam("size", "Size", 4, 0, 100, 0, 10, 2);
    EXPECT_EQ(pixels.unit, QStringLiteral(" px"));
    EXPECT_TRUE(pixels.scalesWithResolution);
    // Like pixelParam, a point shows " px", but unlike it the point does not scale with
    // resolution.
    const core::ParamDescriptor point = pointParam("at", "At", QPointF(1, 2));
    EXPECT_EQ(point.unit, QStringLiteral(" px"));
    EXPECT_FALSE(point.scalesWithResolution);
    EXPECT_EQ(point.defaultValue.typeId(), QMetaType::QPointF);

    const core::ParamDescriptor layer = layerParam("layer", "Layer");
    EXPECT_EQ(layer.kind, core::ParamKindLayer);
    EXPECT_FALSE(layer.animatable);
    EXPECT_EQ(layer.defaultValue, QVariant(qlonglong(0)));
    EXPECT_EQ(layer.defaultValue.typeId(), QMetaType::LongLong);

    const core::ParamDescriptor count = intParam("count", "Count", 3, 1, 10, 1, 5);
    EXPECT_EQ(count.kind, core::ParamKindInteger);
    EXPECT_EQ(count.decimals, 0);
    EXPECT_EQ(count.defaultValue.typeId(), QMetaType::Int);
    EXPECT_EQ(boolParam("on", "On", true).defaultValue, QVariant(true));
    EXPECT_EQ(colorParam("tint", "Tint", Qt::red).defaultValue.value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(percentParam("mix", "Mix", 50, 0, 100, 0, 100).unit, QStringLiteral("%"));

    const core::ParamDescriptor params[] = {count, layer};
    // paramList takes a pointer and a count and keeps the descriptors in the given order.
    EXPECT_EQ(paramList(params, 2).size(), 2);
    EXPECT_EQ(paramList(params, 2).at(1).key, QStringLiteral("layer"));
}

// The context holds a finite number, both non-finite kinds and a string. A key absent from the
// context shows the fallback for missing values.
TEST(DetailBuilders, ParamDoubleTakesTheDefaultForMissingAndNonFiniteNumbers)
{
    const core::EffectContext context =
        test::effectContext({{"finite", 2.5}, {"inf", INFINITY}, {"nan", NAN}, {"text", QStringLiteral("x")}});
    EXPECT_EQ(detail::paramDouble(context, "finite", 7), 2.5);
    EXPECT_EQ(detail::paramDouble(context, "inf", 7), 7);
    EXPECT_EQ(detail::paramDouble(context, "nan", 7), 7);
    EXPECT_EQ(detail::paramDouble(context, "missing", 7), 7);
    // A value that does not convert reads as 0, as the context's getter gives it.
    EXPECT_EQ(detail::paramDouble(context, "text", 7), 0);
}

} // namespace
} // namespace qv::effects
