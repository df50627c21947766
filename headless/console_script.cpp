#include "headless/console_script.h"

#include "core/stop_signal_watcher.h"
#include "headless/command_line.h"
#include "headless/console_io.h"
#include "headless/console_project.h"
#include "headless/headless_text_p.h"
#include "headless/mcp_results.h"
#include "headless/mcp_server.h"
#include "headless/session.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace qv::headless {

namespace {

// The calls of a script: an array as it stands, or one object with a "tool" member. Empty for anything else.
QJsonArray scriptCalls(const QJsonDocument& document)
{
    if (document.isArray())
        return document.array();
    if (document.isObject() && document.object().contains(QLatin1String("tool")))
        return QJsonArray{document.object()};
    return QJsonArray();
}

QString compactLine(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

QJsonObject guardedToolCall(Session& session, const std::function<QJsonObject()>& call)
{
    QString text;
    try {
        return call();
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // The session's own guards have closed any batch the call opened; a handler set for it must not outlive it.
    session.setProgressHandler({});
    return toolResult(text.isEmpty() ? headlessText("Internal error.") : text, true);
}

int cmdRun(QStringList args, Session& session, McpServer& server)
{
    bool missingValue = false;
    const std::optional<QString> project = takeOption(args, QStringLiteral("--project"), &missingValue);
    const bool keepGoing = args.removeAll(QStringLiteral("--keep-going")) > 0;
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")) || missingValue) {
        printError(headlessText(
            "run takes one script file: frayline-cli run SCRIPT.json [--project FILE.qvfray] [--keep-going]"));
        return 2;
    }

    const QString scriptPath = args.first();
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(headlessText("Cannot read %1").arg(QDir::toNativeSeparators(scriptPath)));
        return 1;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QJsonArray calls = scriptCalls(document);
    const bool parsed = parseError.error == QJsonParseError::NoError;
    if (!parsed || calls.isEmpty()) {
        printError(headlessText("%1: expected a JSON list of tool calls [{\"tool\": ..., \"arguments\": {...}}]%2")
                       .arg(QDir::toNativeSeparators(scriptPath),
                            parsed ? QString() : QStringLiteral(" (%1)").arg(parseError.errorString())));
        return 2;
    }

    // SIGINT and SIGTERM stop a render under way as the queue's own stop does, which takes its files away; a picture
    // rendering on this thread reads the raised flag; and no further call starts. The process then ends the normal
    // way, so the session goes and its locks with it.
    const core::StopSignalWatcher stopSignals([&session] { session.requestCancel(); });
    session.setStopFlag(stopSignals.flag());
    const QString stoppedText = headlessText("Run stopped.");

    const bool opened = openOrStartProject(session, project.value_or(QString()));
    if (stopSignals.received()) {
        printError(stoppedText);
        return 1;
    }
    if (!opened)
        return 1;

    int exitCode = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const int step = int(i) + 1;
        const QJsonObject call = calls.at(i).toObject();
        const QString tool = call.value(QLatin1String("tool")).toString();
        const QJsonObject arguments = call.value(QLatin1String("arguments")).toObject();

        const QJsonObject result = guardedToolCall(session, [&] { return server.callTool(tool, arguments); });
        const bool failed = resultIsError(result);
        const QString text = resultText(result);

        QJsonObject line{
            {QStringLiteral("step"), step}, {QStringLiteral("tool"), tool}, {QStringLiteral("ok"), !failed}};
        if (failed) {
            line.insert(QStringLiteral("error"), text);
        } else {
            line.insert(QStringLiteral("result"), resultValue(text));
        }
        // Nobody would see what the later calls do: the run ends here, as when a call fails.
        if (!printOut(compactLine(line))) {
            printError(stdoutFailureText());
            return 1;
        }
        if (stopSignals.received()) {
            printError(stoppedText);
            return 1;
        }

        if (failed) {
            exitCode = 1;
            if (!keepGoing) {
                printError(headlessText("Step %1 (%2) failed: %3").arg(QString::number(step), tool, text));
                return 1;
            }
        }
    }
    return exitCode;
}

} // namespace qv::headless
