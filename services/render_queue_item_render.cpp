#include "services/render_queue.h"

#include "core/frame_buffer.h"
#include "core/frame_buffer_pool.h"
#include "core/handed_over_work.h"
#include "core/parallel_rows.h"
#include "media/file_key.h"
#include "media/media_writer.h"
#include "model/composition.h"
#include "model/item.h"
#include "model/layer.h"
#include "render/audio_mix.h"
#include "render/expressions/expression_engine.h"
#include "render/renderer.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/output_paths.h"
#include "services/output_targets.h"
#include "services/physical_memory.h"
#include "services/preview_engine.h"
#include "services/render_queue_item_render_p.h"
#include "services/render_queue_p.h"
#include "services/services_text_p.h"
#include "services/task_manager.h"
#include "services/worker_pool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaObject>
#include <QTemporaryFile>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace qv::services {

namespace {

constexpr int kPreviewSide = 320;
constexpr qint64 kProgressIntervalMs = 100;
constexpr qint64 kPreviewIntervalMs = 500;
// Compositions nest at most this deep before their sound is ignored, as the renderer's nesting limit.
constexpr int kMaxAudioNesting = 32;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void finishOutcome(Outcome& outcome, RenderStatus status, const QString& line, const QElapsedTimer& clock)
{
    outcome.status = status;
    if (!line.isEmpty())
        outcome.log.append(line);
    outcome.finished = QDateTime::currentDateTime();
    outcome.elapsedSeconds = double(clock.elapsed()) / 1000.0;
}

QString errorLine(const QString& text)
{
    return serviceText("Error: ") + text;
}

void appendOnce(QStringList& list, const QString& text)
{
    if (!list.contains(text))
        list.append(text);
}

// Footage whose file differs, once the render is over, from the one the render set out to read: its frames and sound
// may come partly from each, and the log must not call that a clean render.
QStringList footageChangedDuringRender(const model::ProjectSnapshot& snapshot, model::Id comp)
{
    QStringList lines;
    for (const model::Id id : snapshot.footageUsedBy(comp)) {
        const model::Item* source = snapshot.itemById(id);
        const model::ItemFootage& footage = source->footage;
        if (footage.missing || footage.fileSize < 0)
            continue;
        const media::FileKey now = media::fileKey(footage.path);
        if (now.size != footage.fileSize || now.modified != footage.fileModified)
            lines.append(serviceText("Footage \"%1\" changed on disk during the render: the output may hold parts of "
                                     "both files; render again to read the new file whole.")
                             .arg(source->name));
    }
    return lines;
}

void collectWarnings(const render::RenderResult& result, const model::ProjectSnapshot& snapshot, QStringList& messages,
                     QStringList& expressionErrors)
{
    for (const QString& message : result.messages)
        appendOnce(messages, message);
    // A hash has no order of its own; sorted, the log reads the same on every run.
    QList<model::PropertyRef> refs = result.expressionErrors.keys();
    std::sort(refs.begin(), refs.end(), [](const model::PropertyRef& a, const model::PropertyRef& b) {
        if (a.layerId != b.layerId)
            return a.layerId < b.layerId;
        return a.path < b.path;
    });
    for (const model::PropertyRef& ref : refs) {
        // Named as the user knows the layer; its id is of no use to them.
        const model::Layer* layer = snapshot.layerById(ref.compId, ref.layerId);
        appendOnce(expressionErrors, serviceText("Expression error in layer \"%1\", %2: %3")
                                         .arg(layer ? snapshot.layerDisplayName(*layer) : QString(), ref.path,
                                              result.expressionErrors[ref]));
    }
}

media::VideoSettings videoSettingsFor(const OutputModule& module, const RenderRange& range,
                                      const model::Composition& composition)
{
    media::VideoSettings video;
    video.codec = module.format == FormatWav ? media::NoVideoCodec : module.writerVideoCodec();
    const QSize size = module.resize && module.resizeSize.isValid() && !module.resizeSize.isEmpty() ? module.resizeSize
                                                                                                    : range.renderSize;
    video.width = size.width();
    video.height = size.height();
    video.frameRate = range.frameRate;
    video.quality = int(module.quality);
    video.bitRate = module.bitRate;
    video.alpha = module.hasAlpha();
    video.background = composition.background;
    video.sixteenBit = module.sixteenBit;
    video.jpegQuality = module.jpegQuality;
    video.firstFrameNumber = range.firstFrame;
    video.gifPaletteMode = int(module.gifPalette);
    video.gifDitherMode = int(module.gifDither);
    video.gifColours = module.gifColors;
    video.gifLoopCount = module.gifLoopCount;
    video.gifAlphaThreshold = module.gifAlphaThreshold;
    return video;
}

QSize previewSize(const QSize& frame)
{
    QSize size = frame.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

// A frame in flight holds its float picture and about as much again in the renderer's layer buffers, twice over
// for effects.
qint64 bytesPerFrameInFlight(QSize frame)
{
    return qint64(frame.width()) * frame.height() * qint64(4 * sizeof(float)) * 4;
}

// Float pictures of the output size that the frames of a render to file may hold between them beyond the
// renderer's cache before another frame starts. A light composition's frames hold less than a picture each and
// still render side by side; a heavy one's frames, with their layers, mattes and effect buffers, wait for memory
// instead of adding to the peak. The writer's last picture is one of the two.
constexpr int kPicturesInFlight = 2;
// Released pictures the pool keeps for the next frames during a render to file, so they skip fresh pages without
// idle mappings adding to the peak.
constexpr int kPicturesPooled = 2;

qint64 pictureBytes(QSize frame)
{
    return qint64(frame.width()) * frame.height() * qint64(4 * sizeof(float));
}

// A quarter of the memory the process may use is the budget of the frames in flight.
int framesInFlightFor(int wanted, QSize frame)
{
    wanted = std::max(1, wanted);
    const qint64 memory = usableMemory();
    if (memory <= 0 || frame.isEmpty())
        return wanted;
    return int(std::clamp<qint64>(memory / 4 / bytesPerFrameInFlight(frame), 1, wanted));
}

// A frame back from the pool: its render, or word that it repeats the frame before and was not rendered.
struct FrameOutcome
{
    render::RenderResult result;
    bool repeatsPrevious = false;
};

// The frames of one render, taken back in order. Frame workers are long-lived pool jobs, each rendering frame after
// frame on its own thread, so each thread sets up what it needs (its expression engine, its fonts) once. The render
// starts with two workers and adds another whenever the writer has to wait for a frame, up to the frames-in-flight
// limit: a light composition keeps pace with the encoder on one or two threads instead of starting seven, a heavy
// one soon uses them all. Workers render at most one frame more than their number ahead of the writer.
class FramePipeline
{
public:
    FramePipeline(const ItemRenderContext& context, const RenderItem& item, const model::ProjectSnapshot& snapshot,
                  const RenderRange& range, const std::atomic<bool>* cancel)
        : m_context(context), m_range(range), m_limit(framesInFlightFor(context.framesInFlight, range.outputSize)),
          m_poolLimit(std::size_t(std::max<qint64>(0, kPicturesPooled * pictureBytes(range.outputSize)))),
          m_inFlightBudget(kPicturesInFlight * pictureBytes(range.outputSize)),
          m_bytesAtStart(qint64(core::frameBufferBytesInUse()) - cachedBytes())
    {
        m_request.snapshot = snapshot;
        m_request.compId = item.comp;
        m_request.scale = resolutionScale(item.settings.resolution);
        m_request.motionBlur = item.settings.motionBlur;
        m_request.renderGuides = item.settings.guideLayers;
        m_request.framesForOutput = true;
        // Every frame in flight, the one just taken and the one each may ask for, with half a frame for rounding.
        if (range.frameRate.numerator > 0 && range.frameRate.denominator > 0)
            m_request.probationWindow = (m_limit + 2.5) * range.frameRate.denominator / range.frameRate.numerator;
        m_request.cancel = cancel;
        if (context.renderFrame) {
            m_render = context.renderFrame;
        } else {
            render::Renderer* renderer = context.renderer;
            m_render = [renderer](const render::RenderRequest& request) { return renderer->render(request); };
            if (context.repeatIdenticalFrames)
                m_signature = [renderer](const render::RenderRequest& request) {
                    return renderer->frameSignature(request);
                };
        }
    }

    ~FramePipeline() { drain(); }

    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Starts the first workers, once: two where the limit allows, since the encoder takes its first few dozen
    // frames (its look-ahead) as fast as they come, faster than one worker makes them.
    void start()
    {
        const std::lock_guard lock(m_mutex);
        startLocked();
    }

    FrameOutcome takeOldest()
    {
        std::unique_lock lock(m_mutex);
        startLocked();
        if (!oldestReadyLocked()) {
            // The writer is waiting on the render. A worker still on its first frame is still setting up and says
            // nothing yet about the pace.
            if (m_warming == 0 && m_workers < m_limit && m_next < m_range.frameCount && memoryRoomLocked())
                addWorkerLocked();
            m_changed.wait(lock, [this] { return oldestReadyLocked(); });
        }
        FrameOutcome outcome = std::move(*m_slots.front());
        m_slots.pop_front();
        ++m_taken;
        m_changed.notify_all();
        return outcome;
    }

    // Workers still rendering when the render ends are waited for, so none outlives the state it points to.
    void drain()
    {
        std::unique_lock lock(m_mutex);
        m_ending = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_workers == 0; });
        m_slots.clear();
    }

private:
    void startLocked()
    {
        if (m_workers > 0 || m_ending)
            return;
        for (int i = 0; i < std::min(m_limit, 2) && m_next + i < m_range.frameCount; ++i)
            addWorkerLocked();
    }

    bool oldestReadyLocked() const { return !m_slots.empty() && m_slots.front().has_value(); }

    bool roomLocked() const
    {
        return m_next - m_taken < std::min<qint64>(qint64(m_workers) + 1, m_limit) && memoryRoomLocked();
    }

    // A frame may start while the buffers the render holds outside the cache are within the budget, or when no
    // other frame is rendering, so the render always goes on.
    bool memoryRoomLocked() const
    {
        if (m_rendering == 0)
            return true;
        const qint64 held = qint64(core::frameBufferBytesInUse()) - m_bytesAtStart - cachedBytes();
        return held < m_inFlightBudget;
    }

    qint64 cachedBytes() const { return m_context.renderer ? m_context.renderer->cacheStats().bytesUsed : 0; }

    void addWorkerLocked()
    {
        ++m_workers;
        ++m_warming;
        m_context.jobs->submit([this] { work(); }, 0);
    }

    void work()
    {
        bool warming = true;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_ending || m_next >= m_range.frameCount || roomLocked(); });
            if (m_ending || m_next >= m_range.frameCount)
                break;
            const qint64 index = m_next++;
            m_slots.emplace_back();
            ++m_rendering;
            // Several frames render at once, each on a thread of its own: their pixel loops keep to it. A frame that
            // starts alone, as a heavy composition's do while they wait for memory, spreads its rows over the pool.
            std::optional<core::RowsOnThisThread> rowsHere;
            if (m_rendering > 1)
                rowsHere.emplace();
            lock.unlock();
            FrameOutcome outcome = renderFrame(index);
            lock.lock();
            --m_rendering;
            // The writer takes frames in order and only once they are done, so this one is still in the queue.
            m_slots[std::size_t(index - m_taken)] = std::move(outcome);
            if (warming) {
                warming = false;
                --m_warming;
            }
            m_changed.notify_all();
        }
        if (warming)
            --m_warming;
        --m_workers;
        m_changed.notify_all();
    }

    FrameOutcome renderFrame(qint64 index) const
    {
        render::RenderRequest request = m_request;
        const model::FrameRate rate = m_range.frameRate;
        request.time = m_range.startTime + double(index) * rate.denominator / rate.numerator;
        FrameOutcome outcome;
        // A worker must not let an exception reach the pool's thread; a frame that could not be made (memory)
        // comes back without a picture and fails the item.
        try {
            // Both signatures here, so the decision needs no other frame's render.
            if (index > 0 && m_signature) {
                render::RenderRequest previous = request;
                previous.time = m_range.startTime + double(index - 1) * rate.denominator / rate.numerator;
                const QByteArray now = m_signature(request);
                outcome.repeatsPrevious = !now.isEmpty() && now == m_signature(previous);
            }
            if (!outcome.repeatsPrevious)
                outcome.result = m_render(request);
        } catch (...) {
            outcome = FrameOutcome();
        }
        return outcome;
    }

    const ItemRenderContext& m_context;
    const RenderRange& m_range;
    const int m_limit;
    // The buffers the frames in flight release are taken again by the next frames, not unmapped and faulted in anew,
    // but no more than that sits idle in the pool.
    core::FrameBufferPoolLimit m_poolLimit;
    const qint64 m_inFlightBudget;
    // What others held outside the cache before the render began (a viewer's pictures, for one) is not the render's.
    const qint64 m_bytesAtStart;
    render::RenderRequest m_request;
    std::function<render::RenderResult(const render::RenderRequest&)> m_render;
    std::function<QByteArray(const render::RenderRequest&)> m_signature;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // From the oldest frame not yet taken to the newest handed to a worker; empty until that frame is done.
    std::deque<std::optional<FrameOutcome>> m_slots;
    qint64 m_next = 0;
    qint64 m_taken = 0;
    int m_workers = 0;
    // Frames being rendered now.
    int m_rendering = 0;
    // Workers that have not finished their first frame.
    int m_warming = 0;
    bool m_ending = false;
};

} // namespace

qint64 audioSamplesDue(qint64 frames, const model::FrameRate& rate, int sampleRate)
{
    if (frames <= 0 || rate.numerator <= 0 || rate.denominator <= 0 || sampleRate <= 0)
        return 0;
    // Exact in integers: frames x denominator / numerator seconds, times the rate, rounded half up.
    const qint64 scaled = frames * rate.denominator * qint64(sampleRate);
    return (2 * scaled + rate.numerator) / (2 * qint64(rate.numerator));
}

Outcome renderItem(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& outputPath,
                   const QDateTime& started, const ItemRenderContext& context)
{
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    outcome.started = started;
    outcome.status = StatusFailed;

    QString path = outputPath;
    const QStringList problems = renderProblems(item, snapshot, path);
    if (!problems.isEmpty()) {
        for (const QString& problem : problems)
            outcome.log.append(errorLine(problem));
        finishOutcome(outcome, StatusFailed, QString(), clock);
        return outcome;
    }
    if (!context.renderer && !context.renderFrame) {
        finishOutcome(outcome, StatusFailed, errorLine(serviceText("No renderer is available.")), clock);
        return outcome;
    }

    const model::Composition& composition = *snapshot.compositionById(item.comp);
    OutputModule module = item.output;
    module.normalize();
    const RenderRange range = computeRenderRange(item, composition);
    outcome.framesTotal = range.frameCount;

    if (outputExists(path, module, range.firstFrame)) {
        if (item.conflict == ConflictIncrement) {
            const QString free = uniqueOutputPath(path, module, range.firstFrame);
            if (free.isEmpty()) {
                finishOutcome(outcome, StatusFailed,
                              errorLine(serviceText("Every numbered name for %1 is taken.").arg(native(path))), clock);
                return outcome;
            }
            path = free;
        } else if (item.conflict == ConflictSkip) {
            outcome.outputPath = path;
            finishOutcome(outcome, StatusSkipped, serviceText("Skipped: %1 already exists.").arg(native(path)), clock);
            return outcome;
        }
    }
    // Every name the render would rename a finished file onto (each frame's for a sequence), checked on the name
    // finally chosen: no output replaces an input of the project or a folder, device or FIFO.
    const bool sequence = isImageSequence(module.format);
    const qint64 names = sequence ? range.frameCount : 1;
    for (qint64 i = 0; i < names; ++i) {
        const QString file = sequence ? media::sequenceFramePath(path, range.firstFrame + i) : path;
        if (const QString problem = outputOverInputProblem(file, context.projectPath, snapshot); !problem.isEmpty()) {
            finishOutcome(outcome, StatusFailed, errorLine(problem), clock);
            return outcome;
        }
        if (const QString problem = outputFileProblem(file); !problem.isEmpty()) {
            finishOutcome(
                outcome, StatusFailed,
                errorLine(serviceText("The render could not be written to %1: %2").arg(native(file), problem)), clock);
            return outcome;
        }
    }
    outcome.outputPath = path;
    QDir().mkpath(QFileInfo(path).absolutePath());

    const Resolution resolution =
        item.settings.resolution == ResolutionAuto ? ResolutionFull : item.settings.resolution;
    const model::Item* compItem = snapshot.itemById(item.comp);
    const QString compName = compItem ? compItem->name : item.compName;
    const model::FrameRate compRate = composition.frameRate;
    const QString compFps = QString::number(double(compRate.numerator) / compRate.denominator, 'g', 6);
    const QString rangeFps = QString::number(range.frameRate.fps(), 'g', 6);
    outcome.log.append(serviceText("Composition: %1 (%2 x %3, %4 fps)")
                           .arg(compName, QString::number(composition.size.width()),
                                QString::number(composition.size.height()), compFps));
    outcome.log.append(serviceText("Render settings: %1 resolution, %2 frames from %3 s, %4 fps, motion blur %5")
                           .arg(resolutionName(resolution), QString::number(range.frameCount),
                                QString::number(range.startTime, 'g', 8), rangeFps,
                                item.settings.motionBlur ? serviceText("as the composition") : serviceText("off")));
    outcome.log.append(serviceText("Output module: %1, %2 x %3")
                           .arg(module.summary(), QString::number(range.outputSize.width()),
                                QString::number(range.outputSize.height())));
    outcome.log.append(serviceText("Output: %1").arg(native(path)));

    if (context.started)
        context.started(path, range.frameCount, started);

    const media::VideoSettings videoSettings = videoSettingsFor(module, range, composition);
    media::AudioSettings audioSettings;
    audioSettings.codec = module.writerAudioCodec();
    if (module.format != FormatWav && !compositionHasAudio(snapshot, item.comp, 0))
        audioSettings.codec = media::NoAudioCodec;
    const int projectRate = snapshot->settings.sampleRate;
    audioSettings.sampleRate = projectRate < 1 ? 48000 : projectRate;
    audioSettings.bitRate = module.audioBitRate;

    const bool writeVideo = module.format != FormatWav;
    const bool writeAudio = audioSettings.codec != media::NoAudioCodec;
    const QSize frameSize(videoSettings.width, videoSettings.height);
    model::ExpressionEvaluator* evaluator = context.renderer ? context.renderer->expressionEngine() : nullptr;

    // The first frames render, and their threads set up what they need, while the encoder opens; a queue paused
    // or stopped already renders nothing until the loop below lets it.
    std::atomic<bool> cancel{false};
    FramePipeline frames(context, item, snapshot, range, &cancel);
    if (writeVideo && !context.paused->load() && !context.stop->load())
        frames.start();

    auto writer = std::make_unique<media::MediaWriter>();
    if (!writer->open(path, videoSettings, audioSettings)) {
        cancel.store(true);
        frames.drain();
        finishOutcome(outcome, StatusFailed, errorLine(writer->errorString()), clock);
        return outcome;
    }
    outcome.log.append(serviceText("Encoder: %1").arg(writer->encoderDescription()));
    QStringList messages = context.footageWarnings;
    QStringList expressionErrors;
    // Footage whose sound is left out because its file is missing or unreadable: the picture's placeholder says so,
    // but a sound file or a WAV output shows no picture.
    QList<model::Id> silentFootage;
    std::vector<float> audio;
    qint64 samplesWritten = 0;
    bool stopped = false;
    QString error;
    QElapsedTimer progressClock;
    progressClock.start();
    QElapsedTimer previewClock;
    bool previewSent = false;
    // The last picture written, for frames that repeat it.
    core::FrameBuffer previous;
    qint64 repeated = 0;

    for (qint64 i = 0; i < range.frameCount; ++i) {
        {
            std::unique_lock lock(*context.mutex);
            context.wake->wait(lock, [&] { return !context.paused->load() || context.stop->load(); });
        }
        if (context.stop->load()) {
            stopped = true;
            break;
        }

        core::FrameBuffer picture;
        if (writeVideo) {
            FrameOutcome frame = frames.takeOldest();
            render::RenderResult& result = frame.result;
            if (context.stop->load()) {
                stopped = true;
                break;
            }
            if (frame.repeatsPrevious && !previous.isNull()) {
                // The very same buffer, which the writer knows it has just converted.
                picture = previous;
                ++repeated;
            } else if (result.image.isNull() || result.cancelled) {
                // The renderer's own reason, such as a frame too large for memory, says more than the frame number.
                error = result.error.isEmpty() ? serviceText("Frame %1 could not be rendered.").arg(i) : result.error;
                break;
            } else {
                collectWarnings(result, snapshot, messages, expressionErrors);
                picture = std::move(result.image);
                if (picture.size() != frameSize)
                    picture = picture.scaled(frameSize.width(), frameSize.height());
                previous = picture;
            }
            if (!writer->writeFrame(picture)) {
                error = writer->errorString();
                break;
            }
        }

        if (writeAudio) {
            const qint64 target = audioSamplesDue(i + 1, range.frameRate, audioSettings.sampleRate);
            // Mixed in blocks of at most a second, so a very slow frame rate cannot ask for one huge buffer.
            const qint64 block = audioSettings.sampleRate;
            bool failed = false;
            while (samplesWritten < target) {
                const qint64 n = std::min(target - samplesWritten, block);
                audio.assign(size_t(n) * 2, 0.0f);
                const double time = range.startTime + double(samplesWritten) / audioSettings.sampleRate;
                render::mixAudio(evaluator, snapshot, item.comp, time, int(n), audioSettings.sampleRate, audio.data(),
                                 context.provider, &silentFootage);
                if (!writer->writeAudio(audio.data(), n)) {
                    failed = true;
                    break;
                }
                samplesWritten += n;
            }
            if (failed) {
                error = writer->errorString();
                break;
            }
        }

        outcome.framesDone = i + 1;

        if (progressClock.elapsed() >= kProgressIntervalMs || i + 1 == range.frameCount) {
            progressClock.restart();
            RenderProgress progress;
            progress.itemId = item.id;
            progress.framesDone = i + 1;
            progress.frameCount = range.frameCount;
            progress.elapsed = double(clock.elapsed()) / 1000.0;
            progress.fps = progress.elapsed > 0 ? double(i + 1) / progress.elapsed : 0.0;
            progress.remaining = progress.fps > 0 ? double(range.frameCount - i - 1) / progress.fps : 0.0;
            if (context.progress)
                context.progress(progress);
            if (context.tasks && context.taskId != 0) {
                const double part = double(i + 1) / double(range.frameCount);
                context.tasks->setProgress(
                    context.taskId, (context.index + part) / std::max(1, context.count),
                    serviceText("%1: frame %2 of %3")
                        .arg(item.compName, QString::number(i + 1), QString::number(range.frameCount)));
            }
        }

        if (writeVideo && context.preview && (!previewSent || previewClock.elapsed() >= kPreviewIntervalMs) &&
            (!context.previewWanted || context.previewWanted())) {
            previewClock.restart();
            previewSent = true;
            const QSize size = previewSize(picture.size());
            const core::FrameBuffer small =
                size.width() < picture.width() ? picture.scaled(size.width(), size.height()) : picture;
            context.preview(i, small.toOpaqueImage(composition.background));
        }
    }

    cancel.store(true);
    frames.drain();
    previous = core::FrameBuffer();
    if (context.framesRepeated)
        *context.framesRepeated = repeated;

    for (const model::Id id : std::as_const(silentFootage)) {
        const model::Item* source = snapshot.itemById(id);
        const QString name = source ? source->name : QString::number(id);
        if (source && !source->footage.missing && !source->footage.unreadable.isEmpty())
            appendOnce(messages, serviceText("Footage \"%1\" cannot be read (%2): its sound is silent.")
                                     .arg(name, source->footage.unreadable));
        else
            appendOnce(messages, serviceText("Footage \"%1\" is missing: its sound is silent.").arg(name));
    }
    if (!stopped)
        for (const QString& line : footageChangedDuringRender(snapshot, item.comp))
            appendOnce(messages, line);
    for (const QString& message : std::as_const(messages))
        outcome.log.append(serviceText("Warning: ") + message);
    for (const QString& line : std::as_const(expressionErrors))
        outcome.log.append(serviceText("Warning: ") + line);

    if (stopped) {
        writer->cancel();
        finishOutcome(outcome, StatusStopped,
                      serviceText("Stopped after %1 of %2 frames; nothing was kept.")
                          .arg(QString::number(outcome.framesDone), QString::number(range.frameCount)),
                      clock);
    } else if (!error.isEmpty()) {
        writer->cancel();
        finishOutcome(outcome, StatusFailed, errorLine(error), clock);
    } else if (!writer->finish()) {
        finishOutcome(outcome, StatusFailed, errorLine(writer->errorString()), clock);
    } else {
        const double seconds = double(clock.elapsed()) / 1000.0;
        const double fps = seconds > 0 ? double(range.frameCount) / seconds : 0.0;
        finishOutcome(outcome, StatusDone,
                      serviceText("Frames: %1 in %2 s (%3 fps), %4 bytes")
                          .arg(QString::number(range.frameCount), QString::number(seconds, 'f', 2),
                               QString::number(fps, 'f', 1), QString::number(writer->bytesWritten())),
                      clock);
    }
    return outcome;
}

Outcome RenderQueue::Private::runItem(const RenderItem& item, const model::ProjectSnapshot& snapshot,
                                      const QString& folder, const QString& projectName, quint64 taskId, int index,
                                      int count)
{
    const QDateTime started = QDateTime::currentDateTime();
    const QString path = itemOutputPath(item, snapshot, folder, projectName, started);

    ItemRenderContext context;
    context.renderer = preview ? preview->renderer() : nullptr;
    context.provider = footage ? footage->provider() : nullptr;
    context.jobs = &jobs;
    context.framesInFlight = framesInFlight;
    context.stop = &stop;
    context.paused = &paused;
    context.mutex = &mutex;
    context.wake = &wake;
    context.tasks = tasks;
    context.taskId = taskId;
    context.index = index;
    context.count = count;
    context.projectPath = projectPath;
    context.footageWarnings = runFootageWarnings.value(item.id);

    // Reports go to the owner thread through the queue object, so none runs once the queue is gone.
    const model::Id id = item.id;
    context.started = [this, id](const QString& outputPath, qint64 frameCount, const QDateTime& start) {
        core::invokeQueued(
            q, [this, id, outputPath, frameCount, start] { onItemStarted(id, outputPath, frameCount, start); });
    };
    context.progress = [this](const RenderProgress& progress) {
        core::invokeQueued(q, [this, progress] { onProgress(progress); });
    };
    context.preview = [this, id](qint64 frame, const QImage& image) {
        core::invokeQueued(q, [this, id, frame, image] { onPreview(id, frame, image); });
    };
    context.previewWanted = [this] { return q->isSignalConnected(QMetaMethod::fromSignal(&RenderQueue::itemPreview)); };
    return renderItem(item, snapshot, path, started, context);
}

QStringList renderProblems(const RenderItem& item, const model::ProjectSnapshot& snapshot, const QString& outputPath)
{
    const model::Composition* composition = snapshot.compositionById(item.comp);
    if (!composition)
        return {serviceText("The composition no longer exists.")};

    QStringList problems;
    if (!computeRenderRange(item, *composition).valid)
        problems.append(serviceText("The frame range is empty."));

    OutputModule module = item.output;
    if (module.normalize() && module.codec != item.output.codec)
        problems.append(serviceText("%1 cannot hold %2.")
                            .arg(outputFormatName(item.output.format), videoCodecName(item.output.codec)));
    if (module.format != FormatWav && !media::videoEncoderAvailable(module.writerVideoCodec()))
        problems.append(serviceText("%1 encoding is not available on this machine.")
                            .arg(media::videoCodecDisplayName(module.writerVideoCodec())));
    if (module.writerAudioCodec() != media::NoAudioCodec && !media::audioEncoderAvailable(module.writerAudioCodec()))
        problems.append(serviceText("The audio encoder is not available on this machine."));

    if (item.path.trimmed().isEmpty() || outputPath.isEmpty()) {
        problems.append(serviceText("No output file is set."));
    } else {
        QString error;
        if (!checkOutputFolder(outputPath, &error))
            problems.append(error);
    }
    return problems;
}

bool checkOutputFolder(const QString& outputPath, QString* error)
{
    const QString folder = QFileInfo(outputPath).absolutePath();
    // The nearest thing that exists on the way up: the folder the render would create its output in, or the one
    // below which it would create the missing folders.
    QString candidate = folder;
    while (!QFileInfo::exists(candidate)) {
        const QString parent = QFileInfo(candidate).absolutePath();
        if (parent == candidate)
            break;
        candidate = parent;
    }

    const QFileInfo found(candidate);
    if (found.exists() && found.isDir()) {
        QTemporaryFile probe(candidate + QStringLiteral("/.qvfray_write_XXXXXX"));
        if (!probe.open()) {
            if (error)
                *error = serviceText("The folder \"%1\" is not writable.").arg(native(candidate));
            return false;
        }
        return true;
    }
    if (error)
        *error = serviceText("The output folder \"%1\" cannot be created.").arg(native(folder));
    return false;
}

bool compositionHasAudio(const model::ProjectSnapshot& snapshot, model::Id composition, int depth)
{
    const model::Composition* comp = snapshot.compositionById(composition);
    if (!comp || depth > kMaxAudioNesting)
        return false;
    for (const std::shared_ptr<const model::Layer>& layer : comp->layers) {
        if (!layer->switches.audio)
            continue;
        const model::Item* source = snapshot.itemById(layer->source);
        if (!source)
            continue;
        if (source->type == model::ItemTypeFootage && source->footage.hasAudio)
            return true;
        if (source->type == model::ItemTypeComposition && compositionHasAudio(snapshot, source->id, depth + 1))
            return true;
    }
    return false;
}

} // namespace qv::services
