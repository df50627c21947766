// Reading a file an agent names, when only a regular file of bounded size may be read.
#pragma once

#include <QByteArray>
#include <QString>

namespace qv::headless {

// The largest SVG file add_layers reads.
inline constexpr qint64 kSvgFileLimit = qint64(32) * 1024 * 1024;

// Reads the whole file into *bytes when it is a regular file (after symbolic links) of at most limit bytes; never
// blocks on a pipe or a device and never reads more than limit + 1 bytes. Else false and why in *reason.
bool readRegularFile(const QString& path, qint64 limit, QByteArray* bytes, QString* reason);

} // namespace qv::headless
