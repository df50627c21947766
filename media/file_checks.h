// What a footage path names on disk, told without opening it.
#pragma once

#include <QString>

namespace qv::media {

// By stat(2): a symbolic link counts as what it points to, so a dangling one is missing.
enum class PathKind { Missing, RegularFile, Folder, Special };

PathKind pathKind(const QString& path);

// Empty for a regular file; otherwise "File not found: %1", "%1 is a folder, not a file." or "%1 is not a regular
// file." (a device, FIFO or socket), %1 the path as given.
QString regularFileError(const QString& path);

} // namespace qv::media
