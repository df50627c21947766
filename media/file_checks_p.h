// The checks every footage reader makes before it opens a file.
#pragma once

#include <QString>

namespace qv::media::detail {

// regularFileError's refusal (a missing path, a folder, a device, FIFO or socket), else "The file is empty: %1"
// (the file name) for zero bytes; empty when the file may be read.
QString footageFileError(const QString& path);

} // namespace qv::media::detail
