// The identity of a file on disk: path, size and modification time.
#pragma once

#include <QString>

namespace qv::media {

struct FileKey
{
    QString path;        // absolute and cleaned
    qint64 size = -1;    // -1 when missing or not a regular file
    qint64 modified = 0; // milliseconds since the epoch, UTC; 0 when missing
};

FileKey fileKey(const QString& path);
// Stable within one process only. Paths are compared exactly: Shot/a.png and shot/a.png are two files.
quint64 fileKeyHash(const FileKey& key);

} // namespace qv::media
