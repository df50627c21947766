// What a keyframed value costs per read: a render asks every property of every layer once a frame.
#include "model/bezier_arc_table.h"
#include "model/graph_sampling.h"
#include "model/property.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace qv::model;

namespace {

constexpr double kMinTime = 0.1;
constexpr int kKeys = 8;
// Keys sit at t = 0 … 7, so kDuration is 7 seconds: seven segments of one second each.
constexpr double kDuration = kKeys - 1; // one second a segment

Property animated(ValueType type, bool spatial, bool eased)
{
    auto meta = std::make_shared<PropertyMeta>("value", "Value", type, QVariant());
    meta->spatial = spatial;
    Property property(meta);
    QList<Keyframe> keys;
    // Scalar values alternate 0, 100, 0 …; Vec2 keys step 100 in x and swing between 0 and 300 in
    // y, so every segment reverses direction.
    for (int i = 0; i < kKeys; ++i) {
        Keyframe key;
        key.t = i;
        key.v = type == ValueTypeVec2 ? QVariant(QPointF(i * 100.0, (i % 2) * 300.0)) : QVariant(i % 2 * 100.0);
        key.spatialAuto = spatial; // curved tangents from the neighbours
        keys.append(key);
    }
    property.setKeyframes(keys);
    // easyEaseKey addresses the keys by index, so setKeyframes must come first; every key is eased
    // on both sides.
    if (eased) {
        for (int i = 0; i < kKeys; ++i)
            property.easyEaseKey(i, EaseSideBoth);
    }
    return property;
}

// Times spread over every segment, none on a key.
std::array<double, 64> sampleTimes()
{
    std::array<double, 64> times{};
    for (int i = 0; i < int(times.size()); ++i)
        times[i] = (i + 0.37) * kDuration / times.size();
    return times;
}

void readValues(benchmark::State& state, const Property& property)
{
    const std::array<double, 64> times = sampleTimes();
    // The index cycles through the 64 times, so consecutive iterations ask for different segments
    // rather than repeating one read.
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(property.valueAtTime(times[i]));
        i = (i + 1) % times.size();
    }
    // One valueAtTime call per iteration, so the reported rate is reads per second.
    state.SetItemsProcessed(state.iterations());
}

void valueAtTimeLinearScalar(benchmark::State& state)
{
    readValues(state, animated(ValueTypeScalar, false, false));
}

void valueAtTimeBezierScalar(benchmark::State& state)
{
    readValues(state, animated(ValueTypeScalar, false, true));
}

void valueAtTimeSpatialVec2(benchmark::State& state)
{
    // Spatial, eased Vec2 is the only case here that sets spatial and spatialAuto, so only this
    // read takes the curved-path route.
    readValues(state, animated(ValueTypeVec2, true, true));
}

// The cost each spatial read would pay without the per-thread table cache.
void arcTableBuild(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(BezierArcTable(QPointF(0, 0), QPointF(30, 90), QPointF(70, 90), QPointF(100, 0)));
}

void speedCurve200Samples(benchmark::State& state)
{
    // The property is built before the loop, so only the sampling is timed.
    const Property property = animated(ValueTypeVec2, true, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(sampleSpeedCurve(property, 0.0, kDuration, 200, -1));
    // Counting 200 items per call makes the rate per sample, not per curve.
    state.SetItemsProcessed(state.iterations() * 200);
}

} // namespace

BENCHMARK(valueAtTimeLinearScalar)->MinTime(kMinTime);
BENCHMARK(valueAtTimeBezierScalar)->MinTime(kMinTime);
BENCHMARK(valueAtTimeSpatialVec2)->MinTime(kMinTime);
BENCHMARK(arcTableBuild)->MinTime(kMinTime);
BENCHMARK(speedCurve200Samples)->MinTime(kMinTime)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
