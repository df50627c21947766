/*
 * Builds private home, XDG, temp and settings folders under one temporary directory, and applies
 * them either to child processes or to this process. TempEnvironment only creates the folders and
 * records name and value pairs. processEnvironment lays those pairs over the system environment
 * for a child. InProcessEnvironment sets them with qputenv, saves what they replaced, and restores
 * it in its destructor. Free helpers read a settings file's identity, make QSettings reparse that
 * file by moving its modification time, apply the same Qt settings in a child, and copy shared
 * files into a folder owned by this process.
 */
#include "support/temp_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>

namespace qv::test {

TempEnvironment::TempEnvironment()
{
    // If the temporary folder could not be made, no variables are recorded and isValid reports
    // false.
    if (!m_root.isValid())
        return;
    const QDir dir(m_root.path());
    const auto folder = [&](const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        dir.mkpath(path);
        return path;
    };
    const auto set = [&](const char* name, const QString& value) {
        m_variables.append({QString::fromLatin1(name), value});
    };
    set("HOME", folder("home"));
    set("XDG_CONFIG_HOME", folder("config"));
    set("XDG_DATA_HOME", folder("data"));
    set("XDG_CACHE_HOME", folder("cache"));
    set("XDG_STATE_HOME", folder("state"));
    const QString runtime = folder("runtime");
    // The runtime folder is made owner-only (read, write and enter) before it is published.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set("XDG_RUNTIME_DIR", runtime);
    set("TMPDIR", folder("tmp"));
    set("FRAYLINE_SETTINGS_DIR", folder("settings"));
    set("FRAYLINE_CLI_SETTINGS_DIR", folder("cli-settings"));
    set("USERNAME", QStringLiteral("frayline-test"));
}

QString TempEnvironment::settingsFolder() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("settings"));
}

QProcessEnvironment TempEnvironment::processEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : m_variables)
        env.insert(name, value);
    // Children run on Qt's offscreen platform, so they need no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

namespace {

// Used by both the in-process environment and adoptInheritedEnvironment, so parent and child set
// the same Qt paths.
void applyQtTestPaths(const QString& settingsFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Frayline Tests"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder);
}

} // namespace

InProcessEnvironment::InProcessEnvironment()
    : m_savedOrganization(QCoreApplication::organizationName()), m_savedFormat(QSettings::defaultFormat()),
      m_savedTestMode(QStandardPaths::isTestModeEnabled())
{
    if (!m_temp.isValid())
        return;
    for (const auto& [name, value] : m_temp.variables()) {
        const QByteArray key = name.toLocal8Bit();
        std::optional<QByteArray> previous;
        // Records whether the variable was set at all, so the destructor unsets a variable that
        // did not exist instead of leaving it empty.
        if (qEnvironmentVariableIsSet(key.constData()))
            previous = qgetenv(key.constData());
        m_savedVariables.append({key, previous});
        qputenv(key.constData(), value.toLocal8Bit());
    }
    applyQtTestPaths(m_temp.settingsFolder());
}

InProcessEnvironment::~InProcessEnvironment()
{
    if (!m_temp.isValid())
        return;
    for (const auto& [key, previous] : m_savedVariables) {
        if (previous)
            qputenv(key.constData(), *previous);
        else
            qunsetenv(key.constData());
    }
    QStandardPaths::setTestModeEnabled(m_savedTestMode);
    QCoreApplication::setOrganizationName(m_savedOrganization);
    QSettings::setDefaultFormat(m_savedFormat);
    // The INI user path is set back to the standard config location.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString settingsFileIdentity()
{
    struct stat status = {};
    if (::stat(QFile::encodeName(QSettings().fileName()).constData(), &status) != 0)
        return QString();
    // Example: device 2049, inode 131 and time 1700000000 s plus 500000000 ns give
    // "2049:131:1700000000.500000000".
    return QStringLiteral("%1:%2:%3.%4")
        .arg(quint64(status.st_dev))
        .arg(quint64(status.st_ino))
        .arg(qint64(status.st_mtim.tv_sec))
        .arg(qint64(status.st_mtim.tv_nsec));
}

void rereadSettingsFromDisk()
{
    const QByteArray file = QFile::encodeName(QSettings().fileName());
    struct stat status = {};
    if (::stat(file.constData(), &status) != 0)
        return;
    // UTIME_OMIT leaves the access time untouched, and only the modification time moves back one
    // second, so Qt sees a changed time.
    struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    times[1].tv_sec -= 1;
    ::utimensat(AT_FDCWD, file.constData(), times, 0);
}

void adoptInheritedEnvironment()
{
    applyQtTestPaths(qEnvironmentVariable("FRAYLINE_SETTINGS_DIR"));
}

QString processCopyOf(const QString& path)
{
    static QTemporaryDir folder;
    static QHash<QString, QString> copies;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (const auto found = copies.constFind(path); found != copies.cend())
        return found.value();
    // A folder per path, so two files of one name stay apart.
    const QString subfolder = QDir(folder.path()).filePath(QString::number(copies.size()));
    const QString copy = QDir(subfolder).filePath(QFileInfo(path).fileName());
    // A failed copy is not cached, so a later call for the same path tries again.
    if (!folder.isValid() || !QDir().mkpath(subfolder) || !QFile::copy(path, copy))
        return {};
    copies.insert(path, copy);
    return copy;
}

} // namespace qv::test
