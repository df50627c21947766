/*
 * Helpers behind render_video: they pick a template from the output file's extension, set the
 * render queue's own items aside around the tool's render, condense the render log and build the
 * answer. SavedRenderQueue captures the queue's JSON and its modified flag when it is made.
 * restore reloads them, or, when the queue refuses, retries once on the queue's next
 * queueFinished. renderVideoAnswer combines the rendered item, its range and the log summary. It
 * probes the written file because the module alone cannot tell whether audio was actually written.
 */
#include "headless/render_video_output.h"

#include "headless/descriptions.h"
#include "headless/headless_text_p.h"
#include "media/media_codecs.h"
#include "media/media_probe.h"
#include "media/media_writer.h"
#include "services/output_module.h"
#include "services/render_item.h"
#include "services/render_queue.h"
#include "services/render_settings.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace qv::headless {

QString templateForExtension(const QString& extension)
{
    // The comparisons are exact and case-sensitive; outputSuffix supplies lower case.
    if (extension == QLatin1String("mov"))
        return QStringLiteral("ProRes 422");
    if (extension == QLatin1String("png"))
        return QStringLiteral("PNG Sequence + Alpha");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("GIF");
    if (extension == QLatin1String("wav"))
        return QStringLiteral("WAV");
    // An empty extension ends up here as well.
    return QStringLiteral("H.264 High Quality");
}

QString outputSuffix(const QString& path)
{
    // Only the file name is searched, so a dot in a folder name is never taken for an extension.
    // "archive.tar.GZ" gives "gz", and "out." gives an empty suffix.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString defaultTemplate(const QString& outputPath, bool outputNamesFormat)
{
    // When the output object names a format, the overrides replace this template's format, so the
    // extension plays no part.
    if (outputNamesFormat)
        return QStringLiteral("H.264 High Quality");
    const QString extension = outputSuffix(outputPath);
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") || extension == QLatin1String("tif") ||
        extension == QLatin1String("tiff"))
        return QString();
    return templateForExtension(extension);
}

// Taken at construction, so the snapshot must be made before the caller clears the queue.
SavedRenderQueue::SavedRenderQueue(services::RenderQueue* queue)
    : m_queue(queue), m_items(queue->toJson()), m_wasModified(queue->isModified())
{
}

bool SavedRenderQueue::restore()
{
    if (m_queue->loadJson(m_items)) {
        // A queue that was already modified stays so, keeping its unsaved state as it was.
        if (!m_wasModified)
            m_queue->setClean();
        return true;
    }
    // Marking the queue clean now would let a save drop the project's items for the one that still renders.
    QObject::connect(
        m_queue, &services::RenderQueue::queueFinished, m_queue,
        [queue = m_queue, items = m_items, wasModified = m_wasModified] {
            if (queue->loadJson(items) && !wasModified)
                queue->setClean();
        },
        Qt::SingleShotConnection);
    return false;
}

RenderLogSummary summarizeRenderLog(const QStringList& log)
{
    const QLatin1String encoderPrefix("Encoder: ");
    RenderLogSummary summary;
    for (const QString& line : log) {
        // Each later "Encoder: " line overwrites the earlier one, so the last one wins. Matching
        // is case-sensitive.
        if (line.startsWith(encoderPrefix))
            summary.encoder = line.mid(encoderPrefix.size());
        else if (line.startsWith(QLatin1String("Warning: ")) || line.startsWith(QLatin1String("Error: ")))
            summary.warnings.append(line);
    }
    return summary;
}

namespace {

// Whether an audio stream was written and what it holds. A module that asks for audio gets none when the
// composition has nothing audible, so the file itself is read back; when it cannot be read the module's word stands.
struct WrittenAudio
{
    bool present = false;
    QJsonObject details;
};

WrittenAudio writtenAudio(const services::RenderItem& item)
{
    WrittenAudio audio;
    const media::AudioCodec asked = item.output.writerAudioCodec();
    // Image sequences and modules that ask for no audio return present false with no details.
    if (asked == media::NoAudioCodec || services::isImageSequence(item.output.format))
        return audio;
    // Assumed written until the probe says otherwise; a failed probe leaves this module-based
    // answer and no details.
    audio.present = true;
    const media::MediaInfo info = media::probeMedia(item.resolvedPath);
    if (!info.error.isEmpty())
        return audio;
    audio.present = info.hasAudio;
    if (info.hasAudio) {
        // The sample count gives an exact length when it is known: 96000 samples at 48000 Hz is 2
        // s. Otherwise the container's audio duration is used.
        const double seconds =
            info.audioSampleCount > 0 ? double(info.audioSampleCount) / info.sampleRate : info.audioDuration;
        audio.details = QJsonObject{
            {QStringLiteral("codec"), media::codecDisplayName(info.audioCodec)},
            {QStringLiteral("sampleRate"), info.sampleRate},
            {QStringLiteral("channels"), info.channels},
            {QStringLiteral("duration"), secondsValue(seconds)},
        };
    }
    return audio;
}

} // namespace

QString alphaDroppedWarning(const services::OutputModule& module)
{
    QString written = services::outputFormatName(module.format);
    // Only MP4 and MOV name their codec, because the codec decides alpha there. MOV is named "MOV"
    // in place of its format name.
    if (module.format == services::FormatMp4 || module.format == services::FormatMov)
        written = headlessText("%1 with %2")
                      .arg(module.format == services::FormatMov ? QStringLiteral("MOV") : written,
                           media::videoCodecDisplayName(module.writerVideoCodec()));
    return headlessText("Warning: \"alpha\" was not kept: %1 has no alpha channel. Formats that keep alpha: PNG "
                        "Sequence, TIFF Sequence, Animated GIF (on or off per pixel), and MOV with ProRes 4444 or "
                        "Animation.")
        .arg(written);
}

QJsonObject renderVideoAnswer(const services::RenderItem& item, const services::RenderRange& range,
                              const RenderLogSummary& log)
{
    const model::FrameRate rate = range.frameRate;
    // Frames times den over num: 250 frames at 30000/1001 give 250 × 1001 / 30000 = 8.341667 s. A
    // zero numerator gives 0 rather than a division by zero.
    const double duration =
        rate.numerator > 0 ? double(range.frameCount) * double(rate.denominator) / double(rate.numerator) : 0.0;
    // A WAV's frame steps only pace the audio: no picture of any size was written.
    const bool video = item.output.format != services::FormatWav;
    const WrittenAudio audio = writtenAudio(item);
    services::OutputModule written = item.output;
    // Only this copy loses its audio flag, so the reported module does not claim audio that the
    // file lacks. item.output is left unchanged.
    if (!audio.present && written.writerAudioCodec() != media::NoAudioCodec)
        written.audio = false;
    QJsonArray streams;
    if (video)
        streams.append(QStringLiteral("video"));
    if (audio.present)
        streams.append(QStringLiteral("audio"));

    QJsonObject answer{
        {QStringLiteral("path"), QDir::toNativeSeparators(item.resolvedPath)},
        {QStringLiteral("comp"), qint64(item.comp)},
        {QStringLiteral("frames"), video ? item.framesDone : 0},
        {QStringLiteral("frameRate"), frameRateToJson(rate)},
        {QStringLiteral("duration"), secondsValue(duration)},
        {QStringLiteral("size"),
         video ? QJsonArray{range.outputSize.width(), range.outputSize.height()} : QJsonArray{0, 0}},
        {QStringLiteral("output"), written.summary()},
        {QStringLiteral("encoder"), log.encoder},
        {QStringLiteral("elapsedSeconds"), std::round(item.elapsedSeconds * 100.0) / 100.0},
        {QStringLiteral("streams"), streams},
    };
    if (!audio.details.isEmpty())
        answer.insert(QStringLiteral("audio"), audio.details);
    // A sequence has no single file size, so it reports its first frame number and first file.
    // Other outputs report bytes only when the path is a regular file.
    if (services::isImageSequence(item.output.format)) {
        answer.insert(QStringLiteral("firstFrameNumber"), range.firstFrame);
        answer.insert(QStringLiteral("firstFile"),
                      QDir::toNativeSeparators(media::sequenceFramePath(item.resolvedPath, range.firstFrame)));
    } else if (const QFileInfo file(item.resolvedPath); file.isFile()) {
        answer.insert(QStringLiteral("bytes"), file.size());
    }
    if (!log.warnings.isEmpty())
        answer.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(log.warnings));
    return answer;
}

} // namespace qv::headless
