/*
 * Reads a footage file into a fresh ItemFootage record. Paths of the image kind go through the
 * image prober, either as a still or, when asked and at least two frames are found, as a numbered
 * sequence. Every other path goes through the media prober and becomes a still, video or audio.
 * The helpers write only into a local record, so the caller's record is replaced whole, and only
 * on success, together with the file size and modification time taken before reading.
 * footageReadError is the lighter header-only check.
 */
#include "services/footage_probe.h"

#include "media/file_checks.h"
#include "media/file_key.h"
#include "media/image_probe.h"
#include "media/image_sequence.h"
#include "media/media_kind.h"
#include "media/media_probe.h"
#include "model/item.h"
#include "services/footage_key.h"
#include "services/services_text_p.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qv::services {

namespace {

// When a rate fails this test, the record keeps its default frame rate.
bool validRate(const model::FrameRate& rate)
{
    return rate.numerator >= 1 && rate.denominator >= 1;
}

// Writes text only when an error pointer is given and always returns false, so callers can return
// it directly.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A still or a sequence's first frame file.
bool probePicture(const QString& file, model::FootageKind kind, model::ItemFootage* footage, QString* error)
{
    const media::ImageInfo info = media::probeImage(file);
    // A reader error and an invalid size both fail; the reader's own text wins over the generic
    // one.
    if (!info.error.isEmpty() || !info.size.isValid())
        return fail(error, info.error.isEmpty() ? serviceText("The image cannot be read.") : info.error);
    footage->kind = kind;
    footage->path = footageKey(file);
    footage->width = info.size.width();
    footage->height = info.size.height();
    footage->hasVideo = true;
    footage->hasAlpha = info.hasAlpha;
    // A still has no length of its own.
    footage->duration = 0.0;
    return true;
}

bool probeSequence(const media::SequenceInfo& sequence, const model::FrameRate* sequenceRate,
                   model::ItemFootage* footage, QString* error)
{
    // The first frame's file gives the sequence its size and alpha.
    if (!probePicture(sequence.framePath(sequence.first), model::FootageKindSequence, footage, error))
        return false;
    // A caller's rate is used only when valid; otherwise the record's default stays.
    if (sequenceRate && validRate(*sequenceRate))
        footage->frameRate = *sequenceRate;
    const model::FrameRate rate = footage->frameRate;
    // Gaps in the numbering count as frames.
    footage->duration = sequence.frames.isEmpty()
                            ? 0.0
                            : double(sequence.last - sequence.first + 1) * rate.denominator / rate.numerator;
    // The count of files actually present, unlike the span used for the duration.
    footage->sequenceFrameCount = int(sequence.frames.size());
    return true;
}

bool probeAudioVisual(const QString& path, model::ItemFootage* footage, QString* error)
{
    // Checked first, so a missing file gets this text rather than the prober's.
    if (!QFileInfo::exists(path))
        return fail(error, serviceText("The file does not exist."));
    const media::MediaInfo info = media::probeMedia(path);
    if (!info.error.isEmpty() || info.kind == media::UnknownMedia || !(info.hasVideo || info.hasAudio))
        return fail(error, info.error.isEmpty() ? serviceText("Unsupported file type.") : info.error);
    footage->path = footageKey(path);
    footage->hasAudio = info.hasAudio;
    if (info.hasAudio) {
        footage->audioChannels = info.channels;
        footage->audioSampleRate = info.sampleRate;
    }
    // A video stream counts only when the file is not classed as audio; such a file falls through
    // to the audio branch below with hasVideo false.
    if (info.hasVideo && info.kind != media::AudioMedia) {
        footage->hasVideo = true;
        footage->width = info.width;
        footage->height = info.height;
        footage->hasAlpha = info.hasAlpha;
        // A still read through the media prober gets no rate or duration.
        if (info.kind == media::ImageMedia) {
            footage->kind = model::FootageKindStill;
            return true;
        }
        footage->kind = model::FootageKindVideo;
        if (validRate(info.frameRate))
            footage->frameRate = info.frameRate;
        // The stream's own duration is preferred; the container's is the fallback.
        footage->duration = info.videoDuration > 0.0 ? info.videoDuration : info.containerDuration;
        // A counted frame total is exact where container and stream durations round.
        if (info.countedFrames > 0 && validRate(info.frameRate))
            footage->duration = double(info.countedFrames) * info.frameRate.denominator / info.frameRate.numerator;
        return true;
    }
    footage->kind = model::FootageKindAudio;
    footage->hasVideo = false;
    footage->duration = info.audioDuration > 0.0 ? info.audioDuration : info.containerDuration;
    return true;
}

} // namespace

bool probeFootage(const QString& path, bool asSequence, const media::SequenceInfo* sequence,
                  const model::FrameRate* sequenceRate, model::ItemFootage* footage, QString* name, QString* error)
{
    // Refused before anything opens the path: a FIFO would hold the probe until someone writes to it. A missing file
    // keeps the readers' own texts.
    const media::PathKind kind = media::pathKind(path);
    if (kind == media::PathKind::Folder || kind == media::PathKind::Special)
        return fail(error, media::regularFileError(path));

    // Taken before anything is read: a file that changes during the probe then differs from it at the next check.
    const media::FileKey identity = media::fileKey(path);
    model::ItemFootage record;
    // Default display name; a sequence replaces it with its own name.
    QString suggested = QFileInfo(path).fileName();
    bool ok = false;
    if (media::mediaKindForPath(path) == media::ImageMedia) {
        media::SequenceInfo detected;
        // Detection runs only when a sequence is wanted and the caller gave none; detected lives
        // for the rest of this block.
        if (!sequence && asSequence) {
            detected = media::detectImageSequence(path);
            sequence = &detected;
        }
        // A sequence with fewer than two frames is read as a single still.
        if (asSequence && sequence && sequence->frames.size() >= 2) {
            ok = probeSequence(*sequence, sequenceRate, &record, error);
            suggested = sequence->displayName();
        } else {
            ok = probePicture(path, model::FootageKindStill, &record, error);
        }
    } else {
        ok = probeAudioVisual(path, &record, error);
    }
    // On failure footage and name stay untouched; only error was written.
    if (!ok)
        return false;
    // Taken from the identity read before probing, not after it.
    record.fileSize = identity.size;
    record.fileModified = identity.modified;
    *footage = record;
    if (name)
        *name = suggested;
    return true;
}

// Unlike probeFootage, every path goes through the media prober here, stills included, and there
// is no separate existence check.
QString footageReadError(const QString& path)
{
    const media::MediaInfo info = media::probeMedia(path);
    if (!info.error.isEmpty())
        return info.error;
    // The prober gave no text but found nothing usable.
    if (info.kind == media::UnknownMedia || !(info.hasVideo || info.hasAudio))
        return serviceText("The file cannot be read.");
    return {};
}

} // namespace qv::services
