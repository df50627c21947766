#include "core/runtime_directory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::core {

namespace {

// Empty when the user has no entry, as in Qt's own fallback.
QString effectiveUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return QString();
    return QFile::decodeName(found->pw_name);
}

} // namespace

QString fallbackRuntimeDirectory()
{
    return QDir::tempPath() + QLatin1String("/runtime-") + effectiveUserName();
}

bool makePrivateRuntimeDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    // Creating first, rather than looking first, leaves no gap for someone else to put a folder or link there.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return false;
    // A umask may have taken bits from the new folder too; then it is refused like any other.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

bool provideRuntimeDirectory()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return true;
    const QString folder = fallbackRuntimeDirectory();
    if (!makePrivateRuntimeDirectory(folder))
        return false;
    return qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

} // namespace qv::core
