/*
 * Checks an output path before anything is written to it. outputOverInputProblem compares the
 * path's canonical form with the project file and with the path of every footage item in the
 * snapshot. outputFileProblem rejects an existing path that is not a regular file.
 */
#include "services/output_targets.h"

#include "model/item.h"
#include "services/services_text_p.h"

#include <QDir>
#include <QFileInfo>

namespace qv::services {

QString outputOverInputProblem(const QString& path, const QString& projectPath, const model::ProjectSnapshot& snapshot)
{
    // Links resolved, so another name for the same file is caught too.
    const QString target = QFileInfo(path).canonicalFilePath();
    // A path that cannot be canonicalised ends the check here, before any other path is resolved.
    if (target.isEmpty())
        return QString();
    const QString shown = QDir::toNativeSeparators(path);
    if (!projectPath.isEmpty() && QFileInfo(projectPath).canonicalFilePath() == target)
        return serviceText("The output %1 is the project file itself; choose another name.").arg(shown);
    for (const auto& item : snapshot->items) {
        // Only footage items that have a path can collide with the output; other item types are
        // skipped.
        if (item->type != model::ItemTypeFootage || item->footage.path.isEmpty())
            continue;
        if (QFileInfo(item->footage.path).canonicalFilePath() == target)
            return serviceText("The output %1 is footage of this project; choose another name.").arg(shown);
    }
    return QString();
}

QString outputFileProblem(const QString& path)
{
    const QFileInfo existing(path);
    // QFileInfo::exists and isFile follow links, so a link is judged by what it points to.
    return existing.exists() && !existing.isFile() ? serviceText("not a regular file") : QString();
}

} // namespace qv::services
