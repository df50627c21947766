// The detail family's kernels on a full-HD frame, on one thread and on the whole pool, with OpenCV's Gaussian, box
// and lookup-table filters measured in the same run as anchors.
#include "core/effect_context.h"
#include "core/effect_registry.h"
#include "core/frame_buffer.h"
#include "core/parallel_rows.h"
#include "effects/built_in_effects.h"
#include "effects/detail/color_map.h"
#include "effects/detail/curve.h"
#include "effects/detail/distance_field.h"
#include "effects/detail/line_filter.h"
#include "effects/detail/lut.h"
#include "effects/fx/gaussian_blur.h"
#include "effects/fx/sampler.h"
#include "effects/fx/warp.h"

#include "interleaved.h"
#include "pool_threads.h"

#include <benchmark/benchmark.h>

#include <QColor>
#include <QThreadPool>
#include <QVariantList>
#include <QVariantMap>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

using namespace qv;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kMinTime = 0.5;

// Varied colours and alphas, so no pixel takes a shortcut.
core::FrameBuffer card()
{
    core::FrameBuffer buffer(kWidth, kHeight);
    float* p = buffer.data();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x, p += 4) {
            const float a = 0.3f + 0.7f * float((x * 7 + y * 3) % 97) / 96.0f;
            p[0] = a * float(x) / kWidth;
            p[1] = a * float(y) / kHeight;
            p[2] = a * (0.5f + 0.5f * std::sin(0.01f * float(x + y)));
            p[3] = a;
        }
    }
    return buffer;
}

const core::FrameBuffer& input()
{
    static const core::FrameBuffer buffer = card();
    return buffer;
}

// Argument 0 is the thread count: 1, or every hardware thread.
int threadsOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? 1 : int(std::thread::hardware_concurrency());
}

void usePool(const benchmark::State& state)
{
    QThreadPool::globalInstance()->setMaxThreadCount(threadsOf(state));
    input(); // made once, outside the measured loop
}

void finish(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * qint64(kWidth) * kHeight);
    QThreadPool::globalInstance()->setMaxThreadCount(int(std::thread::hardware_concurrency()));
}

void gaussian(benchmark::State& state, double sigma)
{
    usePool(state);
    const effects::detail::LineFilter filter = effects::detail::gaussianLineFilter(sigma);
    for (auto _ : state)
        benchmark::DoNotOptimize(effects::detail::filterFrame(input(), filter, filter, false, nullptr));
    finish(state);
}

void fastBox(benchmark::State& state)
{
    usePool(state);
    const effects::detail::LineFilter filter = effects::detail::boxLineFilter(10.0, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(effects::detail::filterFrame(input(), filter, filter, false, nullptr));
    finish(state);
}

void effect(benchmark::State& state, const char* id, const QHash<QString, QVariant>& params)
{
    usePool(state);
    effects::registerBuiltInEffects();
    const auto render = effects::EffectRegistry::instance().renderFunction(QString::fromLatin1(id));
    core::EffectContext context;
    context.params = params;
    context.size = QSize(kWidth, kHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(render(input(), context));
    finish(state);
}

void lutMapColor(benchmark::State& state)
{
    usePool(state);
    const core::EffectContext context;
    for (auto _ : state) {
        // Built per render call, as the tone effects do.
        const effects::detail::Lut lut([](float x) { return std::pow(std::max(x, 0.0f), 1.0f / 2.2f); });
        benchmark::DoNotOptimize(effects::detail::mapColor(input(), context, [&lut](float r, float g, float b) {
            return std::array<float, 3>{lut.lookup(r), lut.lookup(g), lut.lookup(b)};
        }));
    }
    finish(state);
}

cv::Mat cvInput()
{
    // The same pixels as a CV_32FC4 image (a copy, so OpenCV owns its rows).
    return cv::Mat(kHeight, kWidth, CV_32FC4, const_cast<float*>(input().constData())).clone();
}

void useCvThreads(const benchmark::State& state)
{
    cv::setNumThreads(threadsOf(state));
}

void timeCvGaussian(benchmark::State& state, const cv::Mat& source, double sigma)
{
    useCvThreads(state);
    cv::Mat target;
    // The first call sets OpenCV up; it is not measured.
    cv::GaussianBlur(source, target, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    for (auto _ : state) {
        cv::GaussianBlur(source, target, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

void cvGaussian(benchmark::State& state, double sigma)
{
    timeCvGaussian(state, cvInput(), sigma);
}

void cvBox3(benchmark::State& state)
{
    useCvThreads(state);
    const cv::Mat source = cvInput();
    cv::Mat a;
    cv::Mat b;
    cv::blur(source, a, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_CONSTANT);
    for (auto _ : state) {
        cv::blur(source, a, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_CONSTANT);
        cv::blur(a, b, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_CONSTANT);
        cv::blur(b, a, cv::Size(21, 21), cv::Point(-1, -1), cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(a.data);
    }
    finish(state);
}

// cv::LUT takes 8-bit input only: a different task from a float table with exact values outside 0..1.
void cvLut8(benchmark::State& state)
{
    useCvThreads(state);
    cv::Mat source;
    cvInput().convertTo(source, CV_8UC4, 255.0);
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * std::pow(i / 255.0, 1.0 / 2.2));
    cv::Mat target;
    cv::LUT(source, table, target);
    for (auto _ : state) {
        cv::LUT(source, table, target);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

QHash<QString, QVariant> params(std::initializer_list<std::pair<const char*, QVariant>> list)
{
    QHash<QString, QVariant> hash;
    for (const auto& [key, value] : list)
        hash.insert(QString::fromLatin1(key), value);
    return hash;
}

} // namespace

// One thread, then the whole pool (argument 0).
void onOneAndAllThreads(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(0)->MinTime(kMinTime)->UseRealTime();
}

BENCHMARK_CAPTURE(gaussian, sigma2, 2.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(gaussian, sigma6, 6.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(gaussian, sigma40, 40.0)->Apply(onOneAndAllThreads);
BENCHMARK(fastBox)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, directionalS20, "fy.directionalBlur", params({{"blurLength", 10.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, directionalS40, "fy.directionalBlur", params({{"blurLength", 20.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, radialSpin10, "fy.radialBlur", params({{"amount", 10.0}}))->Apply(onOneAndAllThreads);
BENCHMARK(lutMapColor)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma2, 2.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma6, 6.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma40, 40.0)->Apply(onOneAndAllThreads);
BENCHMARK(cvBox3)->Apply(onOneAndAllThreads);
BENCHMARK(cvLut8)->Apply(onOneAndAllThreads);

// The Gaussian Blur effect's filter as the effect runs it (transparent edges, a new frame out) beside
// cv::GaussianBlur on the same CV_32FC4 frame with zero borders and the reach of our sampled kernel, ceil(3.5 sigma),
// turn about in one benchmark; OpenCV runs on as many threads as Qt's pool.
namespace {

void gaussianBesideOpenCv(benchmark::State& state, double sigma)
{
    const int threads = int(state.range(0));
    const PoolThreads pool(threads);
    cv::setNumThreads(threads);
    const effects::detail::LineFilter filter = effects::detail::gaussianLineFilter(sigma);
    const core::FrameBuffer& frame = input();
    const cv::Mat source = cvInput();
    cv::Mat target;
    const int radius = int(std::ceil(3.5 * sigma));
    const cv::Size taps(2 * radius + 1, 2 * radius + 1);
    cv::GaussianBlur(source, target, taps, sigma, sigma, cv::BORDER_CONSTANT);
    core::FrameBuffer result = effects::detail::filterFrame(frame, filter, filter, false, nullptr);
    bench::interleaved(
        state, [&] { result = core::FrameBuffer(); },
        [&] {
            result = effects::detail::filterFrame(frame, filter, filter, false, nullptr);
            benchmark::DoNotOptimize(result.constData());
        },
        [&] {
            cv::GaussianBlur(source, target, taps, sigma, sigma, cv::BORDER_CONSTANT);
            benchmark::DoNotOptimize(target.data);
        });
    state.SetItemsProcessed(state.iterations() * qint64(kWidth) * kHeight);
}

void onOneAndEveryThread(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(int(std::thread::hardware_concurrency()));
    b->MinTime(kMinTime)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK_CAPTURE(gaussianBesideOpenCv, sigma2, 2.0)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(gaussianBesideOpenCv, sigma10, 10.0)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(gaussianBesideOpenCv, sigma40, 40.0)->Apply(onOneAndEveryThread);

// The Color Correction effects beside a plain per-pixel pow loop (the same work without a table) and cvLut8 above.
namespace {

// A plain loop over the rows on the same pool: straight colour, f per channel, premultiplied again, a fresh frame.
// Loops over the three channels are unrolled, as written by hand: at -O2 the compiler keeps them as loops through
// memory, which would slow the anchor and flatter the effects beside it. parallelRows starts each thread's rows with
// the upper halves of the AVX registers cleared, as for the effects' rows; left in use by whatever ran before, they
// slowed this SSE code by up to three times, at random from call to call.
template <class F> void plainColourLoop(F f)
{
    // Every pixel is written, so the frame is taken without clearing, as the effects take theirs.
    core::FrameBuffer output = core::FrameBuffer::uninitialized(kWidth, kHeight);
    const float* source = input().constData();
    float* target = output.data();
    core::parallelRows(kHeight, [&](int begin, int end) {
        for (std::ptrdiff_t i = std::ptrdiff_t(begin) * kWidth * 4; i < std::ptrdiff_t(end) * kWidth * 4; i += 4) {
            const float a = source[i + 3];
            const float inverse = a > 0.0f ? 1.0f / a : 0.0f;
            float c[3] = {source[i] * inverse, source[i + 1] * inverse, source[i + 2] * inverse};
            f(c);
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                target[i + k] = c[k] * a;
            target[i + 3] = a;
        }
    });
    benchmark::DoNotOptimize(output.constData());
}

// Gamma 1/2.2 on straight colour with std::pow on every channel of every pixel, rows over the same pool.
void plainPowLoop(benchmark::State& state)
{
    usePool(state);
    const float exponent = 1.0f / 2.2f;
    for (auto _ : state) {
        plainColourLoop([exponent](float* c) {
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                c[k] = std::pow(std::max(c[k], 0.0f), exponent);
        });
    }
    finish(state);
}

QVariantMap sCurves()
{
    const auto point = [](double x, double y) { return QVariant(QVariantList{x, y}); };
    QVariantMap map;
    map.insert(QStringLiteral("rgb"),
               QVariantList{point(0, 0), point(0.25, 0.18), point(0.5, 0.5), point(0.75, 0.84), point(1, 1)});
    map.insert(QStringLiteral("red"), QVariantList{point(0, 0.05), point(1, 0.95)});
    return map;
}

} // namespace

BENCHMARK(plainPowLoop)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, levels, "fy.levels", params({{"inputBlack", 10.0}, {"inputWhite", 240.0}, {"gamma", 1.2}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, curves, "fy.curves", params({{"curves", sCurves()}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, exposure, "fy.exposure", params({{"exposure", 1.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, hueSaturation, "fy.hueSaturation", params({{"masterHue", 30.0}, {"masterSaturation", 20.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, colorBalance, "fy.colorBalance",
                  params({{"shadowRed", 20.0}, {"midtoneGreen", -10.0}, {"hilightBlue", 15.0}}))
    ->Apply(onOneAndAllThreads);

// The other per-pixel colour effects, each beside a plain loop over the same pool doing the effect's arithmetic by
// hand (bench/README.md, "Per-pixel colour effects beside plain loops"). The loops read their settings as values the
// compiler cannot fold, and the tone effects' loops sample their transfer functions into a table per frame, as the
// effects do.
namespace {

template <class Anchor>
void effectBesideAnchor(benchmark::State& state, const char* id, const QHash<QString, QVariant>& values, Anchor anchor);

template <class T> T opaque(T value)
{
    benchmark::DoNotOptimize(value);
    return value;
}

// 8192 intervals over 0..1 read by linear interpolation, the exact function elsewhere.
template <class F> class PlainTable
{
public:
    explicit PlainTable(F f) : m_f(f), m_table(8194)
    {
        for (int i = 0; i <= 8192; ++i) {
            const float v = f(float(i) * (1.0f / 8192.0f));
            m_table[i] = std::isfinite(v) ? v : 0.0f;
        }
        m_table[8193] = m_table[8192];
    }

    float operator()(float x) const
    {
        if (x >= 0.0f && x <= 1.0f) {
            const float p = x * 8192.0f;
            const int i = int(p);
            return m_table[i] + (p - float(i)) * (m_table[i + 1] - m_table[i]);
        }
        const float v = std::isnan(x) ? 0.0f : m_f(x);
        return std::isfinite(v) ? v : 0.0f;
    }

private:
    F m_f;
    std::vector<float> m_table;
};

void plainLevels()
{
    const float black = opaque(10.0f / 255.0f), white = opaque(240.0f / 255.0f), power = opaque(1.0f / 1.2f);
    const float outBlack = opaque(0.0f), outWhite = opaque(1.0f);
    const PlainTable table([=](float x) {
        float t = (x - black) / (white - black);
        if (t > 0.0f)
            t = std::pow(t, power);
        return outBlack + (outWhite - outBlack) * t;
    });
    plainColourLoop([&](float* c) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = table(c[k]);
    });
}

// The curves' spline is evaluated while the tables are filled, not per pixel.
void plainCurves()
{
    const QVariantMap curves = sCurves();
    const effects::detail::Curve master(curves.value(QStringLiteral("rgb")));
    const effects::detail::Curve red(curves.value(QStringLiteral("red")));
    const effects::detail::Curve identity;
    const auto through = [&master](const effects::detail::Curve& own) {
        return [&master, &own](float x) { return master.evaluate(own.evaluate(x)); };
    };
    const PlainTable r(through(red));
    const PlainTable g(through(identity));
    const PlainTable b(through(identity));
    plainColourLoop([&](float* c) {
        c[0] = r(c[0]);
        c[1] = g(c[1]);
        c[2] = b(c[2]);
    });
}

[[gnu::always_inline]] inline float plainSrgbDecode(float v)
{
    const float a = std::abs(v);
    return std::copysign(a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f), v);
}

[[gnu::always_inline]] inline float plainSrgbEncode(float v)
{
    const float a = std::abs(v);
    return std::copysign(a <= 0.0031308f ? 12.92f * a : 1.055f * std::pow(a, 0.41666666f) - 0.055f, v);
}

void plainExposure()
{
    const float multiplier = opaque(2.0f), offset = opaque(0.0f);
    const PlainTable table([=](float x) {
        const float v = plainSrgbDecode(x) * multiplier + offset;
        return plainSrgbEncode(v > 0.0f ? v : 0.0f);
    });
    plainColourLoop([&](float* c) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = table(c[k]);
    });
}

void plainGammaPedestalGain()
{
    const float stretch = opaque(1.5f);
    const auto channel = [stretch](float gamma, float pedestal, float gain) {
        const float power = opaque(1.0f / gamma), low = opaque(pedestal), high = opaque(gain);
        return PlainTable([=](float x) {
            if (x > 0.0f) {
                if (x < 1.0f)
                    x = 1.0f - std::pow(1.0f - x, stretch);
                x = std::pow(x, power);
            }
            return low + (high - low) * x;
        });
    };
    const auto r = channel(1.4f, 0.0f, 1.0f);
    const auto g = channel(1.0f, 0.05f, 1.0f);
    const auto b = channel(1.0f, 0.0f, 0.9f);
    plainColourLoop([&](float* c) {
        c[0] = r(c[0]);
        c[1] = g(c[1]);
        c[2] = b(c[2]);
    });
}

void plainBrightnessContrast()
{
    const float gamma = opaque(std::exp2(-20.0f / 75.0f)), exponent = opaque(1.0f + 30.0f / 50.0f);
    const PlainTable table([=](float x) {
        const float y = x > 0.0f ? std::pow(x, gamma) : x;
        const float s = 2.0f * y - 1.0f;
        if (!(std::abs(s) < 1.0f))
            return y;
        const float bend = 0.5f * (1.0f - std::pow(1.0f - std::abs(s), exponent));
        return s < 0.0f ? 0.5f - bend : 0.5f + bend;
    });
    plainColourLoop([&](float* c) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = table(c[k]);
    });
}

// The HSL conversions as written by hand: a floor for the hue, the rest closed-form.
[[gnu::always_inline]] inline void plainRgbToHsl(const float* c, float& h, float& s, float& l)
{
    const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]}), d = mx - mn;
    l = (mx + mn) * 0.5f;
    if (d <= 1e-7f) {
        h = s = 0.0f;
        return;
    }
    const float m = l > 0.5f ? 2.0f - (mx + mn) : mx + mn;
    s = m > 1e-7f ? std::min(d / m, 1.0f) : 0.0f;
    if (mx == c[0])
        h = (c[1] - c[2]) / d + (c[2] > c[1] ? 6.0f : 0.0f);
    else if (mx == c[1])
        h = (c[2] - c[0]) / d + 2.0f;
    else
        h = (c[0] - c[1]) / d + 4.0f;
    h *= 1.0f / 6.0f;
}

[[gnu::always_inline]] inline void plainHslToRgb(float h, float s, float l, float* c)
{
    const float chroma = (1.0f - std::abs(2.0f * l - 1.0f)) * s, m = l - chroma / 2.0f;
    h = (h - std::floor(h)) * 6.0f;
    if (h >= 6.0f)
        h = 0.0f;
    const float shift[3] = {0.0f, 4.0f, 2.0f};
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
        float t = h + shift[k];
        if (t >= 6.0f)
            t -= 6.0f;
        c[k] = m + chroma * std::clamp(std::abs(t - 3.0f) - 1.0f, 0.0f, 1.0f);
    }
}

// Negative channels to 0 and the largest above 1 down to 1; the factor to scale back by.
[[gnu::always_inline]] inline float plainNormalise(float* c)
{
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        c[k] = std::max(c[k], 0.0f);
    const float largest = std::max({c[0], c[1], c[2]});
    if (!(largest > 1.0f))
        return 1.0f;
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        c[k] *= 1.0f / largest;
    return largest;
}

[[gnu::always_inline]] inline void plainLighten(float* c, float amount, float scale)
{
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        c[k] = (amount > 0.0f ? c[k] + (1.0f - c[k]) * amount : amount < 0.0f ? c[k] * (1.0f + amount) : c[k]) * scale;
}

[[gnu::always_inline]] inline float plainLuma(const float* c)
{
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

void plainHueSaturation()
{
    const float hue = opaque(30.0f / 360.0f), factor = opaque(1.0f / 0.8f), lightness = opaque(0.0f);
    plainColourLoop([=](float* c) {
        const float m = plainNormalise(c);
        float h, s, l;
        plainRgbToHsl(c, h, s, l);
        plainHslToRgb(h + hue, std::min(s * factor, 1.0f), l, c);
        plainLighten(c, lightness, m);
    });
}

void plainColorize()
{
    const float hue = opaque(0.0f), saturation = opaque(0.25f), lightness = opaque(0.0f);
    plainColourLoop([=](float* c) {
        const float m = plainNormalise(c);
        plainHslToRgb(hue, saturation, std::clamp(plainLuma(c), 0.0f, 1.0f), c);
        plainLighten(c, lightness, m);
    });
}

void plainBlackAndWhite()
{
    const float reds = opaque(0.4f), yellows = opaque(0.6f), greens = opaque(0.4f), cyans = opaque(0.6f),
                blues = opaque(0.2f), magentas = opaque(0.8f);
    plainColourLoop([=](float* c) {
        const float m = plainNormalise(c);
        const float r = c[0], g = c[1], b = c[2];
        const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), md = r + g + b - mx - mn;
        float primary, secondary;
        if (r == mx) {
            primary = reds;
            secondary = g >= b ? yellows : magentas;
        } else if (g == mx) {
            primary = greens;
            secondary = b <= r ? yellows : cyans;
        } else {
            primary = blues;
            secondary = g > r ? cyans : magentas;
        }
        c[0] = c[1] = c[2] = std::max(mn + (md - mn) * secondary + (mx - md) * primary, 0.0f) * m;
    });
}

void plainColorBalance()
{
    const float shadow[3] = {opaque(0.2f), opaque(0.0f), opaque(0.0f)};
    const float midtone[3] = {opaque(0.0f), opaque(-0.1f), opaque(0.0f)};
    const float hilight[3] = {opaque(0.0f), opaque(0.0f), opaque(0.15f)};
    plainColourLoop([&](float* c) {
        const float m = plainNormalise(c);
        const float l = (std::max({c[0], c[1], c[2]}) + std::min({c[0], c[1], c[2]})) * 0.5f;
        const float ws = std::clamp(0.5f - (l - 0.33333334f) * 4.0f, 0.0f, 1.0f) * 0.7f;
        const float wm = std::clamp((l - 0.33333334f) * 4.0f + 0.5f, 0.0f, 1.0f) *
                         std::clamp(0.5f - (l + 0.33333334f - 1.0f) * 4.0f, 0.0f, 1.0f) * 0.7f;
        const float wh = std::clamp((l + 0.33333334f - 1.0f) * 4.0f + 0.5f, 0.0f, 1.0f) * 0.7f;
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(c[k] + ws * shadow[k] + wm * midtone[k] + wh * hilight[k], 0.0f, 1.0f) * m;
    });
}

void plainVibrance()
{
    const float amount = opaque(0.4f), scale = opaque(1.1f);
    plainColourLoop([=](float* c) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = std::max(c[k], 0.0f);
        const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
        const float saturation = mx > 0.000001f ? (mx - mn) / mx : 0.0f;
        const float y = plainLuma(c);
        const float k = std::max(0.0f, ((1.0f - saturation) * amount + 1.0f) * scale);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            c[i] = std::max(0.0f, y + (c[i] - y) * k);
    });
}

void plainTritone()
{
    const float shadows[3] = {opaque(0.0f), opaque(0.0f), opaque(0.0f)};
    const float midtones[3] = {opaque(127 / 255.0f), opaque(100 / 255.0f), opaque(70 / 255.0f)};
    const float highlights[3] = {opaque(1.0f), opaque(1.0f), opaque(1.0f)};
    const float original = opaque(0.0f);
    plainColourLoop([&](float* c) {
        const float y = plainLuma(c);
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            const float t = y < 0.5f ? shadows[k] + (midtones[k] - shadows[k]) * (2.0f * y)
                                     : midtones[k] + (highlights[k] - midtones[k]) * (2.0f * y - 1.0f);
            c[k] = t + (c[k] - t) * original;
        }
    });
}

// Pulls the colour onto the luma target, then toward it until it fits 0..limit.
[[gnu::always_inline]] inline void plainSetLuminance(float* c, float target, float limit)
{
    const float shift = target - plainLuma(c);
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        c[k] += shift;
    const float l = plainLuma(c), mn = std::min({c[0], c[1], c[2]}), mx = std::max({c[0], c[1], c[2]});
    if (mn < 0.0f && l - mn > 1e-7f) {
        const float k = std::max(0.0f, l), f = k / (l - mn);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            c[i] = k + (c[i] - l) * f;
    }
    if (mx > limit && mx - l > 1e-7f && limit > l) {
        const float f = (limit - l) / (mx - l);
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * f;
    }
}

void plainPhotoFilter()
{
    const float density = opaque(0.25f);
    const float factor[3] = {(236 / 255.0f - 1.0f) * density + 1.0f, (138 / 255.0f - 1.0f) * density + 1.0f,
                             (0.0f - 1.0f) * density + 1.0f};
    plainColourLoop([&](float* c) {
        const float luma = plainLuma(c), limit = std::max({1.0f, c[0], c[1], c[2]});
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] *= factor[k];
        plainSetLuminance(c, luma, limit);
    });
}

void plainChannelMixer()
{
    float m[12] = {1, 0.2f, 0, 0, 0, 1, -0.1f, 0, 0, 0, 1, 0.05f};
    benchmark::DoNotOptimize(m);
    plainColourLoop([&m](float* c) {
        const float r = c[0], g = c[1], b = c[2];
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = m[4 * k] * r + m[4 * k + 1] * g + m[4 * k + 2] * b + m[4 * k + 3];
    });
}

// Red and blue swapped, the selectors as values.
void plainSwapRedBlue()
{
    const int from[3] = {opaque(2), opaque(1), opaque(0)};
    plainColourLoop([&from](float* c) {
        const float own[3] = {c[0], c[1], c[2]};
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = own[from[k]];
    });
}

void plainInvertHls()
{
    plainColourLoop([](float* c) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(c[k], 0.0f, 1.0f);
        float h, s, l;
        plainRgbToHsl(c, h, s, l);
        plainHslToRgb(h + 0.5f, 1.0f - s, 1.0f - l, c);
    });
}

void plainInvertYiq()
{
    plainColourLoop([](float* c) {
        const float y = 1.0f - (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]);
        const float i = -(0.596f * c[0] - 0.274f * c[1] - 0.322f * c[2]);
        const float q = -(0.211f * c[0] - 0.523f * c[1] + 0.312f * c[2]);
        c[0] = y + 0.956f * i + 0.621f * q;
        c[1] = y - 0.272f * i - 0.647f * q;
        c[2] = y - 1.106f * i + 1.703f * q;
    });
}

void plainStrobeAdd()
{
    const float strobe[3] = {opaque(1.0f), opaque(128 / 255.0f), opaque(0.0f)};
    plainColourLoop([&strobe](float* c) {
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(c[k] + strobe[k], 0.0f, 1.0f);
    });
}

struct ColourLoopCase
{
    const char* name;
    const char* id;
    QHash<QString, QVariant> values;
    void (*loop)();
};

std::vector<ColourLoopCase> colourLoopCases()
{
    return {
        {"levelsBesideLoop", "fy.levels", params({{"inputBlack", 10.0}, {"inputWhite", 240.0}, {"gamma", 1.2}}),
         plainLevels},
        {"curvesBesideLoop", "fy.curves", params({{"curves", sCurves()}}), plainCurves},
        {"exposureBesideLoop", "fy.exposure", params({{"exposure", 1.0}}), plainExposure},
        {"gammaPedestalGainBesideLoop", "fy.gammaPedestalGain",
         params({{"blackStretch", 1.5}, {"redGamma", 1.4}, {"greenPedestal", 0.05}, {"blueGain", 0.9}}),
         plainGammaPedestalGain},
        {"brightnessContrastBesideLoop", "fy.brightnessContrast", params({{"brightness", 20.0}, {"contrast", 30.0}}),
         plainBrightnessContrast},
        {"hueSaturationBesideLoop", "fy.hueSaturation", params({{"masterHue", 30.0}, {"masterSaturation", 20.0}}),
         plainHueSaturation},
        {"colorizeBesideLoop", "fy.hueSaturation", params({{"colorize", true}}), plainColorize},
        {"blackAndWhiteBesideLoop", "fy.blackAndWhite", params({}), plainBlackAndWhite},
        {"colorBalanceBesideLoop", "fy.colorBalance",
         params({{"shadowRed", 20.0}, {"midtoneGreen", -10.0}, {"hilightBlue", 15.0}}), plainColorBalance},
        {"vibranceBesideLoop", "fy.vibrance", params({{"vibrance", 40.0}, {"saturation", 10.0}}), plainVibrance},
        {"tritoneBesideLoop", "fy.tritone", params({}), plainTritone},
        {"photoFilterBesideLoop", "fy.photoFilter", params({}), plainPhotoFilter},
        {"channelMixerBesideLoop", "fy.channelMixer",
         params({{"redGreen", 20.0}, {"greenBlue", -10.0}, {"blueConst", 5.0}}), plainChannelMixer},
        {"shiftChannelsBesideLoop", "fy.shiftChannels", params({{"takeRedFrom", 3}, {"takeBlueFrom", 1}}),
         plainSwapRedBlue},
        {"setChannelsBesideLoop", "fy.setChannels", params({{"setRedTo", 2}, {"setBlueTo", 0}}), plainSwapRedBlue},
        {"invertHlsBesideLoop", "fy.invert", params({{"channel", 4}}), plainInvertHls},
        {"invertYiqBesideLoop", "fy.invert", params({{"channel", 8}}), plainInvertYiq},
        {"strobeLightBesideLoop", "fy.strobeLight",
         params({{"strobeOperator", 1}, {"strobeColor", QColor(255, 128, 0)}}), plainStrobeAdd},
    };
}

[[maybe_unused]] const bool colourLoopCasesRegistered = [] {
    for (const ColourLoopCase& c : colourLoopCases()) {
        benchmark::RegisterBenchmark(c.name, [c](benchmark::State& state) {
            effectBesideAnchor(state, c.id, c.values, c.loop);
        })->Apply(onOneAndEveryThread);
    }
    return true;
}();

} // namespace

// The fx family's warp and blur beside OpenCV's warpAffine, warpPerspective, remap and GaussianBlur.

namespace {

// Anchor and position at the frame centre: the frame turns and scales about it.
cv::Mat affineAboutCentre(double degrees, double scale)
{
    // cv::getRotationMatrix2D turns counter-clockwise for positive angles; the effect turns clockwise.
    return cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.0f, kHeight / 2.0f), -degrees, scale);
}

// The trapezoid both corner pins draw the frame into.
std::array<cv::Point2f, 4> pinCorners()
{
    return {cv::Point2f(300, 80), cv::Point2f(kWidth - 200.0f, 0), cv::Point2f(0, kHeight),
            cv::Point2f(kWidth, kHeight - 150.0f)};
}

QHash<QString, QVariant> cornerPinParams()
{
    const auto c = pinCorners();
    QHash<QString, QVariant> hash;
    hash.insert(QStringLiteral("upperLeft"), QPointF(c[0].x, c[0].y));
    hash.insert(QStringLiteral("upperRight"), QPointF(c[1].x, c[1].y));
    hash.insert(QStringLiteral("lowerLeft"), QPointF(c[2].x, c[2].y));
    hash.insert(QStringLiteral("lowerRight"), QPointF(c[3].x, c[3].y));
    return hash;
}

cv::Mat pinMatrix()
{
    const auto c = pinCorners();
    const cv::Point2f from[4] = {{0, 0}, {float(kWidth), 0}, {0, float(kHeight)}, {float(kWidth), float(kHeight)}};
    const cv::Point2f to[4] = {c[0], c[1], c[2], c[3]};
    return cv::getPerspectiveTransform(from, to);
}

// The warp loop itself with the transform mapping at identity (the effect returns its input there).
void fxWarpIdentity(benchmark::State& state)
{
    usePool(state);
    const effects::fx::Sampler sampler(input(), effects::fx::Sampler::transparent);
    const effects::fx::TransformMapping mapping{QPointF(0, 0), QPointF(0, 0), 1, 0, 0, 1};
    const core::EffectContext context;
    for (auto _ : state)
        benchmark::DoNotOptimize(effects::fx::warp(input(), context, sampler, 4, 1.0f, mapping));
    finish(state);
}

void fxBlur(benchmark::State& state, double sigma)
{
    usePool(state);
    core::FrameBuffer plane = input();
    float* data = plane.data();
    // In place, over and over: the cost does not depend on the values.
    for (auto _ : state)
        benchmark::DoNotOptimize(effects::fx::gaussianBlur(data, kWidth, kHeight, 4, sigma, sigma, nullptr));
    finish(state);
}

void cvWarpAffine(benchmark::State& state, double degrees, double scale)
{
    useCvThreads(state);
    const cv::Mat source = cvInput();
    const cv::Mat matrix = affineAboutCentre(degrees, scale);
    cv::Mat target;
    cv::warpAffine(source, target, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (auto _ : state) {
        cv::warpAffine(source, target, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

void cvWarpPerspective(benchmark::State& state)
{
    useCvThreads(state);
    const cv::Mat source = cvInput();
    const cv::Mat matrix = pinMatrix();
    cv::Mat target;
    cv::warpPerspective(source, target, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (auto _ : state) {
        cv::warpPerspective(source, target, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

// Bilinear reads of the frame through a map of source points made before the timed loop.
void timeRemap(benchmark::State& state, const cv::Mat& map)
{
    useCvThreads(state);
    const cv::Mat source = cvInput();
    cv::Mat target;
    cv::remap(source, target, map, cv::Mat(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (auto _ : state) {
        cv::remap(source, target, map, cv::Mat(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

// The inverse map of each output pixel, computed once outside the loop: remap does only the reads.
void cvRemap(benchmark::State& state, int which)
{
    cv::Mat inverse;
    if (which == 3) {
        inverse = pinMatrix().inv();
    } else {
        const double degrees = which == 1 ? 10 : 0;
        const double scale = which == 2 ? 0.1 : 1;
        cv::Mat affine;
        cv::invertAffineTransform(affineAboutCentre(degrees, scale), affine);
        inverse = cv::Mat::eye(3, 3, CV_64F);
        affine.copyTo(inverse(cv::Rect(0, 0, 3, 2)));
    }
    cv::Mat map(kHeight, kWidth, CV_32FC2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double* m = inverse.ptr<double>(0);
            const double w = m[6] * x + m[7] * y + m[8];
            map.at<cv::Vec2f>(y, x) =
                cv::Vec2f(float((m[0] * x + m[1] * y + m[2]) / w), float((m[3] * x + m[4] * y + m[5]) / w));
        }
    }
    timeRemap(state, map);
}

} // namespace

BENCHMARK_CAPTURE(effect, fxTransformIdentity, "fy.transform", params({}))->Apply(onOneAndAllThreads);
BENCHMARK(fxWarpIdentity)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxTransformRotate10, "fy.transform", params({{"rotation", 10.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxTransformScale01, "fy.transform", params({{"scaleHeight", 10.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxCornerPin, "fy.cornerPin", cornerPinParams())->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(fxBlur, sigma1_5, 1.5)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(fxBlur, sigma20, 20.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvWarpAffine, identity, 0.0, 1.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvWarpAffine, rotate10, 10.0, 1.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvWarpAffine, scale01, 0.0, 0.1)->Apply(onOneAndAllThreads);
BENCHMARK(cvWarpPerspective)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemap, identity, 0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemap, rotate10, 1)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemap, scale01, 2)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemap, cornerPin, 3)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma1_5, 1.5)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma20, 20.0)->Apply(onOneAndAllThreads);

// Channel, Matte and Keying: the distance field and the registered effects, beside OpenCV's distance transform,
// disc erosion and colour transform.
namespace {

std::vector<float> inputAlpha()
{
    std::vector<float> alpha(std::size_t(kWidth) * kHeight);
    const float* p = input().constData();
    for (float& a : alpha) {
        a = p[3];
        p += 4;
    }
    return alpha;
}

void signedDistanceField(benchmark::State& state)
{
    usePool(state);
    const std::vector<float> alpha = inputAlpha();
    for (auto _ : state)
        benchmark::DoNotOptimize(effects::detail::signedDistance(alpha, kWidth, kHeight, true, nullptr));
    finish(state);
}

// The same matte (alpha at least 0.5) as an 8-bit mask; one transform, to the nearest zero pixel.
void cvDistanceTransform(benchmark::State& state)
{
    useCvThreads(state);
    std::vector<float> plane = inputAlpha();
    const cv::Mat alpha(kHeight, kWidth, CV_32F, plane.data());
    cv::Mat mask;
    cv::compare(alpha, 0.5, mask, cv::CMP_GE);
    cv::Mat target;
    cv::distanceTransform(mask, target, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
    for (auto _ : state) {
        cv::distanceTransform(mask, target, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

// A matte as keys and masks give it: a disc, a ring, a rounded box and a row of thin bars, each with a ramp of
// three pixels across its edge.
std::vector<float> shapesMatte()
{
    std::vector<float> matte(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            // Distances outward from each shape's edge.
            const float disc = std::hypot(px - 480.0f, py - 560.0f) - 300.0f;
            const float ring = std::abs(std::hypot(px - 1320.0f, py - 430.0f) - 220.0f) - 40.0f;
            const float box = std::hypot(std::max(std::abs(px - 1400.0f) - 280.0f, 0.0f),
                                         std::max(std::abs(py - 900.0f) - 70.0f, 0.0f)) -
                              30.0f;
            const float bars = std::max(std::abs(std::fmod(px, 48.0f) - 24.0f) - 4.0f, std::abs(py - 110.0f) - 60.0f);
            const float d = std::min({disc, ring, box, bars});
            matte[std::size_t(y) * kWidth + std::size_t(x)] = std::clamp(0.5f - d / 3.0f, 0.0f, 1.0f);
        }
    }
    return matte;
}

enum class DistanceMatte { shapes, card };

// Our signed field (both directions, into a kept buffer as OpenCV writes into its kept Mat) and cv::distanceTransform
// (L2, precise: exact Euclidean as ours) of the same matte, turn about on the same pool size; twoTransforms gives
// OpenCV both directions as well. The card's alphas cross 0.5 every few pixels, the worst case for both.
// One matte with our field and OpenCV's inside and outside masks, each side writing into its kept buffers.
struct DistanceSides
{
    explicit DistanceSides(std::vector<float> matte) : alpha(std::move(matte))
    {
        const cv::Mat plane(kHeight, kWidth, CV_32F, alpha.data());
        cv::compare(plane, 0.5, inside, cv::CMP_GE);
        cv::bitwise_not(inside, outside);
    }
    void ours()
    {
        effects::detail::signedDistance(alpha, kWidth, kHeight, true, nullptr, field);
        benchmark::DoNotOptimize(field.data());
    }
    void anchor(bool bothDirections)
    {
        cv::distanceTransform(inside, toOutside, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
        if (bothDirections)
            cv::distanceTransform(outside, toInside, cv::DIST_L2, cv::DIST_MASK_PRECISE, CV_32F);
        benchmark::DoNotOptimize(toOutside.data);
    }

    std::vector<float> alpha;
    std::vector<float> field;
    cv::Mat inside, outside, toOutside, toInside;
};

void distanceFieldBesideOpenCv(benchmark::State& state, DistanceMatte which, bool twoTransforms)
{
    const int threads = int(state.range(0));
    const PoolThreads pool(threads);
    cv::setNumThreads(threads);
    DistanceSides sides(which == DistanceMatte::shapes ? shapesMatte() : inputAlpha());
    const auto ours = [&] { sides.ours(); };
    const auto anchor = [&] { sides.anchor(twoTransforms); };
    ours();
    anchor(); // set-up calls, not timed
    bench::interleaved(
        state, [] {}, ours, anchor);
    state.SetItemsProcessed(state.iterations() * qint64(kWidth) * kHeight);
}

// A disc of radius 3 on the float alpha: the grey-level counterpart of choking by 3 pixels.
void cvErodeDisc3(benchmark::State& state)
{
    useCvThreads(state);
    const cv::Mat alpha = cv::Mat(kHeight, kWidth, CV_32F, inputAlpha().data()).clone();
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7));
    cv::Mat target;
    cv::erode(alpha, target, disc);
    for (auto _ : state) {
        cv::erode(alpha, target, disc);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

// A 3 x 4 matrix (gains and constants) on the colour as CV_32FC3.
void cvTransform3x4(benchmark::State& state)
{
    useCvThreads(state);
    cv::Mat colour;
    cv::cvtColor(cvInput(), colour, cv::COLOR_RGBA2RGB);
    const cv::Matx34f matrix(1.2f, 0.1f, 0.0f, 0.02f, 0.0f, 0.9f, 0.1f, 0.0f, 0.1f, 0.0f, 1.1f, -0.01f);
    cv::Mat target;
    cv::transform(colour, target, matrix);
    for (auto _ : state) {
        cv::transform(colour, target, matrix);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

} // namespace

BENCHMARK(signedDistanceField)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, simpleChoker3, "fy.simpleChoker", params({{"chokeMatte", 3.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, matteChokerDefaults, "fy.matteChoker", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, chromaKeyDefaults, "fy.chromaKey", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, channelMixer, "fy.channelMixer",
                  params({{"redRed", 120.0},
                          {"redGreen", 10.0},
                          {"redConst", 2.0},
                          {"greenGreen", 90.0},
                          {"greenBlue", 10.0},
                          {"blueRed", 10.0},
                          {"blueBlue", 110.0},
                          {"blueConst", -1.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK(cvDistanceTransform)->Apply(onOneAndAllThreads);
BENCHMARK(cvErodeDisc3)->Apply(onOneAndAllThreads);
BENCHMARK(cvTransform3x4)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(distanceFieldBesideOpenCv, shapes, DistanceMatte::shapes, false)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(distanceFieldBesideOpenCv, shapesTwoTransforms, DistanceMatte::shapes, true)
    ->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(distanceFieldBesideOpenCv, card, DistanceMatte::card, false)->Apply(onOneAndEveryThread);

// Stylize: Glow, Drop Shadow, Find Edges, Mosaic and Posterize, beside OpenCV's Gaussian blur (the glow's four
// channels, the shadow's one), Sobel derivatives and an 8-bit lookup table.
namespace {

// The shadow's one-channel matte as OpenCV sees it.
void cvGaussianAlpha(benchmark::State& state, double sigma)
{
    timeCvGaussian(state, cv::Mat(kHeight, kWidth, CV_32F, inputAlpha().data()).clone(), sigma);
}

// Both first derivatives of the four float channels, the two halves of the 3 x 3 Sobel edge.
void cvSobelXY(benchmark::State& state)
{
    useCvThreads(state);
    const cv::Mat source = cvInput();
    cv::Mat dx;
    cv::Mat dy;
    cv::Sobel(source, dx, CV_32F, 1, 0);
    for (auto _ : state) {
        cv::Sobel(source, dx, CV_32F, 1, 0);
        cv::Sobel(source, dy, CV_32F, 0, 1);
        benchmark::DoNotOptimize(dx.data);
        benchmark::DoNotOptimize(dy.data);
    }
    finish(state);
}

// Posterize to 7 levels as a table on 8-bit RGBA.
void cvLut8Posterize(benchmark::State& state)
{
    useCvThreads(state);
    cv::Mat source;
    cvInput().convertTo(source, CV_8UC4, 255.0);
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i)
        table.at<uchar>(i) = cv::saturate_cast<uchar>(255.0 * std::min(std::floor(7 * i / 255.0) / 6, 1.0));
    cv::Mat target;
    cv::LUT(source, table, target);
    for (auto _ : state) {
        cv::LUT(source, table, target);
        benchmark::DoNotOptimize(target.data);
    }
    finish(state);
}

} // namespace

BENCHMARK_CAPTURE(effect, glowDefaults, "fy.glow", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, glowRadius100, "fy.glow", params({{"glowRadius", 100.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, dropShadowSoft20, "fy.dropShadow", params({{"softness", 20.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, findEdges, "fy.findEdges", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, mosaicDefaults, "fy.mosaic", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, posterizeDefaults, "fy.posterize", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma5, 5.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussian, sigma50, 50.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussianAlpha, sigma10, 10.0)->Apply(onOneAndAllThreads);
BENCHMARK(cvSobelXY)->Apply(onOneAndAllThreads);
BENCHMARK(cvLut8Posterize)->Apply(onOneAndAllThreads);

// Generate: the generators drawing over the whole frame (no OpenCV counterpart). Fractal Noise at three
// complexities, the heaviest generator (about eight hashes per octave per pixel).
BENCHMARK_CAPTURE(effect, fractalNoiseC1, "fy.fractalNoise", params({{"complexity", 1.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fractalNoiseC6, "fy.fractalNoise", params({{"complexity", 6.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fractalNoiseC20, "fy.fractalNoise", params({{"complexity", 20.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, checkerboard, "fy.checkerboard", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, circleR400, "fy.circle", params({{"radius", 400.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, gradientRampScatter, "fy.gradientRamp", params({{"rampScatter", 100.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, lensFlare, "fy.lensFlare", params({}))->Apply(onOneAndAllThreads);

// The procedural warps and Displacement Map beside cv::remap of the same mapping, precomputed into maps.
namespace {

const QPointF kCentre(kWidth / 2.0, kHeight / 2.0);
const effects::fx::FrameRect kFrameRect{0, 0, kWidth, kHeight};

// An opaque map of soft colour waves, so both axes move by varied amounts.
const core::FrameBuffer& displacementCard()
{
    static const core::FrameBuffer buffer = [] {
        core::FrameBuffer map(kWidth, kHeight);
        float* p = map.data();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x, p += 4) {
                p[0] = 0.5f + 0.5f * std::sin(0.013f * float(x) + 0.007f * float(y));
                p[1] = 0.5f + 0.5f * std::cos(0.011f * float(y) - 0.005f * float(x));
                p[2] = 0.5f;
                p[3] = 1.0f;
            }
        }
        return map;
    }();
    return buffer;
}

QHash<QString, QVariant> displacementParams()
{
    return params({{"maxHorizontalDisplacement", 20.0}, {"maxVerticalDisplacement", 20.0}});
}

void fxDisplacementMap(benchmark::State& state)
{
    usePool(state);
    effects::registerBuiltInEffects();
    const auto render = effects::EffectRegistry::instance().renderFunction(QStringLiteral("fy.displacementMap"));
    core::EffectContext context;
    context.params = displacementParams();
    context.layers.insert(QStringLiteral("displacementMapLayer"), displacementCard());
    context.size = QSize(kWidth, kHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(render(input(), context));
    finish(state);
}

// The effects' mappings as the effects set them up for the parameters of the benchmarks above.
enum class Warp { wave, twirl, bulge, polar, displacement, turbulence };

template <typename Mapping> void fillMap(cv::Mat& map, const Mapping& mapping)
{
    for (int y = 0; y < kHeight; ++y) {
        cv::Vec2f* row = map.ptr<cv::Vec2f>(y);
        for (int x = 0; x < kWidth; ++x) {
            double sx, sy;
            mapping(x + 0.5, y + 0.5, sx, sy);
            // OpenCV addresses pixel centres at whole numbers.
            row[x] = cv::Vec2f(float(sx - 0.5), float(sy - 0.5));
        }
    }
}

cv::Mat warpMap(Warp which)
{
    using namespace effects::fx;
    cv::Mat map(kHeight, kWidth, CV_32FC2);
    switch (which) {
    case Warp::wave:
        fillMap(map, WaveMapping{kFrameRect, 1, 0, 40, 0, 10, 0, 0, 0});
        break;
    case Warp::twirl:
        fillMap(map, TwirlMapping{kCentre, 0.3 * kWidth, 120 * std::numbers::pi / 180});
        break;
    case Warp::bulge:
        fillMap(map, BulgeMapping{kCentre, 400, 300, 1, 0, false, kFrameRect, 108});
        break;
    case Warp::polar:
        fillMap(map, PolarMapping{true, kFrameRect, 1});
        break;
    case Warp::displacement:
        fillMap(map, DisplacementMapping{0, kFrameRect, &displacementCard(), 0, 0, kWidth, kHeight, 0, 20, 1, 20});
        break;
    case Warp::turbulence: {
        // The effect's defaults with "Pinning" "None": Turbulent, amount 50, size 100, one octave.
        TurbulenceSettings settings;
        settings.offset = kCentre;
        settings.octaves = 1;
        settings.noiseType = 2;
        settings.seedA = 1;
        settings.seedB = 2;
        settings.frame = kFrameRect;
        fillMap(map, TurbulenceMapping{settings});
        break;
    }
    }
    return map;
}

void cvRemapWarp(benchmark::State& state, Warp which)
{
    timeRemap(state, warpMap(which));
}

} // namespace

BENCHMARK_CAPTURE(effect, fxWaveWarp, "fy.waveWarp", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxTwirl120, "fy.twirl", params({{"angle", 120.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxBulge, "fy.bulge",
                  params({{"horizontalRadius", 400.0}, {"verticalRadius", 300.0}, {"bulgeCenter", kCentre}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxPolarRectToPolar, "fy.polarCoordinates", params({{"interpolation", 100.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK(fxDisplacementMap)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxTurbulentComplexity1, "fy.turbulentDisplace", params({{"pinning", 0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, fxTurbulentComplexity5, "fy.turbulentDisplace", params({{"pinning", 0}, {"complexity", 5.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemapWarp, wave, Warp::wave)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemapWarp, twirl120, Warp::twirl)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemapWarp, bulge, Warp::bulge)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemapWarp, polarRectToPolar, Warp::polar)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvRemapWarp, displacementMap, Warp::displacement)->Apply(onOneAndAllThreads);

namespace {

// Echo's pixel work alone: every other time hands back the same ready frame, so no extra render is timed.
void fxEcho(benchmark::State& state, int echoes)
{
    usePool(state);
    effects::registerBuiltInEffects();
    const auto render = effects::EffectRegistry::instance().renderFunction(QStringLiteral("fy.echo"));
    core::EffectContext context;
    context.params = params({{"numberOfEchoes", echoes}, {"decay", 0.9}});
    context.size = QSize(kWidth, kHeight);
    context.time = 1.0;
    const core::FrameBuffer& ready = input();
    context.sourceAtTime = [&ready](double) { return ready; };
    for (auto _ : state)
        benchmark::DoNotOptimize(render(input(), context));
    finish(state);
}

} // namespace

BENCHMARK_CAPTURE(effect, fxLinearWipe, "fy.linearWipe",
                  params({{"transitionCompletion", 50.0}, {"wipeAngle", 30.0}, {"feather", 40.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(fxEcho, echoes1, 1)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(fxEcho, echoes10, 10)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(fxEcho, echoes100, 100)->Apply(onOneAndAllThreads);

// Perspective and Noise & Grain: Bevel Alpha (σ 1 on its alpha plane) and Radial Shadow with softness 20 (σ 10) beside
// OpenCV's blur of the same one-channel plane; Noise (colour, half strength) and Add Grain (defaults) have no anchor.
BENCHMARK_CAPTURE(effect, bevelAlphaDefaults, "fy.bevelAlpha", params({}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, radialShadowSoft20, "fy.radialShadow", params({{"softness", 20.0}}))
    ->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussianAlpha, bevelSigma1, 1.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(cvGaussianAlpha, radialShadowSigma10, 10.0)->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, noiseAmount50, "fy.noise", params({{"amountOfNoise", 50.0}}))->Apply(onOneAndAllThreads);
BENCHMARK_CAPTURE(effect, addGrainDefaults, "fy.addGrain", params({}))->Apply(onOneAndAllThreads);

// Each effect and its anchor turn about in one benchmark (bench/interleaved.h), so both see the same load; the
// counters are the medians ours_ms and anchor_ms and their ratio (ours / anchor: below 1 is faster than the anchor).
// Our side is the registered render function with a fresh output per call, the map or the plane computed inside.
namespace {

template <class Ours, class Anchor> void besideAnchor(benchmark::State& state, Ours ours, Anchor anchor)
{
    const int threads = int(state.range(0));
    const PoolThreads pool(threads);
    cv::setNumThreads(threads);
    input();
    ours();
    anchor(); // set-up calls, not timed
    bench::interleaved(
        state, [] {}, ours, anchor);
    state.SetItemsProcessed(state.iterations() * qint64(kWidth) * kHeight);
}

template <class Anchor>
void effectBesideAnchor(benchmark::State& state, const char* id, const QHash<QString, QVariant>& values, Anchor anchor)
{
    effects::registerBuiltInEffects();
    const auto render = effects::EffectRegistry::instance().renderFunction(QString::fromLatin1(id));
    core::EffectContext context;
    context.params = values;
    context.size = QSize(kWidth, kHeight);
    // Without its map layer the displacement returns at once, and a benchmark timing only our side would then
    // run the anchor for hours to fill its minimum time.
    if (qstrcmp(id, "fy.displacementMap") == 0)
        context.layers.insert(QStringLiteral("displacementMapLayer"), displacementCard());
    core::FrameBuffer result;
    besideAnchor(
        state,
        [&] {
            result = core::FrameBuffer(); // the previous frame goes back before the next is made
            result = render(input(), context);
            benchmark::DoNotOptimize(result.constData());
        },
        anchor);
}

struct WarpCase
{
    const char* id;
    QHash<QString, QVariant> values;
};

WarpCase warpCase(Warp which)
{
    switch (which) {
    case Warp::wave:
        return {"fy.waveWarp", params({})};
    case Warp::twirl:
        return {"fy.twirl", params({{"angle", 120.0}})};
    case Warp::bulge:
        return {"fy.bulge", params({{"horizontalRadius", 400.0}, {"verticalRadius", 300.0}, {"bulgeCenter", kCentre}})};
    case Warp::polar:
        return {"fy.polarCoordinates", params({{"interpolation", 100.0}})};
    case Warp::turbulence:
        return {"fy.turbulentDisplace", params({{"pinning", 0}})};
    case Warp::displacement:
        break;
    }
    return {"fy.displacementMap", displacementParams()};
}

// cv::remap of the same mapping made into a map beforehand: OpenCV times only the reads, ours the mapping too.
void warpBesideRemap(benchmark::State& state, Warp which)
{
    const WarpCase c = warpCase(which);
    const cv::Mat source = cvInput();
    const cv::Mat map = warpMap(which);
    cv::Mat target;
    effectBesideAnchor(state, c.id, c.values, [&] {
        cv::remap(source, target, map, cv::Mat(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    });
}

void transformBesideWarpAffine(benchmark::State& state)
{
    const cv::Mat source = cvInput();
    const cv::Mat matrix = affineAboutCentre(10, 1);
    cv::Mat target;
    effectBesideAnchor(state, "fy.transform", params({{"rotation", 10.0}}), [&] {
        cv::warpAffine(source, target, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    });
}

void cornerPinBesideWarpPerspective(benchmark::State& state)
{
    const cv::Mat source = cvInput();
    const cv::Mat matrix = pinMatrix();
    cv::Mat target;
    effectBesideAnchor(state, "fy.cornerPin", cornerPinParams(), [&] {
        cv::warpPerspective(source, target, matrix, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(target.data);
    });
}

// Our signed field (two exact transforms, inside and outside, into a kept buffer as OpenCV writes into its kept Mat)
// beside one cv::distanceTransform (L2, precise) of the same matte; twoTransforms gives OpenCV both directions.
void distanceFieldBeside(benchmark::State& state, bool bothDirections)
{
    DistanceSides sides(inputAlpha());
    besideAnchor(state, [&] { sides.ours(); }, [&] { sides.anchor(bothDirections); });
}

// Glow's steps from OpenCV calls: the bright parts (threshold at 60 %), their blur (σ 5 at the default radius) and
// the sum with the source.
void glowBesideOpenCv(benchmark::State& state)
{
    const cv::Mat source = cvInput();
    cv::Mat bright;
    cv::Mat blurred;
    cv::Mat target;
    effectBesideAnchor(state, "fy.glow", params({}), [&] {
        cv::threshold(source, bright, 0.6, 0, cv::THRESH_TOZERO);
        cv::GaussianBlur(bright, blurred, cv::Size(0, 0), 5.0, 5.0, cv::BORDER_CONSTANT);
        cv::add(source, blurred, target);
        benchmark::DoNotOptimize(target.data);
    });
}

// Drop Shadow's steps (softness 20, distance 5 at 135°) from OpenCV calls: the alpha plane, its sub-pixel shift,
// its blur (σ 10), the four-channel shadow and its weighted sum with the source.
void dropShadowBesideOpenCv(benchmark::State& state)
{
    const cv::Mat source = cvInput();
    const double shift = 5 * std::sqrt(0.5);
    const cv::Matx23d translate(1, 0, shift, 0, 1, shift);
    cv::Mat alpha;
    cv::Mat shifted;
    cv::Mat blurred;
    cv::Mat shadow;
    cv::Mat target;
    effectBesideAnchor(state, "fy.dropShadow", params({{"softness", 20.0}}), [&] {
        cv::extractChannel(source, alpha, 3);
        cv::warpAffine(alpha, shifted, translate, alpha.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        cv::GaussianBlur(shifted, blurred, cv::Size(0, 0), 10.0, 10.0, cv::BORDER_CONSTANT);
        cv::Mat planes[4] = {blurred * 0.0, blurred * 0.0, blurred * 0.0, blurred * 0.5};
        cv::merge(planes, 4, shadow);
        cv::addWeighted(source, 1.0, shadow, 1.0, 0.0, target);
        benchmark::DoNotOptimize(target.data);
    });
}

void posterizeBesideLoop(benchmark::State& state)
{
    effectBesideAnchor(state, "fy.posterize", params({}), [] {
        plainColourLoop([](float* c) {
            for (int k = 0; k < 3; ++k)
                c[k] = std::min(std::floor(7.0f * std::clamp(c[k], 0.0f, 1.0f)) / 6.0f, 1.0f);
        });
    });
}

void thresholdBesideLoop(benchmark::State& state)
{
    effectBesideAnchor(state, "fy.threshold", params({}), [] {
        plainColourLoop([](float* c) {
            const float v = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2] >= 127.0f / 255 ? 1.0f : 0.0f;
            c[0] = c[1] = c[2] = v;
        });
    });
}

// Two of the other per-pixel colour effects: Invert (RGB) and Tint at its defaults (black to white by Rec. 709 luma,
// all the way), each beside the same arithmetic in the plain loop.
void invertBesideLoop(benchmark::State& state)
{
    effectBesideAnchor(state, "fy.invert", params({}), [] {
        plainColourLoop([](float* c) {
            for (int k = 0; k < 3; ++k)
                c[k] = 1.0f - c[k];
        });
    });
}

void tintBesideLoop(benchmark::State& state)
{
    // The colours and the amount as the effect holds them: values, not constants the compiler could fold away.
    float black[3] = {0, 0, 0}, white[3] = {1, 1, 1}, amount = 1;
    benchmark::DoNotOptimize(black);
    benchmark::DoNotOptimize(white);
    benchmark::DoNotOptimize(amount);
    effectBesideAnchor(state, "fy.tint", params({}), [&] {
        plainColourLoop([&](float* c) {
            const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            for (int k = 0; k < 3; ++k)
                c[k] = c[k] + ((black[k] + (white[k] - black[k]) * luma) - c[k]) * amount;
        });
    });
}

} // namespace

BENCHMARK_CAPTURE(warpBesideRemap, wave, Warp::wave)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(warpBesideRemap, twirl120, Warp::twirl)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(warpBesideRemap, bulge, Warp::bulge)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(warpBesideRemap, polarRectToPolar, Warp::polar)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(warpBesideRemap, turbulentComplexity1, Warp::turbulence)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(warpBesideRemap, displacementMap, Warp::displacement)->Apply(onOneAndEveryThread);
BENCHMARK(transformBesideWarpAffine)->Apply(onOneAndEveryThread);
BENCHMARK(cornerPinBesideWarpPerspective)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(distanceFieldBeside, oneTransform, false)->Apply(onOneAndEveryThread);
BENCHMARK_CAPTURE(distanceFieldBeside, twoTransforms, true)->Apply(onOneAndEveryThread);
BENCHMARK(glowBesideOpenCv)->Apply(onOneAndEveryThread);
BENCHMARK(dropShadowBesideOpenCv)->Apply(onOneAndEveryThread);
BENCHMARK(posterizeBesideLoop)->Apply(onOneAndEveryThread);
BENCHMARK(thresholdBesideLoop)->Apply(onOneAndEveryThread);
BENCHMARK(invertBesideLoop)->Apply(onOneAndEveryThread);
BENCHMARK(tintBesideLoop)->Apply(onOneAndEveryThread);

BENCHMARK_MAIN();
