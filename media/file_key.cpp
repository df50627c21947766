#include "media/file_key.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QTimeZone>

namespace qv::media {

FileKey fileKey(const QString& path)
{
    const QFileInfo info(path);
    FileKey key;
    key.path = QDir::cleanPath(info.absoluteFilePath());
    if (info.exists() && info.isFile()) {
        key.size = info.size();
        key.modified = info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    }
    return key;
}

quint64 fileKeyHash(const FileKey& key)
{
    // Linux file systems tell letter case apart, so the path is hashed as it is.
    quint64 h = quint64(qHash(key.path, size_t(0x9e3779b97f4a7c15ULL)));
    h ^= quint64(key.size) * 0xff51afd7ed558ccdULL;
    const quint64 rotated = (h << 21) | (h >> 43);
    return rotated ^ (quint64(key.modified) * 0xc4ceb9fe1a85ec53ULL);
}

} // namespace qv::media
