// The checks every footage reader makes before it opens a file.
#pragma once

#include <QString>

namespace qv::media::detail {

// "File not found: %1" (the path as given) for a missing file or a folder, "The file is empty: %1" (the file
// name) for zero bytes; empty when the file may be read.
QString footageFileError(const QString& path);

} // namespace qv::media::detail
