/*
 * Writes rendered frames and audio to one output chosen by the path's suffix: a container through
 * FFmpeg, a numbered image sequence through Qt's image writer, or a GIF through GifWriter. open
 * validates the settings against the suffix's OutputType and opens the output. writeFrame and
 * writeAudio feed it, and finish flushes and commits it. cancel, destruction and every failed call
 * after a successful open remove what was written. Container and GIF outputs go to a ".partial"
 * file that commit renames over the target. Container work runs on an encoder thread: frames are
 * converted on the caller's thread and queued, and a failure of queued work is taken up on the
 * next call through checkPosted.
 */
#include "media/media_writer.h"

#include "core/frame_buffer.h"
#include "media/container_output_p.h"
#include "media/encoder_thread_p.h"
#include "media/gif_writer.h"
#include "media/media_codecs_p.h"
#include "media/media_text_p.h"
#include "media/pixel_conversions.h"
#include "media/sequence_output_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace qv::media {

using detail::tr;

namespace {

enum Mode { Closed = 0, Container = 1, Sequence = 2, Gif = 3 };

// What a file suffix can hold.
struct OutputType
{
    Mode mode;
    const char* muxer;
    bool (*video)(int codec); // also decides whether video is required
    bool (*audio)(int codec);
};

bool noCodec(int codec)
{
    return codec == 0;
}

// The suffix must already be lower case; an unknown suffix gives null. Only wav and m4a take audio
// without video. mp4 takes H.264 or HEVC with optional AAC. mov takes every container video codec
// with no audio, AAC or 16/24-bit PCM. Image and GIF outputs forbid audio.
const OutputType* outputType(const QString& suffix)
{
    static const OutputType mp4{Container, "mp4", [](int c) { return detail::isH26x(c); },
                                [](int c) { return c == NoAudioCodec || c == AacCodec; }};
    static const OutputType mov{Container, "mov", [](int c) { return detail::isContainerVideo(c); },
                                [](int c) { return c >= NoAudioCodec && c <= Pcm24Codec; }};
    static const OutputType wav{Container, "wav", noCodec, [](int c) { return c >= Pcm16Codec && c <= PcmFloatCodec; }};
    static const OutputType m4a{Container, "ipod", noCodec, [](int c) { return c == AacCodec; }};
    static const OutputType gif{Gif, nullptr, [](int c) { return c == GifCodec; }, noCodec};
    static const OutputType png{Sequence, nullptr, [](int c) { return c == PngCodec; }, noCodec};
    static const OutputType jpeg{Sequence, nullptr, [](int c) { return c == JpegCodec; }, noCodec};
    static const OutputType tiff{Sequence, nullptr, [](int c) { return c == TiffCodec; }, noCodec};
    static const QHash<QString, const OutputType*> types{
        {QStringLiteral("mp4"), &mp4},  {QStringLiteral("m4v"), &mp4},   {QStringLiteral("mov"), &mov},
        {QStringLiteral("wav"), &wav},  {QStringLiteral("m4a"), &m4a},   {QStringLiteral("gif"), &gif},
        {QStringLiteral("png"), &png},  {QStringLiteral("jpg"), &jpeg},  {QStringLiteral("jpeg"), &jpeg},
        {QStringLiteral("tif"), &tiff}, {QStringLiteral("tiff"), &tiff},
    };
    return types.value(suffix);
}

} // namespace

class MediaWriter::Impl
{
public:
    ~Impl();

    bool fail(const QString& text);
    bool runTask(const std::function<bool()>& task);
    // Takes up the first failure of an encoding still under way; false once one happened.
    bool checkPosted();
    bool openOutput(const OutputType& type);
    bool commit();
    void removeOutputs();
    void close();

    int mode = Closed;
    QString outputPath;
    QString temporaryPath;
    QString error;
    VideoSettings video;
    AudioSettings audio;
    QSize encoderSize;
    QString description;
    qint64 framesWritten = 0;
    qint64 finalSize = -1;
    bool finished = false;
    std::unique_ptr<detail::ContainerOutput> container;
    std::unique_ptr<detail::SequenceOutput> sequence;
    std::unique_ptr<GifWriter> gif;
    std::unique_ptr<detail::EncoderThread> encoderThread;
    // Written by the first failing posted task on the encoder thread, read once the thread reports the failure.
    QString postedError;
    // The last frame converted for the encoder and where its conversion lies. Held, so its pixels cannot change
    // or be reused under the same address: the caller passing this buffer again means the same picture.
    std::optional<core::FrameBuffer> lastFrame;
    AVFrame* lastConverted = nullptr;
    qint64 framesRepeated = 0;
};

// The container is destroyed through runTask, on the encoder thread when one exists, before the
// encoder thread object is destroyed. The GIF and sequence outputs are simply dropped without a
// commit.
MediaWriter::Impl::~Impl()
{
    if (container)
        runTask([this] {
            container.reset();
            return true;
        });
    encoderThread.reset();
    gif.reset();
    sequence.reset();
}

bool MediaWriter::Impl::fail(const QString& text)
{
    // Only the first error is kept; later failures never overwrite it. The method always returns
    // false, so callers can return its result directly.
    if (error.isEmpty())
        error = text;
    return false;
}

bool MediaWriter::Impl::runTask(const std::function<bool()>& task)
{
    // When an encoder thread exists, the task runs there and its result is returned to the caller;
    // otherwise it runs on the calling thread.
    return encoderThread ? encoderThread->run(task) : task();
}

bool MediaWriter::Impl::checkPosted()
{
    if (!encoderThread || !encoderThread->postedFailed())
        return true;
    return fail(postedError);
}

bool MediaWriter::Impl::openOutput(const OutputType& type)
{
    const QString folder = QFileInfo(outputPath).absolutePath();
    switch (type.mode) {
    case Container: {
        // A stale partial file from an earlier run is deleted first. The container then opens on
        // the new encoder thread and fills description and the error text there.
        temporaryPath = outputPath + QStringLiteral(".partial");
        QFile::remove(temporaryPath);
        container = std::make_unique<detail::ContainerOutput>();
        encoderThread = std::make_unique<detail::EncoderThread>();
        QString text;
        if (!runTask([&] {
                return container->open(type.muxer, temporaryPath, outputPath, video, audio, encoderSize, &description,
                                       &text);
            }))
            return fail(text);
        return true;
    }
    case Sequence: {
        const char* format = detail::imageFormatName(video.codec);
        // This is checked at open, so a Qt build without the image format fails before any frame.
        if (!QImageWriter::supportedImageFormats().contains(QByteArray(format)))
            return fail(tr("This Qt installation cannot write %1 images.").arg(videoCodecDisplayName(video.codec)));
        // Unique among writers alive at the same time: this object's address.
        QFile probe(QDir(folder).filePath(QStringLiteral(".qv-write-test-%1").arg(quintptr(this), 0, 16)));
        // NewOnly refuses an existing file, so the test never touches a file the user had; the
        // test file is deleted at once.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(tr("Cannot write to the folder %1.").arg(QDir::toNativeSeparators(folder)));
        probe.close();
        probe.remove();
        // The permit count passed to the sequence is at least 2, even when the global pool allows
        // only one thread.
        const int permits = std::max(2, QThreadPool::globalInstance()->maxThreadCount());
        sequence = std::make_unique<detail::SequenceOutput>(outputPath, video, permits);
        description = tr("Qt %1").arg(videoCodecDisplayName(video.codec));
        return true;
    }
    case Gif: {
        temporaryPath = outputPath + QStringLiteral(".partial");
        QFile::remove(temporaryPath);
        // The GIF settings are copied field by field from the video settings.
        GifSettings settings;
        settings.width = video.width;
        settings.height = video.height;
        settings.frameRateNumerator = video.frameRate.numerator;
        settings.frameRateDenominator = video.frameRate.denominator;
        settings.paletteMode = video.gifPaletteMode;
        settings.ditherMode = video.gifDitherMode;
        settings.colours = video.gifColours;
        settings.loopCount = video.gifLoopCount;
        settings.alphaThreshold = video.gifAlphaThreshold;
        settings.alpha = video.alpha;
        gif = std::make_unique<GifWriter>();
        QString text;
        if (!gif->open(temporaryPath, settings, &text))
            return fail(text);
        description = QStringLiteral("gif (built in)");
        return true;
    }
    default:
        return false;
    }
}

// One rename(2) moves the finished file over the old one, so any failure leaves the old file as it was.
bool MediaWriter::Impl::commit()
{
    const QByteArray from = QFile::encodeName(temporaryPath);
    const QByteArray to = QFile::encodeName(outputPath);
    if (std::rename(from.constData(), to.constData()) != 0) {
        const QString nativePath = QDir::toNativeSeparators(outputPath);
        // EBUSY and ETXTBSY mean the target is held open, so that case gets its own message.
        if (errno == EBUSY || errno == ETXTBSY)
            return fail(tr("Cannot replace %1: the file is in use.").arg(nativePath));
        return fail(tr("Cannot move the finished file to %1.").arg(nativePath));
    }
    // The size is recorded so that bytesWritten reports the committed file from now on.
    finalSize = QFileInfo(outputPath).size();
    return true;
}

void MediaWriter::Impl::removeOutputs()
{
    // The sequence deletes its own images, and the GIF writer is aborted. The container is
    // released on the encoder thread. Last, the partial file is deleted; a sequence never sets a
    // temporary path.
    if (sequence)
        sequence->remove();
    if (gif) {
        gif->abort();
        gif.reset();
    }
    if (container)
        runTask([this] {
            container->release();
            return true;
        });
    if (!temporaryPath.isEmpty())
        QFile::remove(temporaryPath);
}

void MediaWriter::Impl::close()
{
    removeOutputs();
    // The error is left untouched, so errorString still tells why the output ended.
    mode = Closed;
}

MediaWriter::MediaWriter() : d(std::make_unique<Impl>()) {}

MediaWriter::~MediaWriter()
{
    // An unfinished output is removed; a finished one stays.
    cancel();
}

bool MediaWriter::open(const QString& path, const VideoSettings& video, const AudioSettings& audio)
{
    // Any unfinished earlier output is removed, and a fresh Impl replaces the old state, so error,
    // counters and description start empty for every open.
    cancel();
    d = std::make_unique<Impl>();
    d->outputPath = path;
    d->video = video;
    d->audio = audio;
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool hasVideo = video.codec != NoVideoCodec;
    const bool hasAudio = audio.codec != NoAudioCodec;

    // A failed check sets the error while the mode is still Closed, so nothing has been created
    // yet.
    if (hasVideo && (video.width < 1 || video.height < 1))
        return d->fail(tr("The frame size %1 x %2 is not valid.").arg(video.width).arg(video.height));
    if (hasVideo && (video.frameRate.numerator < 1 || video.frameRate.denominator < 1))
        return d->fail(tr("The frame rate is not valid."));
    if (hasVideo && video.rotation % 90 != 0)
        return d->fail(tr("Rotation metadata must be a multiple of 90 degrees."));
    if (!hasVideo && !hasAudio)
        return d->fail(tr("Nothing to write: neither a video nor an audio codec was chosen."));
    if (hasAudio && (audio.sampleRate < 8000 || audio.sampleRate > 192000))
        return d->fail(tr("The sample rate %1 Hz is not supported.").arg(audio.sampleRate));

    const OutputType* type = outputType(suffix);
    if (!type)
        return d->fail(tr("Unknown output type \".%1\".").arg(suffix));
    // When video(0) passes, the suffix takes no video, and video must then be absent. Otherwise
    // the codec must pass the test, and a missing codec fails it. Example: audio alone to .mp4
    // gives "A .mp4 file cannot hold audio only." because mp4 and mov require video.
    const bool videoFits = type->video(0) ? !hasVideo : type->video(video.codec);
    if (!videoFits || !type->audio(audio.codec)) {
        const QString held = hasVideo ? videoCodecDisplayName(video.codec) : tr("audio only");
        return d->fail(tr("A .%1 file cannot hold %2%3.")
                           .arg(suffix, held, hasVideo && hasAudio ? tr(" with this audio codec") : QString()));
    }

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return d->fail(tr("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    // The encoder size can differ from the settings' size; writeFrame still scales frames to the
    // settings' size.
    d->encoderSize = hasVideo ? alignFrameSize(video.codec, QSize(video.width, video.height)) : QSize();

    d->mode = type->mode;
    // A failed open removes whatever it created, including a partial file, and sets the mode back
    // to Closed.
    if (!d->openOutput(*type)) {
        d->close();
        return false;
    }
    return true;
}

bool MediaWriter::writeFrame(const core::FrameBuffer& frame)
{
    // Once an error is set, every later call returns false without touching the output.
    if (!d->error.isEmpty())
        return false;
    if (d->mode == Closed || d->finished)
        return d->fail(tr("The writer is not open."));
    if (d->video.codec == NoVideoCodec) {
        // A refused call ends the output as any failure does: nothing half-written stays behind.
        d->fail(tr("This file has no video."));
        d->close();
        return false;
    }
    if (frame.isNull()) {
        d->fail(tr("An empty frame was passed to the writer."));
        d->close();
        return false;
    }
    const VideoSettings& video = d->video;
    // A frame of another size is scaled; a frame of the right size is used as given.
    const core::FrameBuffer sized = frame.width() == video.width && frame.height() == video.height
                                        ? frame
                                        : frame.scaled(video.width, video.height);
    QString text;
    bool ok = false;
    switch (d->mode) {
    case Container: {
        if (!d->checkPosted())
            break;
        // Converted here while the encoder thread is busy with the frames before; the encoding is only queued.
        detail::ContainerOutput* container = d->container.get();
        // When no frame can be acquired, text carries the reason and the output ends below.
        AVFrame* target = container->acquireFrame(&text);
        if (!target)
            break;
        // This compares the caller's frame, not the scaled one, because a scaled frame is a new
        // buffer each time.
        const bool repeat = d->lastConverted && d->lastFrame && d->lastFrame->sharesPixelsWith(frame);
        // The encoder only reads the frames it is given, so the earlier conversion may be read while it encodes.
        if (repeat && (target == d->lastConverted || av_frame_copy(target, d->lastConverted) >= 0)) {
            ++d->framesRepeated;
        } else if (container->convertFrame(sized, target, &text)) {
            d->lastFrame = frame;
        } else {
            // The repeat record is cleared so the next frame converts afresh, and the acquired
            // frame is handed back.
            d->lastFrame.reset();
            d->lastConverted = nullptr;
            container->releaseFrame(target);
            break;
        }
        d->lastConverted = target;
        // The timestamp is the number of frames accepted before this one, so the first frame gets
        // 0. A failure inside the task writes its text to postedError.
        d->encoderThread->post([container, target, timestamp = d->framesWritten, error = &d->postedError] {
            return container->sendFrame(target, timestamp, error);
        });
        ok = true;
        break;
    }
    case Sequence:
        // Sequence numbers are offset by firstFrameNumber, so with 1001 the third frame is written
        // as 1003.
        ok = d->sequence->write(sized, d->framesWritten + video.firstFrameNumber, &text);
        break;
    case Gif: {
        // The frame is flattened against the background colour to 8 bits and then converted to
        // RGBA8888.
        QImage image = px::toImage8(sized, px::ColorSpec(video.background)).convertToFormat(QImage::Format_RGBA8888);
        if (video.alpha && !image.isNull()) {
            // The alpha threshold is clamped to the range 0 to 1. Each source pixel is read as
            // four floats with alpha fourth. An alpha below the threshold, zero, negative or NaN
            // becomes fully transparent, and other pixels keep their converted alpha. Example:
            // with a threshold of 0.5, an alpha of 0.4 becomes 0.
            const float threshold = std::clamp(video.gifAlphaThreshold, 0.0f, 1.0f);
            for (int y = 0; y < image.height(); ++y) {
                const float* source = sized.constScanLine(y);
                uchar* row = image.scanLine(y);
                for (int x = 0; x < image.width(); ++x) {
                    const float alpha = source[4 * x + 3];
                    if (alpha < threshold || !(alpha > 0.0f))
                        row[4 * x + 3] = 0;
                }
            }
        }
        ok = d->gif->addFrame(image, &text);
        break;
    }
    default:
        break;
    }
    // Any failed frame ends the output and deletes what was written.
    if (!ok) {
        d->fail(text);
        d->close();
        return false;
    }
    // Only accepted frames are counted, and the count is the next frame's timestamp.
    ++d->framesWritten;
    return true;
}

bool MediaWriter::writeAudio(const float* samples, qint64 frames)
{
    if (!d->error.isEmpty())
        return false;
    // Audio goes only to a container opened with audio. Anything else sets the error and removes
    // the output.
    if (d->mode != Container || d->finished || !d->container->hasAudio()) {
        d->fail(tr("This file has no audio."));
        cancel();
        return false;
    }
    // A null pointer or zero frames is accepted and ignored.
    if (!samples || frames < 1)
        return true;
    if (!d->checkPosted()) {
        d->close();
        return false;
    }
    // The samples are the caller's; the queued task works on a copy.
    std::vector<float> copy(samples, samples + 2 * frames);
    d->encoderThread->post([container = d->container.get(), copy = std::move(copy), error = &d->postedError] {
        return container->writeAudio(copy.data(), qint64(copy.size() / 2), error);
    });
    return true;
}

bool MediaWriter::finish()
{
    // For a closed or finished writer, the answer is true only after a successful finish, so
    // repeating finish stays true.
    if (d->mode == Closed || d->finished)
        return d->error.isEmpty() && d->finished;
    // An error that has not yet closed the output removes it here.
    if (!d->error.isEmpty()) {
        d->close();
        return false;
    }
    QString text;
    bool ok = false;
    switch (d->mode) {
    case Container:
        // The flush runs on the encoder thread, and runTask hands back its result.
        ok = d->runTask([&] { return d->container->finish(&text); });
        // A failure of a queued frame came first and says more than the flush after it.
        ok = d->checkPosted() && (ok || d->fail(text));
        // The partial file is renamed only after the flush and every queued task succeeded.
        ok = ok && d->commit();
        break;
    case Sequence:
        // A sequence commits its own files, and its byte count becomes the final size.
        ok = d->sequence->commit(&text) || d->fail(text);
        if (ok)
            d->finalSize = d->sequence->bytes();
        break;
    case Gif:
        ok = d->gif->finish(&text) || d->fail(text);
        // The GIF writer is dropped before the rename, whether or not finishing succeeded.
        d->gif.reset();
        ok = ok && d->commit();
        break;
    default:
        break;
    }
    // A failed finish removes the output, including the partial file.
    if (!ok) {
        d->close();
        return false;
    }
    // From here, cancel and destruction leave the written file in place.
    d->finished = true;
    return true;
}

void MediaWriter::cancel()
{
    // A closed or finished writer is left as it is.
    if (d->mode != Closed && !d->finished)
        d->close();
}

QString MediaWriter::errorString() const
{
    return d->error;
}

QString MediaWriter::encoderDescription() const
{
    return d->description;
}

qint64 MediaWriter::framesRepeated() const
{
    return d->framesRepeated;
}

qint64 MediaWriter::bytesWritten() const
{
    // After a commit this is the committed file's size; before it, the output's running count.
    if (d->finalSize >= 0)
        return d->finalSize;
    switch (d->mode) {
    case Sequence:
        return d->sequence->bytes();
    case Gif:
        return d->gif ? d->gif->bytesWritten() : 0;
    case Container: {
        // Read on the encoder thread once the queued frames are written.
        qint64 position = 0;
        if (d->container)
            d->runTask([&] {
                position = d->container->position();
                return true;
            });
        // A negative position reads as 0.
        return std::max<qint64>(0, position);
    }
    default:
        return 0;
    }
}

} // namespace qv::media
