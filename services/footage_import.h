// What an import is asked to do and what it did.
#pragma once

#include "model/frame_rate.h"
#include "model/id.h"

#include <QList>
#include <QMetaType>
#include <QString>

namespace qv::model {
class Project;
}

namespace qv::services {

struct ImportOptions
{
    // Merge a numbered still with its siblings into one sequence item.
    bool sequences = true;
    // Used only when hasFrameRate is set.
    model::FrameRate frameRate;
    bool hasFrameRate = false;
    // The project folder receiving the new items; 0 is the root.
    model::Id folder = 0;
    bool recursive = true;
    // Files found in a dropped folder go into a new project folder named after it.
    bool createFolders = false;
};

struct ImportEntry
{
    QString path;
    // 0 for failures.
    model::Id itemId = 0;
    // Empty unless failed.
    QString message;
};

struct ImportReport
{
    QList<ImportEntry> imported;
    QList<ImportEntry> alreadyPresent;
    QList<ImportEntry> failed;
    bool cancelled = false;

    // One line for a status bar or a tool answer.
    QString summary() const;
    // Distinct non-zero ids of the imported, then the already present entries.
    QList<model::Id> itemIds() const;
};

// The frame rate given sequences: the options' when given and valid, else the project's sequence rate when valid,
// else 30/1.
model::FrameRate importFrameRate(const ImportOptions& options, const model::Project* project);

} // namespace qv::services

Q_DECLARE_METATYPE(qv::services::ImportReport)
