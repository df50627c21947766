#include "core/runtime_directory.h"
#include "headless/command_line.h"
#include "headless/console_io.h"
#include "headless/console_mcp.h"
#include "headless/console_renders.h"
#include "headless/console_script.h"
#include "headless/headless_text_p.h"
#include "headless/mcp_server.h"
#include "headless/session.h"
#include "services/settings.h"

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

#include <signal.h>

using namespace qv::headless;

namespace {

using Handler = int (*)(QStringList args, Session& session, McpServer& server);

int runRender(QStringList args, Session& session, McpServer&)
{
    return cmdRender(std::move(args), session);
}

int runFrame(QStringList args, Session& session, McpServer&)
{
    return cmdFrame(std::move(args), session);
}

// The command words, matched exactly.
Handler handlerFor(const QString& word)
{
    if (word == QLatin1String("run"))
        return cmdRun;
    if (word == QLatin1String("render"))
        return runRender;
    if (word == QLatin1String("frame"))
        return runFrame;
    if (word == QLatin1String("mcp"))
        return cmdMcp;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(messageHandler);
    // A reader that went away (a closed pipe, an agent that quit) makes writes fail instead of killing the process
    // with the project's lock still in place.
    ::signal(SIGPIPE, SIG_IGN);
    // The console program never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Choosing the platform plugin looks into the runtime folder; without XDG_RUNTIME_DIR Qt announces its fallback
    // with a warning, which the handler would pass on to standard error ahead of this program's own lines.
    qv::core::provideRuntimeDirectory();

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane LLC"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvane.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Frayline CLI"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    const QString settingsDir = qEnvironmentVariable("FRAYLINE_CLI_SETTINGS_DIR");
    if (!settingsDir.isEmpty()) {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
        QStandardPaths::setTestModeEnabled(true);
    }
    // A settings file that cannot be written is said once on standard error; the command goes on without it.
    qv::services::settings::setWriteFailureReporter(printError);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        printOut(usageText());
        return 2;
    }
    const QString first = args.first();
    if (first == QLatin1String("help") || first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printOut(usageText());
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("version")) {
        printOut(QStringLiteral("frayline-cli 1.0.0"));
        return 0;
    }
    args.removeFirst();
    const Handler handler = handlerFor(first);
    if (!handler) {
        printError(QStringLiteral("Unknown command '%1'.\n\n%2").arg(first, usageText()));
        return 2;
    }
    // Begun before the session is made, so that and the reading of the project overlap it.
    const CommandWarmUp warmUp(first, args);
    // One session and server per command, both gone before the application object. Only mcp sends notifications:
    // they share standard output with its answers.
    Session session;
    McpServer server(session, first == QLatin1String("mcp") ? McpServer::NotificationWriter(writeStdoutLine)
                                                            : McpServer::NotificationWriter());
    // Whatever escapes a command still unwinds through here, so the session goes and its locks with it.
    try {
        return handler(args, session, server);
    } catch (...) {
    }
    printError(headlessText("Internal error."));
    return 1;
}
