#include "render/expressions/expression_engine.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <utility>

namespace qv::render {

namespace {

// Process-wide; ids are never reused, so a stale thread table entry can never be reached again.
std::atomic<qint64> nextEngineId{1};

// What an engine shares with its per-thread state; outlives the engine while a thread still holds it.
struct Registry
{
    std::atomic<bool> running{true};
    std::atomic<int> timeLimit{1000};
};

// One engine's state on one thread, used by that thread only.
struct ThreadEngine
{
    std::shared_ptr<Registry> registry;
    ExpressionEngine* owner = nullptr;
    QHash<model::PropertyRef, QString> errors;
};

struct ThreadEngines
{
    std::unordered_map<qint64, std::unique_ptr<ThreadEngine>> engines;
    ~ThreadEngines();
};

// Trivially destructible, so it can still be read while the thread's other locals are being destroyed.
thread_local bool threadEnginesGone = false;

ThreadEngines::~ThreadEngines()
{
    threadEnginesGone = true;
}

// The calling thread's table; null once the thread has begun tearing down its locals.
ThreadEngines* threadEngines()
{
    if (threadEnginesGone)
        return nullptr;
    thread_local ThreadEngines table;
    return &table;
}

int clampedLimit(int milliseconds)
{
    return std::max(10, milliseconds);
}

} // namespace

class ExpressionEngine::Private
{
public:
    qint64 id = 0;
    std::shared_ptr<Registry> registry;
    ExpressionEngine* owner = nullptr;

    ThreadEngine* findThreadEngine() const
    {
        ThreadEngines* table = threadEngines();
        if (!table)
            return nullptr;
        const auto found = table->engines.find(id);
        return found == table->engines.end() ? nullptr : found->second.get();
    }

    ThreadEngine* threadEngine()
    {
        ThreadEngines* table = threadEngines();
        if (!table)
            return nullptr;
        const auto found = table->engines.find(id);
        if (found != table->engines.end())
            return found->second.get();

        // Engines destroyed while this thread held their state are dropped whenever a new one is made,
        // so a long-lived worker keeps at most the stale entries of engines destroyed since its last creation.
        std::erase_if(table->engines, [](const auto& entry) { return !entry.second->registry->running.load(); });

        auto created = std::make_unique<ThreadEngine>();
        created->registry = registry;
        created->owner = owner;
        ThreadEngine* result = created.get();
        table->engines.emplace(id, std::move(created));
        return result;
    }
};

ExpressionEngine::ExpressionEngine(int timeLimitMs) : d(std::make_unique<Private>())
{
    d->id = nextEngineId.fetch_add(1);
    d->registry = std::make_shared<Registry>();
    d->registry->timeLimit.store(clampedLimit(timeLimitMs));
    d->owner = this;
}

ExpressionEngine::~ExpressionEngine()
{
    d->registry->running.store(false);
    // Other threads' state of this engine is left to their purge or their thread's end.
    if (ThreadEngines* table = threadEngines())
        table->engines.erase(d->id);
}

QVariant ExpressionEngine::evaluate(const model::ExpressionContext& context, const QVariant& staticValue)
{
    // Scripts do not run yet: every property keeps its keyframed value.
    Q_UNUSED(context);
    return staticValue;
}

void ExpressionEngine::setTimeLimit(int milliseconds)
{
    d->registry->timeLimit.store(clampedLimit(milliseconds));
}

int ExpressionEngine::timeLimit() const
{
    return d->registry->timeLimit.load();
}

void ExpressionEngine::clearErrors()
{
    if (ThreadEngine* engine = d->findThreadEngine())
        engine->errors.clear();
}

QHash<model::PropertyRef, QString> ExpressionEngine::errors() const
{
    const ThreadEngine* engine = d->findThreadEngine();
    return engine ? engine->errors : QHash<model::PropertyRef, QString>();
}

QHash<model::PropertyRef, QString> ExpressionEngine::takeErrors()
{
    ThreadEngine* engine = d->findThreadEngine();
    return engine ? std::exchange(engine->errors, {}) : QHash<model::PropertyRef, QString>();
}

void ExpressionEngine::addErrors(const QHash<model::PropertyRef, QString>& errors)
{
    if (errors.isEmpty())
        return;
    ThreadEngine* engine = d->threadEngine();
    if (!engine)
        return;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        engine->errors.insert(it.key(), it.value());
}

} // namespace qv::render
