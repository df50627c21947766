// The expression engine under render threads: one frame of 1000 expression-driven properties shared among 1, 2 and 4
// threads of one engine (each thread's script engine warm, no result cached across frames), and the cold start of a
// thread's script engine, which loads and freezes the library on its first evaluation.
#include "model/composition.h"
#include "model/eval_context.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/layer_schema.h"
#include "model/project_data.h"
#include "model/property.h"
#include "render/expressions/expression_engine.h"

#include "expression_projects.h"
#include "interleaved.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJSValue>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace qv::model;

namespace {

constexpr Id kCompId = qv::bench::kExpressionCompId;
using qv::bench::layersRunning;
constexpr int kProperties = 1000;
const QString kRotation = QStringLiteral("transform.rotation");

// Long-lived workers, so each keeps its thread's script engine from frame to frame as render threads do.
class Workers
{
public:
    Workers(int count, std::function<void(int worker, int count, double time)> work) : m_work(std::move(work))
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i, count] { loop(i, count); });
    }

    ~Workers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_start.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    // Every worker does its share of the frame at the time; returns when all are done.
    void frame(double time)
    {
        std::unique_lock lock(m_mutex);
        m_time = time;
        m_pending = int(m_threads.size());
        ++m_generation;
        m_start.notify_all();
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void loop(int index, int count)
    {
        quint64 seen = 0;
        for (;;) {
            double time = 0.0;
            {
                std::unique_lock lock(m_mutex);
                m_start.wait(lock, [&] { return m_stopping || m_generation != seen; });
                if (m_stopping)
                    return;
                seen = m_generation;
                time = m_time;
            }
            m_work(index, count, time);
            std::lock_guard lock(m_mutex);
            if (--m_pending == 0)
                m_done.notify_all();
        }
    }

    std::function<void(int, int, double)> m_work;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    quint64 m_generation = 0;
    int m_pending = 0;
    double m_time = 0.0;
    bool m_stopping = false;
};

void wiggleFrame(benchmark::State& state)
{
    const ProjectSnapshot snapshot = layersRunning(QStringLiteral("wiggle(2, 10)"), kProperties);
    const Composition* composition = snapshot.compositionById(kCompId);
    qv::render::ExpressionEngine engine(1000);
    std::atomic<int> failed{0};
    Workers workers(int(state.range(0)), [&](int worker, int count, double time) {
        const EvalContext context(snapshot, kCompId, time, &engine);
        for (int i = worker; i < kProperties; i += count) {
            const Layer* layer = composition->layers.at(i).get();
            benchmark::DoNotOptimize(context.evaluate(layer, kRotation, *layer->property(kRotation)));
        }
        failed += int(engine.takeErrors().size());
    });

    double time = 0.0;
    // Loads the library on every worker, compiles the expression and fills nothing that a later frame reuses.
    workers.frame(time);
    for (auto _ : state) {
        time += 1.0 / 25.0;
        workers.frame(time);
    }
    if (failed.load() > 0)
        state.SkipWithError("expressions failed");
    state.SetItemsProcessed(state.iterations() * kProperties);
}

// The first evaluation on a fresh thread, which creates the thread's script engine; the thread's end, which deletes
// it, is not counted.
void coldStart(benchmark::State& state)
{
    const ProjectSnapshot snapshot = layersRunning(QStringLiteral("wiggle(2, 10)"), kProperties);
    const Layer* layer = snapshot.compositionById(kCompId)->layers.first().get();
    qv::render::ExpressionEngine engine(1000);
    for (auto _ : state) {
        qint64 nanoseconds = 0;
        std::thread([&] {
            QElapsedTimer timer;
            timer.start();
            const EvalContext context(snapshot, kCompId, 0.5, &engine);
            benchmark::DoNotOptimize(context.evaluate(layer, kRotation, *layer->property(kRotation)));
            nanoseconds = timer.nsecsElapsed();
        }).join();
        state.SetIterationTime(double(nanoseconds) * 1e-9);
    }
}

// Stand-ins for what the library does, written plainly: the keyed value, then one octave of smooth value noise.
const QString kBareWiggle = QStringLiteral(R"JS((function (t, i) {
    function h(n) {
        n = (n ^ 61) ^ (n >>> 16);
        n = Math.imul(n, 9);
        n ^= n >>> 4;
        n = Math.imul(n, 0x27d4eb2d);
        n ^= n >>> 15;
        return (n >>> 0) / 4294967296 * 2 - 1;
    }
    var v = t >= 2 ? 90 : 45 * t;
    var x = t * 2, x0 = Math.floor(x), f = x - x0, s = f * f * (3 - 2 * f);
    return v + 30 * (h(x0 + i * 7919) * (1 - s) + h(x0 + 1 + i * 7919) * s);
}))JS");
const QString kBareValue = QStringLiteral("(function (t, v) { return v; })");

// 1000 properties evaluated one by one on this thread (a new time each round, so nothing is cached), beside a bare
// script engine calling one compiled function 1000 times with two arguments. The medians in ms are then the
// microseconds per property, in this thread's processor time (the engine's watchdog thread only sleeps).
void perPropertyBesideBareEngine(benchmark::State& state, const QString& expression, const QString& bare)
{
    const ProjectSnapshot snapshot = layersRunning(expression, kProperties);
    const Composition* composition = snapshot.compositionById(kCompId);
    qv::render::ExpressionEngine engine(1000);
    QJSEngine js;
    const QJSValue function = js.evaluate(bare);
    double time = 0.0;
    int failed = 0;
    const auto ours = [&] {
        const EvalContext context(snapshot, kCompId, time, &engine);
        for (int i = 0; i < kProperties; ++i) {
            const Layer* layer = composition->layers.at(i).get();
            benchmark::DoNotOptimize(context.evaluate(layer, kRotation, *layer->property(kRotation)));
        }
        failed += int(engine.takeErrors().size());
    };
    const auto anchor = [&] {
        for (int i = 0; i < kProperties; ++i)
            benchmark::DoNotOptimize(function.call({QJSValue(time), QJSValue(i)}));
    };
    // Warms the thread's script engine and the compiled expression.
    ours();
    bench::interleaved<bench::ThreadCpuClock>(
        state, [&] { time += 1.0 / 25.0; }, ours, anchor);
    if (failed > 0 || !function.isCallable())
        state.SkipWithError("expressions failed");
}

} // namespace

BENCHMARK_CAPTURE(perPropertyBesideBareEngine, wiggle, QStringLiteral("wiggle(2, 30)"), kBareWiggle)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(perPropertyBesideBareEngine, value, QStringLiteral("value"), kBareValue)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(wiggleFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(coldStart)->UseManualTime()->Unit(benchmark::kMillisecond);

// The script engine needs an application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
