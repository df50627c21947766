// One render-queue entry and its status names.
#pragma once

#include "model/id.h"
#include "services/output_module.h"
#include "services/render_settings.h"

#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>

namespace qv::services {

// What a run does when the output already exists.
enum ConflictPolicy : int {
    ConflictIncrement,
    ConflictOverwrite,
    ConflictSkip,
};

enum RenderStatus : int {
    StatusQueued,
    StatusRendering,
    StatusDone,
    StatusFailed,
    StatusStopped,
    StatusNeedsOutput,
    StatusSkipped,
};

struct RenderItem
{
    model::Id id = 0;
    model::Id comp = 0;
    QString compName;
    RenderSettings settings;
    OutputModule output;
    // The output path template, with file-name tokens.
    QString path;
    ConflictPolicy conflict = ConflictIncrement;
    // Computed from the render range; not stored.
    QSize outputSize;
    RenderStatus status = StatusQueued;
    // What the last run wrote: a file or a sequence pattern.
    QString resolvedPath;
    QStringList log;
    QDateTime started;
    QDateTime finished;
    qint64 framesTotal = 0;
    qint64 framesDone = 0;
    double elapsedSeconds = 0.0;
    // A passing remark shown beside the status; never stored.
    QString note;

    friend bool operator==(const RenderItem&, const RenderItem&) = default;
};

// "Queued", "Needs Output", …; empty for an unknown status.
QString renderStatusName(int status);

} // namespace qv::services
