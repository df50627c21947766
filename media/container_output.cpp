/*
 * Turns rendered frames and interleaved stereo audio into an FFmpeg container written to a
 * temporary file. open sets up the video and audio encoders, their streams, a small pool of
 * encoder frames and the muxer header, returning at the first failure. Video goes acquireFrame,
 * convertFrame, sendFrame, with the pool under a mutex and condition variable because acquiring
 * and converting run on another thread than encoding. Audio is buffered by writeAudio and cut into
 * encoder-sized frames by drainAudio; both paths end in send, which drains packets into the muxer,
 * and finish flushes both encoders and writes the trailer.
 */
#include "media/container_output_p.h"

#include "core/frame_buffer.h"
#include "media/audio_samples_p.h"
#include "media/ffmpeg_compat_p.h"
#include "media/ffmpeg_input.h"
#include "media/media_codecs_p.h"
#include "media/media_text_p.h"
#include "media/media_writer.h"
#include "media/pixel_conversions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace qv::media::detail {

namespace {

const QString kOutOfMemory = QStringLiteral("Out of memory");

// One converting, one waiting, one in the encoder.
constexpr int kVideoFrames = 3;

QString rateText(const model::FrameRate& rate)
{
    // Frames per second with three decimals: 30000/1001 gives 29.970, 25/1 gives 25.000.
    return QString::number(double(rate.numerator) / double(rate.denominator), 'f', 3);
}

void addGlobalHeader(AVFormatContext* format, AVCodecContext* context)
{
    // Muxers that keep codec parameters in their header need the encoder to emit them out of band,
    // which must be flagged before avcodec_open2.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

} // namespace

ContainerOutput::~ContainerOutput()
{
    release();
}

bool ContainerOutput::open(const char* muxer, const QString& temporaryPath, const QString& outputPath,
                           const VideoSettings& video, const AudioSettings& audio, QSize encoderSize,
                           QString* description, QString* error)
{
    ensureFfmpegLogLevel();
    m_fileName = QFileInfo(outputPath).fileName();
    m_background = video.background;
    // The muxer is chosen by name; the context is named after the temporary path, while m_fileName
    // keeps the final name for messages.
    int result = avformat_alloc_output_context2(&m_format, nullptr, muxer, temporaryPath.toUtf8().constData());
    // A success code with no context is still a failure, reported as out of memory. Every early
    // return in open leaves whatever was already allocated; the destructor's release frees it.
    if (result < 0 || !m_format) {
        *error = tr("Cannot create a %1 file: %2")
                     .arg(QLatin1String(muxer), ffmpegErrorText(result < 0 ? result : AVERROR(ENOMEM)));
        return false;
    }
    m_packet = av_packet_alloc();
    if (!m_packet) {
        *error = kOutOfMemory;
        return false;
    }
    QStringList parts;

    if (video.codec != NoVideoCodec) {
        const QString displayName = videoCodecDisplayName(video.codec);
        const char* name = videoEncoderName(video.codec);
        const QString encoderName = QString::fromLatin1(name);
        const AVCodec* encoder = name ? avcodec_find_encoder_by_name(name) : nullptr;
        if (!encoder) {
            *error = tr("The %1 encoder (%2) is not available.").arg(displayName, encoderName);
            return false;
        }
        // For the H.26x codecs an available encoder is not enough: encoderSupport must also report
        // a working one, and this is checked before any context is allocated.
        if (isH26x(video.codec) && encoderSupport(video.codec) == 0) {
            *error = tr("Cannot open the %1 encoder (%2): no working %1 encoder is available on this computer.")
                         .arg(displayName, encoderName);
            return false;
        }
        m_videoContext = avcodec_alloc_context3(encoder);
        if (!m_videoContext) {
            *error = kOutOfMemory;
            return false;
        }
        configureVideoCodec(m_videoContext, encoder, video, encoderSize);
        addGlobalHeader(m_format, m_videoContext);
        // The codec settings and the global-header flag must both be in place before
        // avcodec_open2, which fixes the encoder's configuration.
        result = avcodec_open2(m_videoContext, encoder, nullptr);
        if (result < 0) {
            const QString detail =
                isH26x(video.codec)
                    ? tr("the %1 encoder cannot encode this size (%2)").arg(displayName, ffmpegErrorText(result))
                    : ffmpegErrorText(result);
            *error = tr("Cannot open the %1 encoder (%2) for %3 x %4 at %5 fps: %6.")
                         .arg(displayName, encoderName)
                         .arg(encoderSize.width())
                         .arg(encoderSize.height())
                         .arg(rateText(video.frameRate), detail);
            return false;
        }
        m_videoStream = avformat_new_stream(m_format, nullptr);
        if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, m_videoContext) < 0) {
            *error = kOutOfMemory;
            return false;
        }
        // The stream starts with the codec's time base; send rescales every packet between the
        // two, so it stays correct if the muxer picks another at avformat_write_header.
        m_videoStream->time_base = m_videoContext->time_base;
        m_videoStream->avg_frame_rate = AVRational{video.frameRate.numerator, video.frameRate.denominator};
        m_videoStream->r_frame_rate = m_videoStream->avg_frame_rate;
        // Only a rotation that is not a whole turn gets a display matrix: 90 and 450 both add one,
        // 0 and 360 none.
        if (video.rotation % 360 != 0) {
            int32_t matrix[9];
            av_display_rotation_set(matrix, video.rotation);
            uint8_t* data = newStreamSideData(m_videoStream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(matrix));
            if (!data) {
                *error = kOutOfMemory;
                return false;
            }
            std::memcpy(data, matrix, sizeof(matrix));
        }
        // Each frame joins m_videoFrames before its buffer is allocated, so a failing
        // av_frame_get_buffer still leaves it for release to free. Frames carry the encoder's
        // pixel format and colour properties so the encoder accepts them.
        for (int i = 0; i < kVideoFrames; ++i) {
            AVFrame* frame = av_frame_alloc();
            if (!frame) {
                *error = kOutOfMemory;
                return false;
            }
            m_videoFrames.push_back(frame);
            frame->format = m_videoContext->pix_fmt;
            frame->width = encoderSize.width();
            frame->height = encoderSize.height();
            frame->color_primaries = m_videoContext->color_primaries;
            frame->color_trc = m_videoContext->color_trc;
            frame->colorspace = m_videoContext->colorspace;
            frame->color_range = m_videoContext->color_range;
            if (av_frame_get_buffer(frame, 0) < 0) {
                *error = kOutOfMemory;
                return false;
            }
        }
        m_freeFrames = m_videoFrames;
        parts << encoderName;
    }

    if (audio.codec != NoAudioCodec) {
        const char* name = audioEncoderName(audio.codec);
        const QString encoderName = QString::fromLatin1(name);
        const AVCodec* encoder = name ? avcodec_find_encoder_by_name(name) : nullptr;
        if (!encoder) {
            *error = tr("The audio encoder %1 is not available.").arg(encoderName);
            return false;
        }
        m_audioContext = avcodec_alloc_context3(encoder);
        if (!m_audioContext) {
            *error = kOutOfMemory;
            return false;
        }
        m_audioContext->sample_rate = audio.sampleRate;
        // Always two channels at the requested rate; a time base of one sample makes pts count
        // sample frames.
        av_channel_layout_default(&m_audioContext->ch_layout, 2);
        m_audioContext->time_base = AVRational{1, audio.sampleRate};
        switch (audio.codec) {
        case AacCodec:
            m_audioContext->sample_fmt = AV_SAMPLE_FMT_FLTP;
            // AAC takes planar floats and falls back to 192 kb/s when no positive bit rate is
            // given; PCM 16 takes S16, PCM 24 takes S32 with the samples in its high bits, any
            // other codec interleaved float.
            m_audioContext->bit_rate = audio.bitRate >= 1 ? audio.bitRate : 192000;
            break;
        case Pcm16Codec:
            m_audioContext->sample_fmt = AV_SAMPLE_FMT_S16;
            break;
        case Pcm24Codec:
            m_audioContext->sample_fmt = AV_SAMPLE_FMT_S32;
            break;
        default:
            m_audioContext->sample_fmt = AV_SAMPLE_FMT_FLT;
            break;
        }
        addGlobalHeader(m_format, m_audioContext);
        result = avcodec_open2(m_audioContext, encoder, nullptr);
        if (result < 0) {
            *error = tr("Cannot open the audio encoder %1 at %2 Hz: %3.")
                         .arg(encoderName)
                         .arg(audio.sampleRate)
                         .arg(ffmpegErrorText(result));
            return false;
        }
        m_audioStream = avformat_new_stream(m_format, nullptr);
        if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, m_audioContext) < 0) {
            *error = kOutOfMemory;
            return false;
        }
        m_audioStream->time_base = m_audioContext->time_base;
        // An encoder reporting a frame_size of 0 takes any count; 2048 frames are then sent at a
        // time.
        m_audioFrameSize = m_audioContext->frame_size > 0 ? m_audioContext->frame_size : 2048;
        m_audioFrame = av_frame_alloc();
        if (!m_audioFrame) {
            *error = kOutOfMemory;
            return false;
        }
        m_audioFrame->format = m_audioContext->sample_fmt;
        m_audioFrame->sample_rate = m_audioContext->sample_rate;
        // The buffer is sized for a full frame; drainAudio shrinks nb_samples only for a short
        // last one.
        m_audioFrame->nb_samples = m_audioFrameSize;
        if (av_channel_layout_copy(&m_audioFrame->ch_layout, &m_audioContext->ch_layout) < 0 ||
            av_frame_get_buffer(m_audioFrame, 0) < 0) {
            *error = kOutOfMemory;
            return false;
        }
        parts << encoderName;
    }

    QString fileError;
    // The file is created only after both encoders have opened, so an encoder failure returns
    // before any file is made.
    if (!m_file.create(temporaryPath, &fileError)) {
        *error = tr("Cannot write to %1: %2").arg(QDir::toNativeSeparators(outputPath), fileError);
        return false;
    }
    if (!m_file.attach(m_format)) {
        *error = kOutOfMemory;
        return false;
    }
    AVDictionary* options = nullptr;
    // For the MP4-family muxers the index is moved to the front when the file is completed, so
    // playback can start before the whole file is read.
    if (qstrcmp(muxer, "mp4") == 0 || qstrcmp(muxer, "mov") == 0 || qstrcmp(muxer, "ipod") == 0)
        av_dict_set(&options, "movflags", "+faststart", 0);
    result = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (result < 0) {
        *error = tr("Cannot start %1: %2").arg(m_fileName, ffmpegErrorText(result));
        return false;
    }
    *description = parts.join(QStringLiteral(" + "));
    return true;
}

AVFrame* ContainerOutput::acquireFrame(QString* error)
{
    if (!m_videoContext) {
        *error = tr("This file has no video.");
        return nullptr;
    }
    AVFrame* frame = nullptr;
    {
        std::unique_lock lock(m_framesMutex);
        // Blocks until sendFrame or releaseFrame returns a frame; with every frame in use the
        // converting thread waits here.
        m_frameFreed.wait(lock, [this] { return !m_freeFrames.empty(); });
        frame = m_freeFrames.back();
        m_freeFrames.pop_back();
    }
    // An encoder that still holds the previous picture gets to keep it; the frame gets fresh buffers.
    if (av_frame_make_writable(frame) < 0) {
        *error = kOutOfMemory;
        // A frame that failed goes back to the pool, or a later acquire could wait forever.
        releaseFrame(frame);
        return nullptr;
    }
    return frame;
}

bool ContainerOutput::convertFrame(const core::FrameBuffer& frame, AVFrame* f, QString* error) const
{
    const int w = f->width;
    const int h = f->height;
    // Opaque formats convert with a ColorSpec made from the background colour; the two formats
    // with an alpha plane use a default one instead.
    const px::ColorSpec flat(m_background);
    switch (f->format) {
    case AV_PIX_FMT_YUV420P:
        px::toYuv420p(frame, flat, w, h, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                      f->linesize[2]);
        break;
    case AV_PIX_FMT_NV12:
        px::toNv12(frame, flat, w, h, f->data[0], f->linesize[0], f->data[1], f->linesize[1]);
        break;
    case AV_PIX_FMT_RGB24:
        px::toRgb24(frame, flat, w, h, f->data[0], f->linesize[0]);
        break;
    case AV_PIX_FMT_ARGB:
        px::toArgb8(frame, px::ColorSpec(), w, h, f->data[0], f->linesize[0]);
        break;
    case AV_PIX_FMT_YUV422P10LE:
        px::toYuv422p10(frame, flat, w, h, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                        f->linesize[2]);
        break;
    case AV_PIX_FMT_YUV444P10LE:
        px::toYuva444p10(frame, flat, w, h, f->data[0], f->linesize[0], f->data[1], f->linesize[1], f->data[2],
                         f->linesize[2], nullptr, 0);
        break;
    case AV_PIX_FMT_YUVA444P10LE:
        px::toYuva444p10(frame, px::ColorSpec(), w, h, f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                         f->data[2], f->linesize[2], f->data[3], f->linesize[3]);
        break;
    // Any other encoder pixel format is refused and nothing is written into the frame.
    default:
        *error = QStringLiteral("Unsupported encoder pixel format");
        return false;
    }
    return true;
}

bool ContainerOutput::sendFrame(AVFrame* frame, qint64 timestamp, QString* error)
{
    // Once one frame fails, every later one is refused without touching the encoder; the frame
    // returns to the pool in either case.
    bool ok = !m_videoFailed;
    if (ok) {
        frame->pts = timestamp;
        ok = send(m_videoContext, m_videoStream, frame, error);
        m_videoFailed = !ok;
    }
    releaseFrame(frame);
    return ok;
}

void ContainerOutput::releaseFrame(AVFrame* frame)
{
    std::lock_guard lock(m_framesMutex);
    m_freeFrames.push_back(frame);
    m_frameFreed.notify_one();
}

bool ContainerOutput::send(AVCodecContext* context, AVStream* stream, AVFrame* frame, QString* error)
{
    const QString encoderName = QString::fromLatin1(context->codec->name);
    // A null frame flushes the encoder. AVERROR_EOF means it was already flushed, which is not an
    // error, and its remaining packets are still drained below.
    int result = avcodec_send_frame(context, frame);
    if (result < 0 && result != AVERROR_EOF) {
        *error = tr("The %1 encoder rejected a frame: %2").arg(encoderName, ffmpegErrorText(result));
        return false;
    }
    const bool isVideo = stream == m_videoStream;
    for (;;) {
        result = avcodec_receive_packet(context, m_packet);
        // EAGAIN: the encoder needs more input; EOF: a flushed encoder has given all its packets.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0) {
            *error = tr("The %1 encoder failed: %2").arg(encoderName, ffmpegErrorText(result));
            return false;
        }
        // Video packets are timed in frames, so a packet without a duration is given one frame.
        if (isVideo && m_packet->duration < 1)
            m_packet->duration = 1;
        av_packet_rescale_ts(m_packet, context->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        // Packets are interleaved across streams by timestamp before being written; the unref
        // readies m_packet for the next receive.
        result = av_interleaved_write_frame(m_format, m_packet);
        av_packet_unref(m_packet);
        if (result < 0) {
            *error = tr("Cannot write %1: %2").arg(m_fileName, ffmpegErrorText(result));
            return false;
        }
    }
}

bool ContainerOutput::writeAudio(const float* samples, qint64 frames, QString* error)
{
    m_audio.insert(m_audio.end(), samples, samples + 2 * frames);
    return drainAudio(false, error);
}

void ContainerOutput::convertAudio(qint64 frames)
{
    // Reads from the consumed-up-to point; interleaved formats take frames x 2 samples, the planar
    // one splits frames into two planes.
    const float* in = m_audio.data() + m_audioHead;
    const qint64 count = frames * 2;
    switch (m_audioFrame->format) {
    case AV_SAMPLE_FMT_S16:
        audioToS16(in, count, reinterpret_cast<int16_t*>(m_audioFrame->data[0]));
        break;
    case AV_SAMPLE_FMT_S32:
        audioToS32(in, count, reinterpret_cast<int32_t*>(m_audioFrame->data[0]));
        break;
    case AV_SAMPLE_FMT_FLTP:
        audioToPlanarFloat(in, frames, reinterpret_cast<float*>(m_audioFrame->data[0]),
                           reinterpret_cast<float*>(m_audioFrame->data[1]));
        break;
    default:
        audioToFloat(in, count, reinterpret_cast<float*>(m_audioFrame->data[0]));
        break;
    }
}

bool ContainerOutput::drainAudio(bool flush, QString* error)
{
    while (m_audio.size() > m_audioHead) {
        const qint64 buffered = bufferedAudioFrames();
        // Without flush only whole frames go: with a frame size of 1024 and 2500 frames buffered,
        // two frames are sent and 452 wait. With flush those 452 go as one short frame.
        if (buffered < m_audioFrameSize && !flush)
            break;
        const qint64 n = std::min<qint64>(m_audioFrameSize, buffered);
        // A short last frame must not shrink the buffer the next reallocation gets.
        m_audioFrame->nb_samples = m_audioFrameSize;
        // The encoder may still hold a reference to the last frame's buffer; making the frame
        // writable gives it a fresh one rather than overwriting audio still being encoded.
        if (av_frame_make_writable(m_audioFrame) < 0) {
            *error = kOutOfMemory;
            return false;
        }
        m_audioFrame->nb_samples = int(n);
        convertAudio(n);
        // pts counts sample frames from the first one written, matching the 1/sampleRate time
        // base.
        m_audioFrame->pts = m_audioTimestamp;
        m_audioTimestamp += n;
        m_audioHead += size_t(n) * 2;
        if (!send(m_audioContext, m_audioStream, m_audioFrame, error))
            return false;
    }
    // Once everything is consumed the buffer empties; once more than half is, the consumed front
    // is erased, so the copy happens rarely and the vector does not grow without end.
    if (m_audioHead == m_audio.size()) {
        m_audio.clear();
        m_audioHead = 0;
    } else if (m_audioHead > m_audio.size() / 2) {
        m_audio.erase(m_audio.begin(), m_audio.begin() + std::ptrdiff_t(m_audioHead));
        m_audioHead = 0;
    }
    return true;
}

bool ContainerOutput::finish(QString* error)
{
    // Video is flushed first, then audio: the buffered remainder goes as a short frame before the
    // encoder's own flush. A failure at any step returns with everything still allocated for the
    // destructor to free.
    if (m_videoContext && !send(m_videoContext, m_videoStream, nullptr, error))
        return false;
    if (m_audioContext && (!drainAudio(true, error) || !send(m_audioContext, m_audioStream, nullptr, error)))
        return false;
    // The trailer comes after both flushes so the muxer has every packet; with faststart this is
    // where the index moves to the front.
    int result = av_write_trailer(m_format);
    if (result < 0) {
        *error = tr("Cannot complete %1: %2").arg(m_fileName, ffmpegErrorText(result));
        return false;
    }
    QString closeError;
    if (!m_file.close(&closeError)) {
        *error = tr("Cannot complete %1: %2").arg(m_fileName, closeError);
        return false;
    }
    release();
    return true;
}

void ContainerOutput::release()
{
    // The FFmpeg free functions used here reset their pointers, so a second call does nothing with
    // them; avformat_free_context does not, hence the explicit reset below. Stream pointers belong
    // to the format context and are cleared with it.
    avcodec_free_context(&m_videoContext);
    avcodec_free_context(&m_audioContext);
    for (AVFrame*& frame : m_videoFrames)
        av_frame_free(&frame);
    m_videoFrames.clear();
    m_freeFrames.clear();
    av_frame_free(&m_audioFrame);
    av_packet_free(&m_packet);
    m_file.discard();
    avformat_free_context(m_format);
    m_format = nullptr;
    m_videoStream = nullptr;
    m_audioStream = nullptr;
    m_audio.clear();
    m_audioHead = 0;
}

} // namespace qv::media::detail
