// The checks every output of a project makes before it writes: never over the files the project reads.
#pragma once

#include "model/project_data.h"

#include <QString>

namespace qv::services {

// Why path must not be written as an output: it is the project file itself or a footage file of the project,
// compared as canonical paths. Empty when it may be written; a path that does not exist yet is never an input.
QString outputOverInputProblem(const QString& path, const QString& projectPath, const model::ProjectSnapshot& snapshot);

} // namespace qv::services
