/*
 * Starts the desktop application. It sets the application identity, makes sure a runtime folder
 * exists and creates the QApplication. It then tries to hand the absolute command-line arguments
 * to an instance already running under the same user and settings-folder mode, and exits if that
 * works or if that instance does not answer. Otherwise it loads the preferences, applies the
 * theme, builds the main window wired to later instances' messages and to stop signals, and queues
 * the first action before entering the event loop.
 */
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "core/runtime_directory.h"
#include "core/stop_signal_watcher.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

#include <signal.h>

using namespace qv::ui;

int main(int argc, char** argv)
{
    // Qt requires the rounding policy to be set before the QApplication below is constructed.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quorvane.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Frayline"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    const bool settingsFolderMode = useSettingsFolderFromEnvironment();
    // Without XDG_RUNTIME_DIR the single-instance socket and Qt itself would have no private runtime folder.
    qv::core::provideRuntimeDirectory();

    QApplication app(argc, argv);
    Theme::initResources();
    QApplication::setWindowIcon(Theme::appIcon());

    // The key joins the user name and the settings-folder mode, so another user or the other mode
    // does not count as the running instance.
    SingleInstance instance(instanceKey(userName(), settingsFolderMode));
    // Relative paths are made absolute because a running instance resolves them against its own
    // working folder.
    const QStringList arguments = absoluteArguments(QCoreApplication::arguments());
    // True means the running instance took the arguments, so this process ends successfully
    // without opening a window.
    if (instance.sendToRunningInstance(arguments))
        return 0;
    // An instance that exists but gave no answer ends this start with exit code 1 instead of
    // running a second copy.
    if (instance.handOffFailed()) {
        const QString message =
            QCoreApplication::translate("qv::ui", "Frayline is already running but did not answer.");
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return 1;
    }

    const Preferences preferences = Preferences::load();
    // Only the value "light" picks the light theme; any other stored value picks the other one.
    Theme::apply(&app, preferences.theme == QLatin1String("light"));

    MainWindow window;
    QObject::connect(&instance, &SingleInstance::messageReceived, &window, &MainWindow::handleInstanceMessage);
    window.setUpdateChecksAllowed(true);
    // A logout or shutdown sends SIGTERM, a closed terminal SIGHUP, Ctrl-C in it SIGINT: each ends the program as a
    // quit that asks nothing, with the unsaved work kept for the next start.
    const qv::core::StopSignalWatcher stopSignals(
        [&window] {
            QString error;
            const bool kept = window.quitWithoutPrompts(&error);
            if (!kept) {
                const QString message =
                    QCoreApplication::translate("qv::ui", "The unsaved work could not be kept: %1").arg(error);
                std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            }
            // Ends the event loop, with exit code 1 only when the unsaved work could not be kept.
            QCoreApplication::exit(kept ? 0 : 1);
        },
        {SIGINT, SIGTERM, SIGHUP});
    window.show();
    queueFirstAction(
        &window, firstProjectArgument(arguments), [&window](const QString& path) { window.openProject(path); },
        [&window] { window.offerRecovery(); });
    return QApplication::exec();
}
