/*
 * Prepares the windowed program's start-up from its environment and command line.
 * useSettingsFolderFromEnvironment runs before the application object exists and sends settings
 * into an INI folder; its result, together with userName, goes into instanceKey, so an isolated
 * run and a normal one never share a key. absoluteArguments and firstProjectArgument turn the
 * command line into absolute paths, so another process can use them whatever its working folder.
 * queueFirstAction defers the first open or recovery offer until the event loop runs.
 */
#include "app/startup.h"

#include "services/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <pwd.h>
#include <unistd.h>

namespace qv::ui {

namespace {

bool isOption(const QString& argument)
{
    return argument.startsWith(QLatin1Char('-'));
}

} // namespace

bool useSettingsFolderFromEnvironment()
{
    // An unset variable and an empty one both leave the mode off.
    const QString folder = qEnvironmentVariable("FRAYLINE_SETTINGS_DIR");
    if (folder.isEmpty())
        return false;
    // A folder that cannot be made still keeps the mode on; writes then fail, and the window says so once.
    QDir().mkpath(folder);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // Test mode sends standard locations to Qt's test folders, so this run also leaves the user's
    // real cache and data alone.
    QStandardPaths::setTestModeEnabled(true);
    return true;
}

QString userName()
{
    const QString fromEnvironment = qEnvironmentVariable("USERNAME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Used only when USERNAME is missing or empty; a user id with no password entry gives an empty
    // name.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? QFile::decodeName(entry->pw_name) : QString();
}

QString instanceKey(const QString& user, bool settingsFolderMode)
{
    // For example, user "u1" in the settings-folder mode gets the prefix, "u1" and "-hermetic", so
    // that run neither hands off to nor takes from a normal one.
    QString key = QLatin1String("QuorvaneFrayline-") + user;
    if (settingsFolderMode)
        key += QLatin1String("-hermetic");
    return key;
}

QStringList absoluteArguments(QStringList arguments)
{
    // Index 0 is the program path and is never rewritten.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isOption(arguments[i]))
            continue;
        const QFileInfo info(arguments[i]);
        // An argument that names nothing on disk, such as a file not yet made, passes on
        // unchanged.
        if (info.exists())
            arguments[i] = info.absoluteFilePath();
    }
    return arguments;
}

QString firstProjectArgument(const QStringList& arguments)
{
    const QString extension = services::Session::projectFileExtension();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isOption(arguments[i]))
            continue;
        const QFileInfo info(arguments[i]);
        // A folder named like a project is no project to open.
        if (info.suffix().compare(extension, Qt::CaseInsensitive) == 0 && info.isFile())
            return info.absoluteFilePath();
    }
    return QString();
}

void queueFirstAction(QObject* context, const QString& projectPath, std::function<void(const QString&)> openProject,
                      std::function<void()> offerRecovery)
{
    // A zero delay runs on the first turn of the event loop; with context as the receiver, the
    // call is dropped when context is destroyed first.
    QTimer::singleShot(0, context,
                       [projectPath, openProject = std::move(openProject), offerRecovery = std::move(offerRecovery)] {
                           // No project on the command line means the recovery offer runs instead
                           // of an open.
                           if (projectPath.isEmpty()) {
                               if (offerRecovery)
                                   offerRecovery();
                           } else if (openProject) {
                               openProject(projectPath);
                           }
                       });
}

} // namespace qv::ui
