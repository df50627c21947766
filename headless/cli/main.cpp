#include "headless/command_line.h"
#include "headless/console_io.h"
#include "headless/console_renders.h"
#include "headless/session.h"

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

using namespace qv::headless;

namespace {

using Handler = int (*)(QStringList args, Session& session);

int notAvailable(const QString& word)
{
    printError(QStringLiteral("The command '%1' is not available in this build.").arg(word));
    return 1;
}

int cmdRunUnavailable(QStringList, Session&)
{
    return notAvailable(QStringLiteral("run"));
}

int cmdMcpUnavailable(QStringList, Session&)
{
    return notAvailable(QStringLiteral("mcp"));
}

// The command words, matched exactly.
Handler handlerFor(const QString& word)
{
    if (word == QLatin1String("run"))
        return cmdRunUnavailable;
    if (word == QLatin1String("render"))
        return cmdRender;
    if (word == QLatin1String("frame"))
        return cmdFrame;
    if (word == QLatin1String("mcp"))
        return cmdMcpUnavailable;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(messageHandler);
    // The console program never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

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
    // One session per command, gone before the application object.
    Session session;
    return handler(args, session);
}
