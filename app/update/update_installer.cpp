/*
 * Starts the system installer on an update file only after the file exists and matches a given
 * SHA-256 digest. One process-wide launcher decides how the installer program starts; if it holds
 * no function, installing is unsupported and install fails. install stops at the first failing
 * check and emits launchFailed with a reason, or emits installerLaunched once msiexec starts.
 */
#include "app/update/update_installer.h"

#include "app/update/update_feed.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace qv::update {

InstallerLauncher& installerLauncher()
{
    // A function-local static, so a launch function set through this reference is the one install
    // later uses.
    static InstallerLauncher launcher;
    return launcher;
}

bool installingSupported()
{
    return bool(installerLauncher().launch);
}

UpdateInstaller::UpdateInstaller(QObject* parent) : QObject(parent) {}

bool UpdateInstaller::install(const QString& filePath, const QString& sha256, bool passive)
{
    const QFileInfo file(filePath);
    if (!file.exists() || !file.isFile()) {
        emit launchFailed(QCoreApplication::translate("qv::update", "MSI file does not exist: %1").arg(filePath));
        return false;
    }
    // Nothing unverified is installed, also when a caller passes no digest.
    if (!isSha256Digest(sha256) || !fileMatchesSha256(filePath, sha256)) {
        emit launchFailed(QCoreApplication::translate("qv::update",
                                                      "MSI hash mismatch \u2014 refusing to install (file may be "
                                                      "corrupted or tampered). Re-download and retry."));
        return false;
    }
    // /passive shows progress only and /quiet shows nothing; /norestart keeps msiexec from
    // restarting the machine.
    const QStringList arguments{QStringLiteral("/i"), filePath,
                                passive ? QStringLiteral("/passive") : QStringLiteral("/quiet"),
                                QStringLiteral("/norestart")};
    const InstallerLauncher& launcher = installerLauncher();
    if (!launcher.launch || !launcher.launch(QStringLiteral("msiexec"), arguments)) {
        emit launchFailed(QCoreApplication::translate(
            "qv::update", "Failed to launch msiexec.exe. Verify it is on PATH and you have permission to invoke it."));
        return false;
    }
    emit installerLaunched();
    return true;
}

bool UpdateInstaller::fileMatchesSha256(const QString& filePath, const QString& sha256)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A read error returns false instead of comparing a partial hash.
    if (!hash.addData(&file))
        return false;
    // toHex gives lowercase digits, so the given digest is lowered first and "AB12…" matches
    // "ab12…".
    return QString::fromLatin1(hash.result().toHex()) == sha256.toLower();
}

} // namespace qv::update
