#pragma once

// One expression engine's script environment on one thread. Private to the expression engine and its script object.

#include "model/id.h"
#include "model/project_data.h"
#include "model/property_ref.h"

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <atomic>
#include <memory>

class QJSEngine;

namespace qv::model {
struct Composition;
struct Layer;
} // namespace qv::model

namespace qv::render {

class Bridge;
class ExpressionEngine;

namespace expressions {

using ErrorTable = QHash<model::PropertyRef, QString>;

struct CompiledExpression
{
    // Undefined when compilation failed.
    QJSValue function;
    // The function evaluates the source text handed to it.
    bool usesSource = false;
    // The function is bound to the thread's lasting scopes and takes only the source.
    bool scoped = false;
    QString error;
    int line = 0;
};

struct ResultKey
{
    qint64 compId = 0;
    qint64 layerId = 0;
    QString path;
    // Compared exactly.
    double time = 0.0;

    friend bool operator==(const ResultKey&, const ResultKey&) = default;
};
size_t qHash(const ResultKey& key, size_t seed = 0);

struct CachedResult
{
    QVariant cachedValue;
    // Every error recorded while the value was computed, nested evaluations' included.
    ErrorTable errors;
};

struct EvaluationFrame
{
    qint64 compId = 0;
    qint64 layerId = 0;
    QString path;
    double time = 0.0;
    ErrorTable errors;
    // The evaluated composition and layer, so the script object finds them without a search.
    const model::Composition* composition = nullptr;
    const model::Layer* layer = nullptr;
    // Runs in the thread's lasting scopes.
    bool scoped = false;
};

// Shared by an engine, its thread engines and its watchdog; defined with the engine.
struct Registry;

// Used only by its own thread, except `deadline` (read by the watchdog) and the script engine's interrupt flag.
struct ThreadEngine
{
    // Creates the script engine only; the expression engine loads the library and registers the thread engine.
    // A null registry (tests of the script object) registers nothing.
    ThreadEngine(std::shared_ptr<Registry> registry, ExpressionEngine* owner);
    // Unregisters from the watchdog first, and releases every script value before the script engine.
    ~ThreadEngine();
    ThreadEngine(const ThreadEngine&) = delete;
    ThreadEngine& operator=(const ThreadEngine&) = delete;

    std::shared_ptr<Registry> registry;
    ExpressionEngine* owner = nullptr;
    std::unique_ptr<QJSEngine> scriptEngine;
    // Reachable from scripts only through the library's closures.
    Bridge* bridge = nullptr;
    QJSValue run;
    // What `run` returns when the expression threw; looked up once.
    QJSValue failure;
    // Binds a compiled expression to the lasting scopes, and points the scopes back at an enclosing evaluation.
    QJSValue bindScopes;
    QJSValue resume;
    // "let <every name on the scopes>;": a body that declares one of them does not compile behind it. Empty when
    // the lasting scopes are not used.
    QString scopeNamesProbe;
    // The names themselves, for the function declarations the probe does not catch.
    QSet<QString> scopeNames;
    // The stack depth whose context the lasting scopes stand for; -1 for none.
    qsizetype scopesDepth = -1;
    // Property paths as script strings, made once per path rather than once per evaluation.
    QHash<QString, QJSValue> pathValues;
    QString libraryError;
    QHash<QString, std::shared_ptr<const CompiledExpression>> compiled;
    // The project state `results` belongs to, and in which the script object looks ids up.
    model::ProjectSnapshot snapshot;
    QHash<ResultKey, CachedResult> results;
    // Outermost first.
    QList<EvaluationFrame> stack;
    ErrorTable errors;
    // Milliseconds of the expression clock at which the running outermost evaluation is interrupted; 0 for none.
    std::atomic<qint64> deadline{0};
};

} // namespace expressions
} // namespace qv::render
