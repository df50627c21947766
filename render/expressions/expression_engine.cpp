#include "render/expressions/expression_engine.h"

#include "model/composition.h"
#include "model/layer.h"
#include "model/property.h"
#include "model/text_document.h"
#include "model/vocabulary.h"
#include "render/expressions/bridge.h"
#include "render/expressions/script_guards_p.h"
#include "render/expressions/script_library.h"
#include "render/expressions/source_scan_p.h"
#include "render/expressions/thread_engine_p.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QPointF>
#include <QThread>
#include <QVector3D>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

namespace qv::render {

namespace expressions {

struct Registry
{
    // Guards `engines`, and orders the watchdog's scan against the end of outermost evaluations.
    std::mutex mutex;
    std::condition_variable wake;
    QList<ThreadEngine*> engines;
    std::atomic<bool> running{true};
    std::atomic<int> timeLimit{1000};
};

size_t qHash(const ResultKey& key, size_t seed)
{
    return qHashMulti(seed, key.compId, key.layerId, key.path, key.time);
}

ThreadEngine::ThreadEngine(std::shared_ptr<Registry> registry, ExpressionEngine* owner)
    : registry(std::move(registry)), owner(owner), scriptEngine(std::make_unique<QJSEngine>())
{
}

ThreadEngine::~ThreadEngine()
{
    // From here on the watchdog cannot reach this script engine.
    if (registry) {
        std::lock_guard lock(registry->mutex);
        registry->engines.removeOne(this);
    }
    compiled.clear();
    pathValues.clear();
    failure = QJSValue();
    run = QJSValue();
    bindScopes = QJSValue();
    resume = QJSValue();
    delete bridge;
    bridge = nullptr;
    // The members go in reverse order: the caches and script values before the script engine, the registry last.
}

} // namespace expressions

namespace {

using expressions::CachedResult;
using expressions::CompiledExpression;
using expressions::ErrorTable;
using expressions::EvaluationFrame;
using expressions::Registry;
using expressions::ResultKey;
using expressions::ThreadEngine;

// Ids are never reused, so a stale thread table entry can never be reached again.
std::atomic<qint64> nextEngineId{1};

constexpr int kMaxNesting = 40;
// Bounds the results one thread keeps; the table is emptied when it is full.
constexpr qsizetype kMaxResults = 16384;
constexpr qsizetype kMaxCompiled = 4096;
constexpr qsizetype kMaxPathValues = 4096;
constexpr int kMessageTextLength = 60;
// Bound only what an array would join to, so a sparse giant cannot stall the thread: messages are far shorter, and
// text layers show far less.
constexpr int kThrownTextLength = 1 << 16;
constexpr int kTextResultLength = 1 << 20;

// Deadlines are milliseconds of this clock.
const QElapsedTimer& expressionClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock;
}

qint64 clockNow()
{
    return expressionClock().elapsed();
}

int clampedLimit(int milliseconds)
{
    return std::max(10, milliseconds);
}

struct ThreadEngines
{
    std::unordered_map<qint64, std::unique_ptr<ThreadEngine>> engines;
    bool postRoutineInstalled = false;
    ~ThreadEngines();
};

// Trivially destructible, so it can still be read while the thread's other locals are being destroyed.
thread_local bool threadEnginesGone = false;

ThreadEngines::~ThreadEngines()
{
    threadEnginesGone = true;
    // Detached first, so nothing that runs while a script engine goes finds a half-emptied table.
    auto doomed = std::move(engines);
    engines.clear();
}

// The calling thread's table; null once the thread has begun tearing down its locals.
ThreadEngines* threadEngines()
{
    if (threadEnginesGone)
        return nullptr;
    thread_local ThreadEngines table;
    return &table;
}

// Script engines on the application's thread must go while the application object still exists.
void releaseApplicationThreadEngines()
{
    ThreadEngines* table = threadEngines();
    if (!table)
        return;
    table->postRoutineInstalled = false;
    auto doomed = std::move(table->engines);
    table->engines.clear();
}

void discardPendingError(QJSEngine& js)
{
    if (js.hasError())
        js.catchError();
}

int lineOf(const QJSValue& error)
{
    if (!error.isError())
        return 0;
    int line = error.property(QStringLiteral("lineNumber")).toInt();
    // The Function constructor puts the body on the second line of the function it builds; errors raised in
    // expression code carry an empty file name, the library's and eval's their own.
    if (line > 0 && error.property(QStringLiteral("fileName")).toString().isEmpty())
        line -= 1;
    return line;
}

QString formatScriptError(const QString& message, int line)
{
    return line < 1 ? message : QStringLiteral("%1 (line %2)").arg(message).arg(line);
}

QString timeoutMessage(const Registry& registry)
{
    return QStringLiteral("the expression took too long (more than %1 ms) and was stopped")
        .arg(registry.timeLimit.load());
}

QString libraryErrorText(const QString& message, int line)
{
    return QStringLiteral("internal error in the expression library: %1 (line %2)").arg(message).arg(line);
}

QString libraryErrorText(const QJSValue& error)
{
    return libraryErrorText(error.toString(), error.property(QStringLiteral("lineNumber")).toInt());
}

// Locks every global binding that exists once the library is loaded and deep-freezes the objects reachable from
// them (built-in constructors, prototypes and namespaces, the library's functions), so one evaluation cannot change
// what later evaluations on the thread see. Globals that scripts create later stay ordinary.
const char* const kLockDown = R"JS((function (G) {
    "use strict";
    var seen = new Set();
    var pending = [];
    function visit(o) {
        if (o !== null && (typeof o === "object" || typeof o === "function") && !seen.has(o)) {
            seen.add(o);
            pending.push(o);
        }
    }
    function lockGlobal(name) {
        var d = Object.getOwnPropertyDescriptor(G, name);
        if (!d)
            return;
        if ("value" in d) {
            if (d.writable || d.configurable)
                Object.defineProperty(G, name, { writable: false, configurable: false });
            visit(d.value);
        } else {
            if (d.configurable)
                Object.defineProperty(G, name, { configurable: false });
            visit(d.get);
            visit(d.set);
        }
    }
    Object.getOwnPropertyNames(G).forEach(lockGlobal);
    visit(Object.getPrototypeOf(G));
    // Prototypes that only instances lead to.
    try { visit(Object.getPrototypeOf([][Symbol.iterator]())); } catch (e) {}
    try { visit(Object.getPrototypeOf(""[Symbol.iterator]())); } catch (e) {}
    try { visit(Object.getPrototypeOf(new Map()[Symbol.iterator]())); } catch (e) {}
    try { visit(Object.getPrototypeOf(new Set()[Symbol.iterator]())); } catch (e) {}
    try { visit(Object.getPrototypeOf(/x/[Symbol.matchAll]("x"))); } catch (e) {}
    try { visit(Object.getPrototypeOf(function* () {})); } catch (e) {}
    try { visit(Object.getPrototypeOf((function* () {})())); } catch (e) {}
    try { visit(Object.getPrototypeOf(Int8Array)); } catch (e) {}
    while (pending.length > 0) {
        var o = pending.pop();
        var keys = Reflect.ownKeys(o);
        var isFunction = typeof o === "function";
        for (var i = 0; i < keys.length; ++i) {
            // A function's length and name are a number and a text; skipping them saves a quarter of the walk.
            if (isFunction && (keys[i] === "length" || keys[i] === "name"))
                continue;
            var d = Reflect.getOwnPropertyDescriptor(o, keys[i]);
            if (!d)
                continue;
            if ("value" in d) {
                visit(d.value);
            } else {
                visit(d.get);
                visit(d.set);
            }
        }
        visit(Object.getPrototypeOf(o));
        Object.freeze(o);
    }
}))JS";

// Runs one of the engine's own scripts, a function expression, with the arguments. Its error when it does not compile.
QJSValue callScript(QJSEngine& js, const char* script, const QString& fileName, const QJSValueList& arguments)
{
    const QJSValue function = js.evaluate(QString::fromLatin1(script), fileName, 1);
    const QJSValue result = function.isCallable() ? function.call(arguments) : function;
    discardPendingError(js);
    return result;
}

bool isIdentifier(const QString& name)
{
    if (name.isEmpty() || name.at(0).isDigit())
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'$';
    });
}

// The library's helpers for the lasting scopes and the names the scopes hold. Left unset, and every expression
// compiled the other way, if anything about them is not as expected.
void setUpLastingScopes(ThreadEngine& thread, QJSValue& global)
{
    QJSEngine& js = *thread.scriptEngine;
    const QJSValue bind = global.property(QStringLiteral("__bindScopes"));
    const QJSValue resume = global.property(QStringLiteral("__resume"));
    const QJSValue names = global.property(QStringLiteral("__scopeNames")).call();
    discardPendingError(js);
    if (!bind.isCallable() || !resume.isCallable() || !names.isArray())
        return;
    QStringList list;
    const quint32 count = names.property(QStringLiteral("length")).toUInt();
    for (quint32 i = 0; i < count; ++i) {
        const QString name = names.property(i).toString();
        if (isIdentifier(name))
            list.append(name);
    }
    const QString probe = QStringLiteral("let %1;\n").arg(list.join(u','));
    const QJSValue checked =
        js.globalObject().property(QStringLiteral("Function")).callAsConstructor({QJSValue(probe)});
    discardPendingError(js);
    if (list.isEmpty() || !checked.isCallable())
        return;
    thread.bindScopes = bind;
    thread.resume = resume;
    thread.scopeNamesProbe = probe;
    thread.scopeNames = QSet<QString>(list.cbegin(), list.cend());
}

// Library load, freeze and registration of a freshly constructed thread engine.
void setUpThreadEngine(ThreadEngine& thread)
{
    QJSEngine& js = *thread.scriptEngine;
    thread.bridge = new Bridge(&thread);
    QJSEngine::setObjectOwnership(thread.bridge, QJSEngine::CppOwnership);

    QString text;
    for (const QByteArray& part : expressions::scriptLibraryParts())
        text += QString::fromUtf8(part);
    const QJSValue library = js.evaluate(text, QStringLiteral("prelude"), 1);
    discardPendingError(js);
    QJSValue global = js.globalObject();
    if (library.isError()) {
        thread.libraryError = libraryErrorText(library);
    } else if (!library.isCallable()) {
        thread.libraryError = libraryErrorText(QStringLiteral("the library is not a function"), 0);
    } else {
        const QJSValue installed = library.call({global, js.newQObject(thread.bridge)});
        discardPendingError(js);
        if (installed.isError())
            thread.libraryError = libraryErrorText(installed);
        const QJSValue run = global.property(QStringLiteral("__run"));
        if (thread.libraryError.isEmpty() && !run.isCallable())
            thread.libraryError = libraryErrorText(QStringLiteral("__run is not a function"), 0);
        setUpLastingScopes(thread, global);

        // Under the library's file name, so that the library points what they throw at the expression's line.
        const QJSValue guards = callScript(js, expressions::builtInGuardsScript(), QStringLiteral("prelude"), {global});
        if (thread.libraryError.isEmpty() && guards.isError())
            thread.libraryError = libraryErrorText(guards);

        const QJSValue locked = callScript(js, kLockDown, QStringLiteral("lockdown"), {global});
        if (thread.libraryError.isEmpty() && locked.isError())
            thread.libraryError = libraryErrorText(locked);

        const QJSValue guarded =
            callScript(js, expressions::entryGuardScript(), QStringLiteral("prelude"), {run, global});
        if (thread.libraryError.isEmpty() && !guarded.isCallable())
            thread.libraryError = libraryErrorText(guarded);
        thread.run = guarded.isCallable() ? guarded : run;
        thread.failure = thread.run.property(QStringLiteral("failure"));
    }

    if (thread.registry) {
        std::lock_guard lock(thread.registry->mutex);
        thread.registry->engines.append(&thread);
    }
}

void watchdogLoop(std::shared_ptr<Registry> registry)
{
    std::unique_lock lock(registry->mutex);
    while (registry->running.load()) {
        registry->wake.wait_for(lock, std::chrono::milliseconds(15));
        const qint64 now = clockNow();
        for (ThreadEngine* thread : std::as_const(registry->engines)) {
            const qint64 deadline = thread->deadline.load();
            if (deadline != 0 && deadline < now)
                thread->scriptEngine->setInterrupted(true);
        }
    }
}

// Arms the deadline of an outermost step (compile, syntax check, run); nested steps share their caller's.
void armDeadline(ThreadEngine& thread)
{
    thread.deadline.store(clockNow() + thread.registry->timeLimit.load());
}

// Ends an outermost step: no interrupt meant for it can reach the next one. True when it was interrupted.
bool disarmDeadline(ThreadEngine& thread)
{
    std::lock_guard lock(thread.registry->mutex);
    thread.deadline.store(0);
    const bool interrupted = thread.scriptEngine->isInterrupted();
    if (interrupted)
        thread.scriptEngine->setInterrupted(false);
    return interrupted;
}

// The index of the last ";" outside brackets, comments and quotes; -1 when there is none.
qsizetype lastTopLevelSemicolon(const QString& text)
{
    qsizetype last = -1;
    int depth = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == u'/' && next == u'/') {
            i = text.indexOf(u'\n', i + 2);
            if (i < 0)
                break;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 2;
            continue;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            ++i;
            while (i < n && text.at(i) != c)
                i += text.at(i) == u'\\' ? 2 : 1;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            --depth;
        } else if (c == u';' && depth == 0) {
            last = i;
        }
        ++i;
    }
    return last;
}

bool startsWithKeyword(const QString& text)
{
    static const char* const keywords[] = {"var", "let",      "const",  "if",    "for",   "while", "do",       "switch",
                                           "try", "function", "return", "throw", "class", "break", "continue", "else"};
    for (const char* keyword : keywords) {
        const QLatin1StringView word(keyword);
        if (!text.startsWith(word))
            continue;
        if (text.size() == word.size())
            return true;
        const QChar after = text.at(word.size());
        if (!after.isLetterOrNumber() && after != u'_' && after != u'$')
            return true;
    }
    return false;
}

QString trimmedEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Builds a function of (__cx, __sc, __sl, __src) from parameter names and body passed as values, never from
// concatenated source: nothing of the body runs before the function is called. Undefined when it does not compile.
QJSValue buildFunction(QJSEngine& js, const QString& body)
{
    static const QString head = QStringLiteral("with(__sc){with(__sl){with(__cx){");
    static const QString tail = QStringLiteral("\n}}}");
    const QJSValue constructor = js.globalObject().property(QStringLiteral("Function"));
    const QJSValue function = constructor.callAsConstructor(
        {QJSValue(QStringLiteral("__cx")), QJSValue(QStringLiteral("__sc")), QJSValue(QStringLiteral("__sl")),
         QJSValue(QStringLiteral("__src")), QJSValue(head + body + tail)});
    discardPendingError(js);
    return function.isCallable() ? function : QJSValue();
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// Whether the word occurs in the text as a whole word. Strings and comments count too: a false match only costs
// speed.
bool containsWord(const QString& text, QLatin1StringView word)
{
    qsizetype from = 0;
    while ((from = text.indexOf(word, from)) >= 0) {
        const qsizetype end = from + word.size();
        if ((from == 0 || !isIdentifierPart(text.at(from - 1))) &&
            (end >= text.size() || !isIdentifierPart(text.at(end))))
            return true;
        from = end;
    }
    return false;
}

// Whether a function declaration in the text may take one of the names. A function declared in a block also makes a
// variable of the body, which a `let` of the same name does not make a syntax error; anything but a plain name after
// the keyword counts as a match.
bool mayDeclareFunction(const QString& text, const QSet<QString>& names)
{
    const QLatin1StringView keyword("function");
    qsizetype from = 0;
    while ((from = text.indexOf(keyword, from)) >= 0) {
        const bool wordStart = from == 0 || !isIdentifierPart(text.at(from - 1));
        qsizetype i = from + keyword.size();
        from = i;
        if (!wordStart || (i < text.size() && isIdentifierPart(text.at(i))))
            continue;
        while (i < text.size() && (text.at(i).isSpace() || text.at(i) == u'*'))
            ++i;
        if (i >= text.size() || text.at(i) == u'(')
            continue;
        qsizetype end = i;
        while (end < text.size() && isIdentifierPart(text.at(end)))
            ++end;
        if (end == i || names.contains(text.mid(i, end - i)))
            return true;
    }
    return false;
}

// Whether the source can run inside the thread's lasting scopes, where it behaves as in scopes made for each
// evaluation as long as it declares no variable or function of a name the scopes hold (the body's variables lie
// inside the lasting scopes but outside the per-evaluation ones), and does not reach what only the per-evaluation
// form has (its arguments, `__cx` and the like), evaluate text, or delete names. Escapes can spell any name.
bool fitsLastingScopes(ThreadEngine& thread, const QString& source)
{
    if (thread.scopeNamesProbe.isEmpty() || source.contains(QLatin1StringView("\\u")))
        return false;
    for (const char* word : {"eval", "arguments", "delete", "__cx", "__sc", "__sl"}) {
        if (containsWord(source, QLatin1StringView(word)))
            return false;
    }
    if (mayDeclareFunction(source, thread.scopeNames))
        return false;
    QJSEngine& js = *thread.scriptEngine;
    const QJSValue probed = js.globalObject()
                                .property(QStringLiteral("Function"))
                                .callAsConstructor({QJSValue(thread.scopeNamesProbe + source)});
    discardPendingError(js);
    return probed.isCallable();
}

// The scoped form of a body: a function of (__src) made inside the lasting scopes, so no scope is made when it runs.
// The leading ";" keeps a string at the body's start from becoming a directive, as it never was inside the
// per-evaluation scopes' blocks. Undefined when it does not compile.
QJSValue buildScopedFunction(ThreadEngine& thread, const QString& body)
{
    static const QString head =
        QStringLiteral("with(arguments[0]){with(arguments[1]){with(arguments[2]){return function(__src){;");
    static const QString tail = QStringLiteral("\n};}}}");
    QJSEngine& js = *thread.scriptEngine;
    const QJSValue outer =
        js.globalObject().property(QStringLiteral("Function")).callAsConstructor({QJSValue(head + body + tail)});
    discardPendingError(js);
    if (!outer.isCallable())
        return {};
    const QJSValue inner = thread.bindScopes.call({outer});
    discardPendingError(js);
    return inner.isCallable() ? inner : QJSValue();
}

struct SyntaxDiagnosis
{
    QString message;
    int line = 0;
};

// Checks that the source is a function body, running nothing. The Function constructor only says "Parse error";
// for the engine's own message and line the text is parsed again behind a trailing unterminated comment, which no
// source can close, so that parse always fails and never runs anything.
//
// The engine sees the source inside a wrapper of its own, so a text that ends too early, or closes more than it
// opened, fails at the wrapper's characters; such a failure is placed in the user's text by the source's own
// brackets, quotes and comments instead.
std::optional<SyntaxDiagnosis> syntaxError(QJSEngine& js, const QString& source)
{
    const QJSValue constructor = js.globalObject().property(QStringLiteral("Function"));
    const QJSValue checked = constructor.callAsConstructor({QJSValue(source)});
    discardPendingError(js);
    if (checked.isCallable())
        return std::nullopt;

    SyntaxDiagnosis diagnosis{checked.isError() ? checked.toString() : QStringLiteral("SyntaxError: Parse error"), 0};
    const QJSValue parsed =
        js.evaluate(QStringLiteral("(function(){") + source + QStringLiteral("\n})\n/*"), QString(), 1);
    discardPendingError(js);
    const int line = parsed.isError() ? parsed.property(QStringLiteral("lineNumber")).toInt() : 0;
    // The wrapper's own characters start on the line after the source's last; a failure there is the source's end.
    const int lines = int(source.count(u'\n')) + 1;
    const bool inSource = line >= 1 && line <= lines;

    const std::optional<detail::SourcePlace> place = detail::unbalancedPlace(source);
    // A closer without its opener, or a quote or comment left open, is placed exactly; a bracket left open at the end
    // gives way to a fault the engine found in the text.
    if (place && (!inSource || (!place->openAtEnd && place->line <= line)))
        diagnosis = {place->message, place->line};
    else if (inSource)
        diagnosis = {parsed.toString(), line};
    else if (line == lines + 1)
        diagnosis = {QStringLiteral("SyntaxError: Unexpected end of the expression"), lines};
    return diagnosis;
}

// The first form of the source that compiles, scoped or with scopes made for each evaluation.
CompiledExpression compileForms(ThreadEngine& thread, const QString& source, bool scoped)
{
    QJSEngine& js = *thread.scriptEngine;
    const auto build = [&](const QString& body) {
        return scoped ? buildScopedFunction(thread, body) : buildFunction(js, body);
    };
    CompiledExpression entry;
    entry.scoped = scoped;
    QString body = trimmedEnd(source);
    while (body.endsWith(u';'))
        body = trimmedEnd(body.chopped(1));

    // Expression form: a single expression gives its value.
    if (!body.isEmpty())
        entry.function = build(QStringLiteral("return (") + body + QStringLiteral("\n);"));
    // Last-statement form: statements followed by an expression give that expression's value.
    if (!entry.function.isCallable()) {
        const qsizetype pos = lastTopLevelSemicolon(body);
        if (pos >= 0) {
            const QString rest = body.mid(pos + 1).trimmed();
            if (!rest.isEmpty() && !rest.startsWith(u'{') && !rest.startsWith(u'}') && !startsWithKeyword(rest))
                entry.function =
                    build(body.left(pos + 1) + QStringLiteral("return (") + body.mid(pos + 1) + QStringLiteral("\n);"));
        }
    }
    // Anything else gives eval's completion value.
    if (!entry.function.isCallable()) {
        entry.function = build(QStringLiteral("return eval(__src);"));
        entry.usesSource = true;
    }
    return entry;
}

// Not stored while an interrupt is pending: the failure belongs to the time limit, not to the text.
std::shared_ptr<const CompiledExpression> compile(ThreadEngine& thread, const QString& source)
{
    const auto found = thread.compiled.constFind(source);
    if (found != thread.compiled.cend())
        return *found;
    if (thread.compiled.size() > kMaxCompiled)
        thread.compiled.clear();

    QJSEngine& js = *thread.scriptEngine;
    CompiledExpression entry;
    if (const auto error = syntaxError(js, source)) {
        entry.error = error->message;
        entry.line = error->line;
    } else {
        const bool scoped = fitsLastingScopes(thread, source);
        entry = compileForms(thread, source, scoped);
        if (scoped && !entry.function.isCallable())
            entry = compileForms(thread, source, false);
    }
    auto shared = std::make_shared<const CompiledExpression>(std::move(entry));
    if (!js.isInterrupted())
        thread.compiled.insert(source, shared);
    return shared;
}

bool holdsValues(const QJSValue& value)
{
    return !value.isUndefined() && !value.isNull();
}

// The text of a script value for messages, built no further than `limit` characters: a returned array may be
// far too long to join whole. Array elements are joined with "," as the script's own toString would.
QString resultText(QJSEngine& js, const QJSValue& value, qsizetype limit, int depth = 0)
{
    if (value.isUndefined())
        return QStringLiteral("undefined");
    if (value.isNull())
        return QStringLiteral("null");
    if (!value.isArray())
        return value.toString().left(limit);
    QString text;
    if (depth > 16)
        return text;
    const quint32 length = value.property(QStringLiteral("length")).toUInt();
    for (quint32 i = 0; i < length && text.size() < limit && !js.isInterrupted(); ++i) {
        if (i > 0)
            text += u',';
        const QJSValue element = value.property(i);
        if (holdsValues(element))
            text += resultText(js, element, limit - text.size(), depth + 1);
    }
    return text.left(limit);
}

// The numbers of a number, a boolean or an array of them: how many, and the first four. Nullopt for anything else
// or when a number is not finite.
struct Numbers
{
    quint32 count = 0;
    std::array<double, 4> first{};
};

std::optional<Numbers> readNumbers(QJSEngine& js, const QJSValue& value)
{
    Numbers numbers;
    if (value.isNumber() || value.isBool()) {
        numbers.count = 1;
        numbers.first[0] = value.toNumber();
        return std::isfinite(numbers.first[0]) ? std::optional(numbers) : std::nullopt;
    }
    if (!value.isArray())
        return std::nullopt;
    numbers.count = value.property(QStringLiteral("length")).toUInt();
    for (quint32 i = 0; i < numbers.count; ++i) {
        // Reading a long array is the script's time too; stop when the watchdog says so.
        if ((i & 1023) == 1023 && js.isInterrupted())
            return std::nullopt;
        const double number = value.property(i).toNumber();
        if (!std::isfinite(number))
            return std::nullopt;
        if (i < numbers.first.size())
            numbers.first[i] = number;
    }
    return numbers;
}

struct Conversion
{
    QVariant value;
    // Empty on success.
    QString error;
};

Conversion fromScriptValue(QJSEngine& js, const QJSValue& result, const model::Property& property,
                           const QVariant& staticValue)
{
    using namespace model;
    const ValueType type = property.meta().valueType;
    // A string result is named as text, so a quoted number or a word is not mistaken for a bad number.
    const auto text = [&] {
        const QString shown = resultText(js, result, kMessageTextLength);
        return result.isString() ? QStringLiteral("text (\"%1\")").arg(shown) : shown;
    };
    const auto failure = [](const QString& message) { return Conversion{QVariant(), message}; };

    switch (type) {
    case ValueTypeScalar:
    case ValueTypeAngle:
    case ValueTypePercent:
    case ValueTypeBool:
    case ValueTypeEnum:
    case ValueTypeLayer: {
        const auto numbers = readNumbers(js, result);
        if (!numbers || numbers->count == 0)
            return failure(QStringLiteral("expression result must be a number, not %1").arg(text()));
        if (numbers->count != 1)
            return failure(QStringLiteral("expression result must be of dimension 1, not %1").arg(numbers->count));
        const double number = numbers->first[0];
        if (type == ValueTypeBool)
            return {QVariant(number != 0.0), {}};
        if (type == ValueTypeEnum)
            return {QVariant(int(std::round(number))), {}};
        if (type == ValueTypeLayer)
            return {QVariant(qint64(std::llround(number))), {}};
        return {QVariant(number), {}};
    }
    case ValueTypeVec2:
    case ValueTypeVec3: {
        const int n = type == ValueTypeVec2 ? 2 : 3;
        const auto numbers = readNumbers(js, result);
        if (!numbers)
            return failure(
                QStringLiteral("expression result must be an array of %1 numbers, not %2").arg(n).arg(text()));
        if (numbers->count < quint32(n))
            return failure(
                QStringLiteral("expression result must be of dimension %1, not %2").arg(n).arg(numbers->count));
        const std::array<double, 4>& v = numbers->first;
        if (n == 2)
            return {QVariant(QPointF(v[0], v[1])), {}};
        return {QVariant(QVector3D(float(v[0]), float(v[1]), float(v[2]))), {}};
    }
    case ValueTypeColor: {
        const auto numbers = readNumbers(js, result);
        if (!numbers || numbers->count < 3)
            return failure(
                QStringLiteral("expression result must be a colour [r, g, b, a] (0..1), not %1").arg(text()));
        const std::array<double, 4>& v = numbers->first;
        const auto unit = [](double x) { return float(std::clamp(x, 0.0, 1.0)); };
        return {QVariant(QColor::fromRgbF(unit(v[0]), unit(v[1]), unit(v[2]), unit(numbers->count > 3 ? v[3] : 1.0))),
                {}};
    }
    case ValueTypeText: {
        if (!holdsValues(result))
            return failure(QStringLiteral("expression result must be text, not %1").arg(text()));
        TextDocument document = staticValue.value<TextDocument>();
        const QString newText = resultText(js, result, kTextResultLength);
        if (document.text != newText)
            document.setText(newText);
        return {QVariant::fromValue(document), {}};
    }
    default:
        return failure(
            QStringLiteral("expressions on %1 properties are not supported").arg(valueTypeNames().value(int(type))));
    }
}

} // namespace

class ExpressionEngine::Private
{
public:
    qint64 id = 0;
    std::shared_ptr<Registry> registry;
    std::thread watchdog;
    ExpressionEngine* owner = nullptr;

    ThreadEngine* existingThreadEngine() const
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

        auto created = std::make_unique<ThreadEngine>(registry, owner);
        setUpThreadEngine(*created);
        ThreadEngine* result = created.get();
        table->engines.emplace(id, std::move(created));

        if (!table->postRoutineInstalled) {
            const QCoreApplication* application = QCoreApplication::instance();
            if (application && application->thread() == QThread::currentThread()) {
                table->postRoutineInstalled = true;
                qAddPostRoutine(releaseApplicationThreadEngines);
            }
        }
        return result;
    }
};

namespace {

// One call of evaluate: the failure bookkeeping of the property being evaluated.
struct Evaluation
{
    ThreadEngine& thread;
    model::PropertyRef ref;
    ResultKey key;
    QVariant staticValue;

    void recordError(const model::PropertyRef& at, const QString& text)
    {
        thread.errors.insert(at, text);
        for (EvaluationFrame& frame : thread.stack)
            frame.errors.insert(at, text);
    }

    QVariant fail(const QString& text, bool cache, ErrorTable frameErrors = {})
    {
        recordError(ref, text);
        if (cache) {
            frameErrors.insert(ref, text);
            thread.results.emplace(key, CachedResult{staticValue, std::move(frameErrors)});
        }
        return staticValue;
    }
};

// What a run gave before the deadline was lifted: a value, or the text of a failure.
struct RunOutcome
{
    bool ok = false;
    QVariant value;
    QString error;
};

RunOutcome runCompiled(ThreadEngine& thread, const CompiledExpression& compiled,
                       const model::ExpressionContext& context, const QVariant& staticValue)
{
    QJSEngine& js = *thread.scriptEngine;
    const model::Property& property = *context.property;
    auto path = thread.pathValues.constFind(context.path);
    if (path == thread.pathValues.cend()) {
        if (thread.pathValues.size() > kMaxPathValues)
            thread.pathValues.clear();
        path = thread.pathValues.insert(context.path, js.toScriptValue(context.path));
    }
    // Only scoped evaluations get a depth; without one __run makes the scopes for this evaluation.
    const qsizetype depth = thread.stack.size() - 1;
    if (compiled.scoped)
        thread.scopesDepth = depth;
    const double seed =
        thread.bridge->propSeed(double(context.composition->id), double(context.layer->id), context.path);
    const QJSValueList arguments{compiled.function,
                                 QJSValue(double(context.composition->id)),
                                 QJSValue(double(context.layer->id)),
                                 *path,
                                 QJSValue(context.time),
                                 thread.bridge->toScriptValue(staticValue, property.meta().valueType),
                                 compiled.usesSource ? QJSValue(property.expression) : QJSValue(),
                                 compiled.scoped ? QJSValue(int(depth)) : QJSValue(),
                                 QJSValue(seed)};
    const QJSValue returned = thread.run.call(arguments);
    discardPendingError(js);

    // Everything below may still run script code (toString, valueOf), so it stays under the deadline.
    RunOutcome outcome;
    if (js.isInterrupted())
        return outcome;
    QJSValue failure = thread.failure;
    const bool threw = returned.strictlyEquals(failure);
    const QJSValue result = threw ? failure.property(QStringLiteral("error")) : returned;
    if (threw)
        failure.setProperty(QStringLiteral("error"), QJSValue());
    if (threw || result.isError()) {
        outcome.error = formatScriptError(resultText(js, result, kThrownTextLength), lineOf(result));
    } else {
        const Conversion conversion = fromScriptValue(js, result, property, staticValue);
        outcome.ok = conversion.error.isEmpty();
        outcome.value = conversion.value;
        outcome.error = conversion.error;
    }
    discardPendingError(js);
    return outcome;
}

// Emptying a table keeps its storage, sized for the bound: growing it from nothing again, entry by entry, cost more
// than most evaluations.
void emptyKeepingStorage(QHash<ResultKey, CachedResult>& results)
{
    if (results.capacity() < kMaxResults + 1)
        results.reserve(kMaxResults + 1);
    results.removeIf([](const auto&) { return true; });
}

// After a nested evaluation the lasting scopes stand for the innermost enclosing evaluation that uses them, which may
// still be running or reading its result.
void resumeEnclosingScopes(ThreadEngine& thread)
{
    qsizetype depth = thread.stack.size() - 1;
    while (depth >= 0 && !thread.stack.at(depth).scoped)
        --depth;
    if (depth < 0 || depth == thread.scopesDepth)
        return;
    thread.resume.call({QJSValue(int(depth))});
    discardPendingError(*thread.scriptEngine);
    thread.scopesDepth = depth;
}

} // namespace

ExpressionEngine::ExpressionEngine(int timeLimitMs) : d(std::make_unique<Private>())
{
    d->id = nextEngineId.fetch_add(1);
    d->registry = std::make_shared<Registry>();
    d->registry->timeLimit.store(clampedLimit(timeLimitMs));
    d->owner = this;
    expressionClock();
    d->watchdog = std::thread(watchdogLoop, d->registry);
}

ExpressionEngine::~ExpressionEngine()
{
    {
        std::lock_guard lock(d->registry->mutex);
        d->registry->running.store(false);
    }
    d->registry->wake.notify_all();
    if (d->watchdog.joinable())
        d->watchdog.join();
    // Other threads' state of this engine is left to their purge, their thread's end or the post routine.
    if (ThreadEngines* table = threadEngines()) {
        auto doomed = table->engines.extract(d->id);
    }
}

QVariant ExpressionEngine::evaluate(const model::ExpressionContext& context, const QVariant& staticValue)
{
    if (!context.property || !context.layer || !context.composition)
        return staticValue;
    ThreadEngine* thread = d->threadEngine();
    if (!thread)
        return staticValue;

    const model::ProjectSnapshot incoming(context.snapshot);
    if (incoming.shared() != thread->snapshot.shared()) {
        // A nested evaluation never mixes project states.
        if (!thread->stack.isEmpty())
            return staticValue;
        thread->results.clear();
        thread->snapshot = incoming;
    }

    const qint64 compId = context.composition->id;
    const qint64 layerId = context.layer->id;
    Evaluation evaluation{
        *thread, {compId, layerId, context.path}, {compId, layerId, context.path, context.time}, staticValue};

    const auto cached = thread->results.constFind(evaluation.key);
    if (cached != thread->results.cend()) {
        for (auto it = cached->errors.cbegin(); it != cached->errors.cend(); ++it)
            evaluation.recordError(it.key(), it.value());
        return cached->cachedValue;
    }

    for (const EvaluationFrame& frame : std::as_const(thread->stack)) {
        if (frame.compId == compId && frame.layerId == layerId && frame.path == context.path &&
            frame.time == context.time)
            return evaluation.fail(QStringLiteral("cyclic reference: the expression depends on its own result"), false);
    }
    if (thread->stack.size() >= kMaxNesting)
        return evaluation.fail(QStringLiteral("expressions are nested too deeply"), false);

    if (!thread->libraryError.isEmpty())
        return evaluation.fail(thread->libraryError, true);

    // An outermost evaluation is timed from its compilation on; nested ones run under their caller's deadline.
    const bool outermost = thread->stack.isEmpty();
    const auto interrupted = [&] {
        return outermost ? disarmDeadline(*thread) : thread->scriptEngine->isInterrupted();
    };
    if (outermost)
        armDeadline(*thread);

    // Shared, not copied: copying the function's script value costs a persistent slot, and a nested evaluation may
    // empty the table while this one runs.
    const std::shared_ptr<const CompiledExpression> entry = compile(*thread, context.property->expression);
    const CompiledExpression& compiled = *entry;
    if (!compiled.error.isEmpty() || !compiled.function.isCallable()) {
        if (interrupted())
            return evaluation.fail(timeoutMessage(*thread->registry), outermost);
        const QString error = compiled.error.isEmpty() ? QStringLiteral("SyntaxError: Parse error") : compiled.error;
        return evaluation.fail(formatScriptError(error, compiled.line), true);
    }

    if (thread->results.size() > kMaxResults)
        emptyKeepingStorage(thread->results);

    thread->stack.append(EvaluationFrame{
        compId, layerId, context.path, context.time, {}, context.composition, context.layer, compiled.scoped});
    const RunOutcome outcome = runCompiled(*thread, compiled, context, staticValue);
    ErrorTable frameErrors = std::move(thread->stack.last().errors);
    thread->stack.removeLast();
    resumeEnclosingScopes(*thread);

    if (interrupted())
        return evaluation.fail(timeoutMessage(*thread->registry), outermost, std::move(frameErrors));
    if (!outcome.ok)
        return evaluation.fail(outcome.error, true, std::move(frameErrors));

    QVariant value = outcome.value;
    QString coerceError;
    const QVariant coerced = context.property->coerceValue(value, &coerceError);
    if (coerced.isValid() && coerceError.isEmpty())
        value = coerced;
    thread->results.emplace(evaluation.key, CachedResult{value, std::move(frameErrors)});
    return value;
}

SyntaxCheck ExpressionEngine::checkSyntax(const QString& source)
{
    SyntaxCheck check;
    if (source.trimmed().isEmpty())
        return check;
    ThreadEngine* thread = d->threadEngine();
    if (!thread)
        return check;

    const bool outermost = thread->stack.isEmpty();
    if (outermost)
        armDeadline(*thread);
    const auto error = syntaxError(*thread->scriptEngine, source);
    const bool interrupted = outermost ? disarmDeadline(*thread) : thread->scriptEngine->isInterrupted();
    if (interrupted) {
        check.ok = false;
        check.message = timeoutMessage(*thread->registry);
    } else if (error) {
        check.ok = false;
        check.message = error->message;
        check.line = error->line;
    }
    return check;
}

void ExpressionEngine::setTimeLimit(int milliseconds)
{
    d->registry->timeLimit.store(clampedLimit(milliseconds));
}

int ExpressionEngine::timeLimit() const
{
    return d->registry->timeLimit.load();
}

// Reading or emptying a table that does not exist yet needs no script engine: it is empty either way.
void ExpressionEngine::clearErrors()
{
    if (ThreadEngine* thread = d->existingThreadEngine())
        thread->errors.clear();
}

QHash<model::PropertyRef, QString> ExpressionEngine::errors() const
{
    const ThreadEngine* thread = d->existingThreadEngine();
    return thread ? thread->errors : QHash<model::PropertyRef, QString>();
}

QHash<model::PropertyRef, QString> ExpressionEngine::takeErrors()
{
    ThreadEngine* thread = d->existingThreadEngine();
    return thread ? std::exchange(thread->errors, {}) : QHash<model::PropertyRef, QString>();
}

void ExpressionEngine::addErrors(const QHash<model::PropertyRef, QString>& errors)
{
    if (errors.isEmpty())
        return;
    ThreadEngine* thread = d->threadEngine();
    if (!thread)
        return;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        thread->errors.insert(it.key(), it.value());
}

} // namespace qv::render
