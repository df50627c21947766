// Footage interpretation and the answers of relinking and the status check.
#pragma once

#include "model/frame_rate.h"
#include "model/id.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv::model {
struct ItemFootage;
class ProjectSnapshot;
} // namespace qv::model

namespace qv::services {

struct FootageInterpretation
{
    bool frameRateOverridden = false;
    model::FrameRate frameRateOverride;
    // 0 ignore, 1 straight, 2 premultiplied.
    int alphaMode = 1;
    QColor matteColor = Qt::black;
    int loopCount = 1;
    double startTimecode = 0.0;

    static FootageInterpretation fromFootage(const model::ItemFootage& footage);
};

struct RelinkResult
{
    bool ok = false;
    QString message;
    QList<model::Id> relinked;
    QList<model::Id> stillMissing;
};

struct FootageStatus
{
    // Footage whose file is not there, marked before or not.
    QList<model::Id> missing;
    // Marked missing, and the file is there again.
    QList<model::Id> found;
    // Found through the path relative to the project file.
    QList<model::Id> relocated;
    QList<model::Id> newlyMissing;
    // Read again because the file changed on disk since it was last probed (a re-export under the same name).
    QList<model::Id> reread;
    // Changed on disk and cannot be read now: marked unreadable.
    QList<model::Id> unreadable;
};

// The warning lines a render or a frame of the composition gets from a refresh: one for each file of its footage
// (nested compositions' included) read again because it changed on disk.
QStringList footageRefreshWarnings(const FootageStatus& status, const model::ProjectSnapshot& snapshot,
                                   model::Id composition);

// The probed record with the old record's interpretation carried over; relativePath against the project folder, or
// empty without one.
model::ItemFootage carryInterpretation(const model::ItemFootage& probed, const model::ItemFootage& old,
                                       const QString& projectFolder);

} // namespace qv::services
