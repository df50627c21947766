/*
 * Classifies a footage path by stat alone and turns anything but a non-empty regular file into a
 * translated refusal. pathKind decides the kind, regularFileError words it, and footageFileError
 * adds the zero-byte check every reader makes.
 */
#include "media/file_checks.h"

#include "media/file_checks_p.h"
#include "media/media_text_p.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace qv::media {

PathKind pathKind(const QString& path)
{
    // stat, never open: opening a FIFO waits for a writer, and reading a device may never end.
    struct stat status;
    // An empty path and any stat failure, such as a name that does not exist or a dangling link,
    // both count as missing.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return PathKind::Missing;
    if (S_ISREG(status.st_mode))
        return PathKind::RegularFile;
    if (S_ISDIR(status.st_mode))
        return PathKind::Folder;
    return PathKind::Special;
}

QString regularFileError(const QString& path)
{
    switch (pathKind(path)) {
    case PathKind::RegularFile:
        return QString();
    case PathKind::Folder:
        return detail::tr("%1 is a folder, not a file.").arg(path);
    case PathKind::Special:
        return detail::tr("%1 is not a regular file.").arg(path);
    case PathKind::Missing:
        break;
    }
    return detail::tr("File not found: %1").arg(path);
}

namespace detail {

QString footageFileError(const QString& path)
{
    const QString refused = regularFileError(path);
    if (!refused.isEmpty())
        return refused;
    const QFileInfo info(path);
    // Only reached for a regular file, so this is its byte count and 0 means empty.
    if (info.size() == 0)
        return tr("The file is empty: %1").arg(info.fileName());
    return QString();
}

} // namespace detail

} // namespace qv::media
