// Rendering one render-queue item to its output file, apart from the queue object so that it can run on its own.
#pragma once

#include "services/render_queue.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qv::render {
class FootageProvider;
class Renderer;
struct RenderRequest;
struct RenderResult;
} // namespace qv::render

namespace qv::services {

class JobGroup;
class TaskManager;

// The audio sample frames due by the end of the first `frames` frames at the rate. Each frame step writes the
// difference to the previous step, so fractional rates never drift.
qint64 audioSamplesDue(qint64 frames, const model::FrameRate& rate, int sampleRate);

// What rendering an item borrows from its queue; everything pointed to outlives the call. The hooks are called on
// the rendering thread, in the order started, then progress and preview as frames are written.
struct ItemRenderContext
{
    render::Renderer* renderer = nullptr;
    render::FootageProvider* provider = nullptr;
    JobGroup* jobs = nullptr;
    int framesInFlight = 1;
    // The queue's flags; the render waits on wake under mutex while paused and not stopped.
    const std::atomic<bool>* stop = nullptr;
    const std::atomic<bool>* paused = nullptr;
    std::mutex* mutex = nullptr;
    std::condition_variable* wake = nullptr;
    TaskManager* tasks = nullptr;
    quint64 taskId = 0;
    // Where the item stands in its run, for the task's progress.
    int index = 0;
    int count = 1;
    // The open project's file, which the output must never replace.
    QString projectPath;
    // What the footage check before the run found for this item (files read again), logged as its first warnings.
    QStringList footageWarnings;

    std::function<void(const QString& outputPath, qint64 frameCount, const QDateTime& started)> started;
    std::function<void(const RenderProgress& progress)> progress;
    std::function<void(qint64 frame, const QImage& image)> preview;
    // Whether anybody shows the previews now; empty counts as yes. A reduced copy of every half second's frame is
    // costly at large sizes, and the command line shows none.
    std::function<bool()> previewWanted;
    // Renders one frame on a pool thread; empty means the renderer's own render. Lets a caller stand in for the
    // renderer where a real render cannot be made to misbehave on cue.
    std::function<render::RenderResult(const render::RenderRequest& request)> renderFrame;
    // A frame that the renderer can tell, before rendering, shows the same picture as the one before is neither
    // rendered nor converted again: the previous picture is written once more. Only with the renderer's own render.
    bool repeatIdenticalFrames = true;
    // When set, receives how many frames were written that way.
    qint64* framesRepeated = nullptr;
};

// Renders the item to outputPath (its template already expanded) and says how it ended. started is when the
// render began; the output is complete or absent when this returns.
Outcome renderItem(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& outputPath,
                   const QDateTime& started, const ItemRenderContext& context);

} // namespace qv::services
