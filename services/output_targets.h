// The checks every output of a project makes before it writes: never over the files the project reads.
#pragma once

#include "model/project_data.h"

#include <QString>

namespace qv::services {

// Why path must not be written as an output: it is the project file itself or a footage file of the project,
// compared as canonical paths. Empty when it may be written; a path that does not exist yet is never an input.
QString outputOverInputProblem(const QString& path, const QString& projectPath, const model::ProjectSnapshot& snapshot);

// "not a regular file" when path names a folder, a device, a FIFO or a link to one; empty when it is missing or a
// regular file. Outputs are renamed into place, which would replace the special file with a regular one.
QString outputFileProblem(const QString& path);

} // namespace qv::services
