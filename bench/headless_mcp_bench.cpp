// The MCP server: ping and tools/list through handle, a ping through the real piped program, and 1000 set_properties
// lines against the same edits made on the document directly.
#include "headless/mcp_server.h"
#include "headless/session.h"
#include "model/document/project.h"
#include "model/id.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr int kEdits = 1000;
constexpr int kWindow = 100;

// The resident set size in bytes, from /proc; 0 when unknown.
double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 : 0.0;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray request(int id, const QString& method, const QJsonObject& params = {})
{
    QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                        {QStringLiteral("id"), id},
                        {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        message.insert(QStringLiteral("params"), params);
    return compact(message);
}

// A session with "Main" (1920 x 1080) holding one null layer "Target", and its server without a notification writer.
struct ServedSession
{
    ServedSession() : server(session, {})
    {
        session.call(QStringLiteral("create_composition"),
                     QJsonObject{{QStringLiteral("name"), QStringLiteral("Main")}});
        const QJsonObject target{{QStringLiteral("type"), QStringLiteral("null")},
                                 {QStringLiteral("name"), QStringLiteral("Target")}};
        const headless::Session::Result added =
            session.call(QStringLiteral("add_layers"), QJsonObject{{QStringLiteral("comp"), QStringLiteral("Main")},
                                                                   {QStringLiteral("layers"), QJsonArray{target}}});
        if (added.ok()) {
            comp = model::Id(added.value.value(QStringLiteral("comp")).toInteger());
            layer = model::Id(added.value.value(QStringLiteral("layers"))
                                  .toArray()
                                  .first()
                                  .toObject()
                                  .value(QStringLiteral("id"))
                                  .toInteger());
        }
        error = added.error;
    }

    headless::Session session;
    headless::McpServer server;
    model::Id comp = 0;
    model::Id layer = 0;
    QString error;
};

// Edit i moves the layer to a position of its own, so every edit changes the project.
QJsonValue positionOf(int i)
{
    return QJsonArray{double(i % 1920), double((i * 7) % 1080)};
}

// Times each of kEdits edits; counters: mean ms per edit over the first and the last kWindow, history entries and
// the growth of the resident set across the edits.
void timeEdits(benchmark::State& state, const std::function<bool(ServedSession&, int)>& edit)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto served = std::make_unique<ServedSession>();
        if (!served->error.isEmpty() || served->layer == 0) {
            state.SkipWithError(("set-up failed: " + served->error).toStdString().c_str());
            return;
        }
        // Freed heap of earlier runs goes back first, so the growth is what the edits keep.
        malloc_trim(0);
        const double rssBefore = residentBytes();
        std::vector<double> ms(kEdits);
        state.ResumeTiming();
        for (int i = 0; i < kEdits; ++i) {
            const Clock::time_point start = Clock::now();
            if (!edit(*served, i)) {
                state.SkipWithError("an edit failed");
                return;
            }
            ms[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
        state.PauseTiming();
        double first = 0.0;
        double last = 0.0;
        for (int i = 0; i < kWindow; ++i) {
            first += ms[i];
            last += ms[kEdits - kWindow + i];
        }
        state.counters["firstMsPerEdit"] = first / kWindow;
        state.counters["lastMsPerEdit"] = last / kWindow;
        state.counters["historyEntries"] = double(served->session.project()->historyLabels().size());
        state.counters["rssGrowthMiB"] = (residentBytes() - rssBefore) / (1024.0 * 1024.0);
        served.reset();
        state.ResumeTiming();
    }
}

// One request line answered by the server itself; the answer's size as a counter.
void mcpHandle(benchmark::State& state, const char* method)
{
    ServedSession served;
    const QByteArray line = request(1, QString::fromLatin1(method));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray answer = served.server.handle(line);
        bytes = answer.size();
        benchmark::DoNotOptimize(answer.constData());
    }
    state.counters["answerBytes"] = double(bytes);
}
BENCHMARK_CAPTURE(mcpHandle, ping, "ping")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(mcpHandle, toolsList, "tools/list")->Unit(benchmark::kMicrosecond);

// A ping written to the running program's standard input until its answer line is read back: the reader thread,
// the hand-over to the main thread, the answer and its flush. A fixed count, so the program starts once, outside the
// timing.
void mcpPipedPingRoundTrip(benchmark::State& state)
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR", "FRAYLINE_CLI_SETTINGS_DIR"}) {
        const QString folder = QDir(root.path()).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), folder);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(FRAYLINE_CLI_PATH), {QStringLiteral("mcp")});
    if (!process.waitForStarted(10000)) {
        state.SkipWithError("frayline-cli mcp did not start");
        return;
    }
    const QByteArray line = request(1, QStringLiteral("ping")) + '\n';
    const auto roundTrip = [&] {
        process.write(line);
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(10000))
                return false;
        }
        benchmark::DoNotOptimize(process.readLine());
        return true;
    };
    // The first answer waits for the program's start-up.
    if (!roundTrip()) {
        state.SkipWithError("no answer within 10 s");
        return;
    }
    for (auto _ : state) {
        if (!roundTrip()) {
            state.SkipWithError("no answer within 10 s");
            return;
        }
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(10000))
        process.kill();
}
BENCHMARK(mcpPipedPingRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2000);

// 1000 tools/call lines of set_properties, each one undo step, through the server as an agent sends them.
void mcpSetProperties1000Lines(benchmark::State& state)
{
    std::vector<QByteArray> lines;
    lines.reserve(kEdits);
    for (int i = 0; i < kEdits; ++i) {
        const QJsonObject entry{{QStringLiteral("layer"), QStringLiteral("Target")},
                                {QStringLiteral("path"), QStringLiteral("transform.position")},
                                {QStringLiteral("value"), positionOf(i)}};
        const QJsonObject arguments{{QStringLiteral("comp"), QStringLiteral("Main")},
                                    {QStringLiteral("properties"), QJsonArray{entry}}};
        lines.push_back(request(
            i + 2, QStringLiteral("tools/call"),
            {{QStringLiteral("name"), QStringLiteral("set_properties")}, {QStringLiteral("arguments"), arguments}}));
    }
    timeEdits(state, [&](ServedSession& served, int i) {
        const QByteArray answer = served.server.handle(lines[i]);
        return !answer.isEmpty() && !answer.contains("\"isError\":true");
    });
}
BENCHMARK(mcpSetProperties1000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: the same 1000 values through the document's spec reader, one edit each, no tool or protocol around it.
void projectSetPropertiesFromSpec1000(benchmark::State& state)
{
    std::vector<QJsonObject> specs;
    specs.reserve(kEdits);
    for (int i = 0; i < kEdits; ++i)
        specs.push_back(
            {{QStringLiteral("transform.position"), QJsonObject{{QStringLiteral("value"), positionOf(i)}}}});
    timeEdits(state, [&](ServedSession& served, int i) {
        return served.session.project()->setPropertiesFromSpec(served.comp, served.layer, specs[i]);
    });
}
BENCHMARK(projectSetPropertiesFromSpec1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
