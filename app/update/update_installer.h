// UpdateInstaller: hands a verified update file to the system's installer, through a launcher that tests replace.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace qv::update {

// How the installer program is started, detached. Empty: this system has no installer for the update files, and
// the window offers the file instead.
struct InstallerLauncher
{
    std::function<bool(const QString& program, const QStringList& arguments)> launch;
};

InstallerLauncher& installerLauncher();
bool installingSupported();

class UpdateInstaller : public QObject
{
    Q_OBJECT

public:
    explicit UpdateInstaller(QObject* parent = nullptr);

    // True when the installer was started. The digest must be a SHA-256 the file matches.
    bool install(const QString& filePath, const QString& sha256, bool passive);
    static bool fileMatchesSha256(const QString& filePath, const QString& sha256);

signals:
    void installerLaunched();
    void launchFailed(QString reason);
};

} // namespace qv::update
