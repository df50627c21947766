/*
 * Runs the render_video tool on the shared render queue. renderVideo checks the arguments through
 * prepareRenderVideo, which builds a RenderItem from the composition, template, output overrides,
 * settings and range and has the queue check it. Inside a batch the render is deferred and
 * prepared again after the commit. runRenderVideo sets the queue's items aside, renders only the
 * tool's item while forwarding progress, and waits within a time limit. It then restores the queue
 * and maps the item's final status to an answer or a failure. Overrides and settings are merged
 * into JSON and read back through the project file's readers, so they are judged as stored data
 * would be.
 */
#include "headless/session.h"

#include "headless/arg_reader.h"
#include "headless/headless_text_p.h"
#include "headless/render_video_output.h"
#include "headless/time_values.h"
#include "headless/tool_messages.h"
#include "media/media_codecs.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "services/output_module.h"
#include "services/output_module_templates.h"
#include "services/render_item.h"
#include "services/render_item_json.h"
#include "services/render_queue.h"
#include "services/session.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include <thread>

namespace qv::headless {

// What preparation hands to the run: the checked item plus extra answer warnings.
struct Session::RenderVideoJob
{
    services::RenderItem item;
    QString compName;
    // What the answer must tell beside the render log's own warnings.
    QStringList warnings;
};

namespace {

// The wait after a stop that the time limit forced.
constexpr int kStopWaitMs = 120000;

// Built on first use and shared afterwards; the keys are context strings such as
// "render_video.output".
const QMap<QString, QStringList>& acceptedKeys()
{
    static const QMap<QString, QStringList> keys = buildAcceptedKeys();
    return keys;
}

QString nestedKeyError(const QJsonObject& object, const char* context, const QString& label)
{
    return unknownKeyError(object, acceptedKeys().value(QLatin1String(context)), label);
}

// The overrides go through the project file's module reader, so they are judged as a stored module would be.
bool readOutputModule(const QJsonObject& overrides, services::OutputModule& module, QString* error)
{
    // Starting from the template's JSON means any key the caller leaves out keeps the template's
    // value.
    QJsonObject written = services::outputModuleToJson(module);
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it) {
        // Every key except "gif" replaces the template's value whole.
        if (it.key() != QLatin1String("gif")) {
            written.insert(it.key(), it.value());
            continue;
        }
        // Keys of "gif" that are not given keep the template's values.
        QJsonObject gif = written.value(QLatin1String("gif")).toObject();
        const QJsonObject given = it.value().toObject();
        for (auto g = given.constBegin(); g != given.constEnd(); ++g)
            gif.insert(g.key(), g.value());
        written.insert(QStringLiteral("gif"), gif);
    }
    // A new format with no codec cannot keep the template's codec, which may not fit that format.
    // The codec is dropped before reading and chosen afterwards. For example, an H.264 template
    // with {"format": "mov"} takes the first codec listed for MOV.
    const bool formatOnly = overrides.contains(QLatin1String("format")) && !overrides.contains(QLatin1String("codec"));
    if (formatOnly)
        written.remove(QStringLiteral("codec"));

    services::OutputModule result;
    QStringList problems;
    if (!services::outputModuleFromJson(written, result, &problems)) {
        *error =
            headlessText("output: %1").arg(joinDistinctMessages(problems, headlessText("not a valid output module")));
        return false;
    }
    if (formatOnly) {
        const QList<int> codecs = services::codecsForFormat(result.format);
        // A format that lists no codecs gets NoVideoCodec, and normalize then settles the module
        // around it.
        result.codec = codecs.isEmpty() ? media::NoVideoCodec : media::VideoCodec(codecs.first());
        result.normalize();
    }
    // The module now differs from its template, so it carries no template name.
    result.templateName.clear();
    module = result;
    return true;
}

bool readRenderSettings(const QJsonObject& given, const model::FrameRate& compRate, services::RenderSettings& settings,
                        QString* error)
{
    // The caller's forms of frame rate and times are rewritten into the stored forms before the
    // settings reader sees them.
    QJsonObject copy = given;
    if (copy.contains(QLatin1String("frameRate"))) {
        model::FrameRate rate;
        QString message;
        if (!parseFrameRate(copy.value(QLatin1String("frameRate")), &rate, &message)) {
            *error = headlessText("settings: %1").arg(message);
            return false;
        }
        copy.insert(QStringLiteral("frameRate"),
                    QJsonObject{{QStringLiteral("num"), rate.numerator}, {QStringLiteral("den"), rate.denominator}});
        // A frame rate the caller gives only takes effect when the composition's rate is not in
        // use. So it turns useCompFrameRate off, unless the caller set that key too.
        if (!copy.contains(QLatin1String("useCompFrameRate")))
            copy.insert(QStringLiteral("useCompFrameRate"), false);
    }
    for (const char* key : {"customStart", "customEnd"}) {
        const QLatin1String name(key);
        if (!copy.contains(name))
            continue;
        double seconds = 0.0;
        QString message;
        // Custom bounds accept the same time forms as elsewhere, read against the composition's
        // rate, and are stored as seconds.
        if (!parseTime(copy.value(name), compRate, &seconds, &message)) {
            *error = headlessText("settings.%1: %2.").arg(name, message);
            return false;
        }
        copy.insert(name, seconds);
    }

    // The given keys are laid over the current settings, so anything not given keeps its value.
    QJsonObject written = services::renderSettingsToJson(settings);
    for (auto it = copy.constBegin(); it != copy.constEnd(); ++it)
        written.insert(it.key(), it.value());
    QStringList problems;
    if (!services::renderSettingsFromJson(written, settings, &problems)) {
        *error =
            headlessText("settings: %1").arg(joinDistinctMessages(problems, headlessText("not valid render settings")));
        return false;
    }
    return true;
}

// Disconnects when the call returns, whichever way it returns.
class ScopedConnection
{
public:
    explicit ScopedConnection(QMetaObject::Connection connection) : m_connection(std::move(connection)) {}
    // Copying is deleted below, so the one connection is disconnected exactly once.
    ~ScopedConnection() { QObject::disconnect(m_connection); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

Session::Result Session::renderVideo(const QJsonObject& arguments)
{
    RenderVideoJob job;
    Result failure;
    // Preparation runs even when the render will be deferred, so bad arguments are refused at once
    // rather than after the commit.
    if (!prepareRenderVideo(arguments, job, failure))
        return failure;

    if (m_batchDepth >= 1) {
        // Prepared again when it runs, against the project the batch committed.
        deferAfterCommit([this, arguments] {
            RenderVideoJob committed;
            Result problem;
            if (!prepareRenderVideo(arguments, committed, problem))
                return problem;
            return runRenderVideo(committed);
        });
        return Result{QJsonObject{{QStringLiteral("deferred"), true},
                                  {QStringLiteral("note"),
                                   headlessText("Rendered after the batch's edits are in place; the result is in "
                                                "\"after_commit\".")}},
                      QString()};
    }
    // This refuses an edit left open on the project outside the session's batch, which a render
    // must not run inside.
    if (project()->isInBatch())
        return Result::failure(headlessText("render_video cannot run inside an open edit."));
    return runRenderVideo(job);
}

bool Session::prepareRenderVideo(const QJsonObject& arguments, RenderVideoJob& job, Result& failure)
{
    const auto refuse = [&failure](const QString& message) {
        failure = Result::failure(message);
        return false;
    };
    QString error;
    const model::Id comp = resolveComposition(arguments.value(QLatin1String("comp")), &error);
    // Zero means the composition could not be resolved, and error says why.
    if (comp == 0)
        return refuse(error);
    const model::ProjectSnapshot snapshot = project()->snapshot();
    // The lookups are dereferenced unchecked and rely on a resolved id being present in the
    // snapshot.
    const model::Composition& composition = *snapshot.compositionById(comp);
    const model::Item& compItem = *snapshot.itemById(comp);

    ArgReader reader(arguments);
    const QString outputPath = reader.readText("output_path").trimmed();
    const QString templateName = reader.readText("template");
    const bool overwrite = reader.readBool("overwrite", false);
    if (!reader.ok())
        return refuse(reader.error());
    // A path made only of spaces is empty after trimming and is refused here.
    if (outputPath.isEmpty())
        return refuse(headlessText("\"output_path\" is the file to write, e.g. \"D:/Out/title.mp4\"."));

    QJsonObject output;
    if (arguments.contains(QLatin1String("output"))) {
        const QJsonValue value = arguments.value(QLatin1String("output"));
        if (!value.isObject())
            return refuse(
                headlessText("\"output\" is an object such as {\"format\": \"mov\", \"codec\": \"prores422\"}."));
        output = value.toObject();
        QString problem = nestedKeyError(output, "render_video.output", QStringLiteral("\"output\""));
        if (problem.isEmpty() && output.contains(QLatin1String("gif"))) {
            const QJsonValue gif = output.value(QLatin1String("gif"));
            if (!gif.isObject())
                problem =
                    headlessText("\"output.gif\" is an object: {palette, dither, colors, loopCount, alphaThreshold}.");
            else
                problem = nestedKeyError(gif.toObject(), "render_video.output.gif", QStringLiteral("\"output.gif\""));
        }
        if (!problem.isEmpty())
            return refuse(problem);
    }

    services::OutputModule module;
    QString moduleTemplate = templateName;
    // The caller's template wins; otherwise the extension picks one.
    if (moduleTemplate.isEmpty()) {
        moduleTemplate = defaultTemplate(outputPath, output.contains(QLatin1String("format")));
        if (moduleTemplate.isEmpty()) {
            // Only jpg and jpeg reach here starting with 'j'; tif and tiff give a TIFF sequence.
            const bool jpeg = outputSuffix(outputPath).startsWith(QLatin1Char('j'));
            module.format = jpeg ? services::FormatJpegSequence : services::FormatTiffSequence;
            module.codec = media::NoVideoCodec;
            module.audio = false;
            module.normalize();
        }
    }
    // A JPEG or TIFF module built above has an empty template name and skips this lookup.
    if (!moduleTemplate.isEmpty() && !services::outputModuleTemplate(moduleTemplate, module))
        return refuse(headlessText("There is no output template \"%1\". Templates: %2.")
                          .arg(moduleTemplate, joinWithCommas(services::outputModuleTemplateNames())));
    // Overrides are read after the template, so they always apply on top of it.
    if (!output.isEmpty() && !readOutputModule(output, module, &error))
        return refuse(error);
    // Normalising drops alpha the codec cannot carry; a caller who asked for it is told rather than left to guess.
    const bool alphaDropped = output.value(QLatin1String("alpha")).toBool() && !module.hasAlpha();

    services::RenderSettings settings;
    if (arguments.contains(QLatin1String("settings"))) {
        const QJsonValue value = arguments.value(QLatin1String("settings"));
        if (!value.isObject())
            return refuse(
                headlessText("\"settings\" is an object such as {\"resolution\": \"half\", \"range\": \"entire\"}."));
        const QJsonObject given = value.toObject();
        const QString problem = nestedKeyError(given, "render_video.settings", QStringLiteral("\"settings\""));
        if (!problem.isEmpty())
            return refuse(problem);
        if (!readRenderSettings(given, composition.frameRate, settings, &error))
            return refuse(error);
    }

    // Top-level start and end override any range in "settings". Either may be given alone: with a
    // 10 s composition, only "start": 2 renders from 2 to 10.
    if (arguments.contains(QLatin1String("start")) || arguments.contains(QLatin1String("end"))) {
        ArgReader range(arguments);
        const double start = range.readTime("start", composition.frameRate, 0.0);
        const double end = range.readTime("end", composition.frameRate, composition.duration);
        if (!range.ok())
            return refuse(range.error());
        constexpr double kSlack = 0.000000001;
        // The test is written negated so that NaN fails it. start must be strictly less than end,
        // so an empty range is refused.
        if (!(start >= -kSlack && end <= composition.duration + kSlack && start < end))
            return refuse(
                headlessText("The range must lie inside the composition (0 to %1 s) with \"start\" before \"end\".")
                    .arg(QString::number(composition.duration, 'g', QLocale::FloatingPointShortest)));
        settings.range = services::RangeCustom;
        settings.customStart = start;
        settings.customEnd = end;
    }

    services::RenderQueue* queue = m_services->renderQueue();
    services::RenderItem item;
    item.comp = comp;
    item.compName = compItem.name;
    item.settings = settings;
    item.output = module;
    // A relative path is resolved against the process's working directory and then cleaned.
    item.path = QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
    // Without overwrite, the conflict rule is ConflictIncrement rather than replacing an existing
    // file.
    item.conflict = overwrite ? services::ConflictOverwrite : services::ConflictIncrement;
    // The size comes from the queue's own range computation, so checkItem sees the size the render
    // will use.
    item.outputSize = queue->renderRange(item).outputSize;

    const media::VideoCodec writerCodec = module.writerVideoCodec();
    if (writerCodec == media::H264Codec || writerCodec == media::HevcCodec) {
        // Opening a trial encoder can take a while; the check remembers its answer for the queue's own check.
        std::thread check([writerCodec] { media::videoEncoderAvailable(writerCodec); });
        // Joined at once, so this call still waits for the check to finish.
        check.join();
    }

    const QStringList problems = queue->checkItem(item);
    if (!problems.isEmpty())
        return refuse(joinDistinctMessages(problems, headlessText("The render cannot start.")));
    job.item = item;
    job.compName = compItem.name;
    if (alphaDropped)
        job.warnings.append(alphaDroppedWarning(module));
    return true;
}

Session::Result Session::runRenderVideo(const RenderVideoJob& job)
{
    services::RenderQueue* queue = m_services->renderQueue();
    // Refused before anything is cleared, so a running queue's items are never disturbed.
    if (queue->isRunning())
        return Result::failure(headlessText("A render is already running."));
    const QString cancelledText = renderCancelledText();
    if (cancelRequested())
        return Result::failure(cancelledText);

    // From here on, every return puts the queue's own items back.
    SavedRenderQueue saved(queue);
    queue->clear();
    const model::Id id = queue->insertItem(job.item);
    if (id == 0) {
        saved.restore();
        return Result::failure(headlessText("The render could not be queued."));
    }
    // The range is taken while the item is queued, because the answer needs it after restore has
    // replaced the queue's items.
    const services::RenderRange range = queue->renderRange(*queue->item(id));

    const ScopedConnection forwarder(
        QObject::connect(queue, &services::RenderQueue::itemProgress, [this](const services::RenderProgress& progress) {
            // Skipped when no one listens or the frame count is unknown, which avoids dividing by
            // zero. For example, 30 of 120 reports 0.25 with "frame 30 of 120 (24.0 fps)".
            if (!m_progress || progress.frameCount <= 0)
                return;
            m_progress(double(progress.framesDone) / double(progress.frameCount),
                       headlessText("frame %1 of %2 (%3 fps)")
                           .arg(QString::number(progress.framesDone), QString::number(progress.frameCount),
                                QString::number(progress.fps, 'f', 1)));
        }));

    const services::OpResult started = queue->start();
    if (!started.ok()) {
        saved.restore();
        return Result::failure(started.message);
    }
    bool timedOut = false;
    // A cancel that comes while the queue runs stops it from inside the wait.
    m_renderWaiting = true;
    // When the limit runs out, the queue is stopped and given up to kStopWaitMs more to wind down
    // before its result is read.
    if (!queue->waitForFinished(m_renderWaitLimitMs)) {
        timedOut = true;
        queue->stop();
        queue->waitForFinished(kStopWaitMs);
    }
    m_renderWaiting = false;

    const services::RenderItem* found = queue->item(id);
    // The item is copied before restore replaces the queue's items, which would otherwise take it
    // away.
    const services::RenderItem item = found ? *found : services::RenderItem();
    saved.restore();

    RenderLogSummary log = summarizeRenderLog(item.log);
    switch (item.status) {
    case services::StatusDone:
        // The job's own warnings, such as dropped alpha, come before the log's.
        log.warnings = job.warnings + log.warnings;
        return Result{renderVideoAnswer(item, range, log), QString()};
    case services::StatusStopped:
    case services::StatusQueued:
    case services::StatusRendering:
        // Still rendering only when the stop after the time limit has not taken hold yet; it discards the output.
        if (timedOut)
            return Result::failure(
                headlessText("The render ran into the time limit and was stopped; nothing was written."));
        // Without a time-out, a stopped or queued item was cancelled or stopped by someone else.
        // Cancel wins the wording when it was requested.
        if (item.status != services::StatusRendering)
            return Result::failure(cancelRequested() ? cancelledText
                                                     : headlessText("The render was stopped; nothing was written."));
        break;
    case services::StatusSkipped:
        return Result::failure(headlessText("Not rendered: the output file exists."));
    default:
        break;
    }
    // The failure message shows the log's warning and error lines, or the whole log when it has
    // none.
    const QStringList& details = log.warnings.isEmpty() ? item.log : log.warnings;
    return Result::failure(headlessText("The render failed. %1").arg(details.join(QStringLiteral(" | "))));
}

} // namespace qv::headless
