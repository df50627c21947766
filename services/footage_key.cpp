/*
 * Builds the one path key that footage services compare files by.
 */
#include "services/footage_key.h"

#include <QDir>
#include <QFileInfo>

namespace qv::services {

QString footageKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace qv::services
