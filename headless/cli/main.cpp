#include "headless/command_line.h"
#include "headless/console_io.h"

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>

using namespace qv::headless;

namespace {

const QStringList& commandWords()
{
    static const QStringList words{QStringLiteral("run"), QStringLiteral("render"), QStringLiteral("frame"),
                                   QStringLiteral("mcp")};
    return words;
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
    if (!commandWords().contains(first)) {
        printError(QStringLiteral("Unknown command '%1'.\n\n%2").arg(first, usageText()));
        return 2;
    }
    // The commands arrive with the headless session; until then a known command cannot run.
    printError(QStringLiteral("The command '%1' is not available in this build.").arg(first));
    return 1;
}
