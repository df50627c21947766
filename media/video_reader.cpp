/*
 * Decodes the frames of one video stream with FFmpeg and serves them by frame index or by time.
 * open probes the file, opens a decoder for the chosen stream only, and marks every other stream
 * as discarded. readFrame and readFrameAt lock the mutex, look first in the DecodeCache and in the
 * queue of recently decoded frames, and otherwise seek where needed and call decodeStep until the
 * wanted frame appears. Constant-rate streams map timestamps to indices at the average rate, while
 * variable-rate streams go through readAt, which finds the last frame stamped at or before a
 * timestamp. Decoded frames reach FrameBuffers through a cached swscale context that converts them
 * to RGBA.
 */
#include "media/video_reader.h"

#include "media/decode_cache.h"
#include "media/ffmpeg_input.h"
#include "media/file_key.h"
#include "media/image_probe.h"
#include "media/media_kind.h"
#include "media/media_probe.h"
#include "media/media_text_p.h"
#include "media/pixel_conversions.h"
#include "media/reader_counters_p.h"

#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qv::media {

namespace {

using detail::tr;

// Limits the packets one request may read, counted from the start of each readFrame or readAt call
// and across its seeks. Past this limit decodeStep reports an error.
constexpr qint64 kMaxPacketsPerRequest = 400000;
// Sets how many failed sends or receives in a row are tolerated. Any decoded frame resets the run.
constexpr int kMaxConsecutiveErrors = 64;
// Caps the held queue by count, and the next constant caps it by bytes. Trimming never takes the
// queue below kMinHeldFrames, so the newest frames always stay.
constexpr int kMaxHeldFrames = 24;
constexpr qint64 kMaxHeldBytes = 0xc000000;
constexpr int kMinHeldFrames = 2;
// Sets how many frames ahead of the decode position are still reached by decoding on rather than
// seeking, when no key-frame index decides.
constexpr int kMinForwardReach = 48;

// A decoded frame kept for later requests. It owns its AVFrame until clearHeld or the trimming in
// decodeStep frees it.
struct HeldFrame
{
    qint64 index = 0;
    AVFrame* frame = nullptr;
    // The frame's buffer size from av_image_get_buffer_size, summed into heldBytes.
    qint64 bytes = 0;
    // Presentation timestamp in stream time base, strictly increasing along the queue. Kept for variable-rate
    // streams only, whose frames are found by time.
    qint64 pts = 0;
    bool stamped = false; // pts came from the file, not from the frame before it
};

// The outcome of one decodeStep. Frame means one frame was queued, and Error means error has been
// set.
enum class Step { Frame, End, Error, Cancelled };

// Chooses swscale's YUV matrix from the colour space. Unspecified or unknown spaces are guessed
// from the size, so 720x576 gets BT.601 and 1280x720 gets BT.709.
int swsCoefficients(AVColorSpace space, int width, int height)
{
    switch (space) {
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
        return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    default:
        return width <= 1024 && height <= 576 ? SWS_CS_ITU601 : SWS_CS_ITU709;
    }
}

// The YUVJ formats carry full-range samples whatever color_range says.
bool isFullRangeYuv(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

} // namespace

// Holds all decoder state. The public methods lock the mutex before calling these helpers, which
// assume it is held.
class VideoReader::Private
{
public:
    ~Private() { close(); }

    void close();
    void resetDecoding();
    void clearHeld();
    qint64 timestampOf(qint64 index) const;
    bool needsSeek(qint64 f) const;
    bool seek(qint64 target, bool toStart, int attempt);
    bool seekToStart();
    Step decodeStep(const std::atomic<bool>* cancel);
    const HeldFrame* held(qint64 index) const;
    FrameResult deliver(const HeldFrame& held, qint64 reportedIndex, const DecodeCache::Key& key,
                        const ReadOptions& options);

    // Variable-rate streams: the frame shown at a timestamp is the last one stamped at or before it.
    qint64 ticksAt(double seconds) const;
    qint64 indexStart(qint64 index) const;
    bool needsSeekTo(qint64 target) const;
    const HeldFrame* shownAt(qint64 target) const;
    const HeldFrame* latestAtOrBefore(qint64 target) const;
    FrameResult readAt(qint64 target, const ReadOptions& options);
    FrameResult deliverStamped(const HeldFrame& held, DecodeCache::Key key, const ReadOptions& options);
    core::FrameBuffer convert(const AVFrame* frame, QSize target, const ReadOptions& options);
    FrameResult fail(const QString& text);
    FrameResult failBeyondEnd();
    QString fileName() const { return QFileInfo(info.path).fileName(); }

    mutable QMutex mutex;
    DecodeCache* cache = nullptr;
    MediaInfo info;
    QString error;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Rotation in degrees, taken from the probe. At 90 and 270 the converted size is transposed,
    // and the turn is applied when the RGBA rows become a frame.
    int rotation = 0;
    // The stream start time, or 0 when there is none. Every index and timestamp is counted from
    // it.
    qint64 startPts = 0;
    AVRational timeBase{1, 1};
    AVRational frameRate{30, 1};
    // Always at least 1. It is lowered to the last decoded index plus one when the stream ends
    // within two frames of it.
    qint64 frameCount = 0;
    bool exactFrameCount = false;
    // Frames are found by their own timestamps instead of by index at the average rate.
    bool variableRate = false;
    // The first frame a file that breaks off short of its stated count cannot give; -1 while none is known.
    qint64 decodableEnd = -1;
    // When true, key-frame index entries decide whether decoding on or seeking reaches a far frame
    // sooner.
    bool keyFrameIndex = false;
    // Built from the canonical path, size and modification time, so a changed file does not hit
    // old cache entries.
    quint64 fileHash = 0;
    QSize displaySize;
    // Set once the demuxer runs out and a null packet has been sent. From then on, EAGAIN means
    // the decoder is drained.
    bool flushing = false;
    bool ended = false;
    // The index of the newest decoded frame since the last reset. A value of -1 makes needsSeek
    // ask for a seek.
    qint64 lastIndex = -1;
    // The pts of the last packet of this stream sent to the decoder. It stands for the decode
    // position when compared with key-frame entries.
    qint64 lastPts = AV_NOPTS_VALUE;
    qint64 packetsRead = 0;
    int consecutiveErrors = 0;
    std::deque<HeldFrame> frames;
    qint64 heldBytes = 0;

    // The cached swscale context and its output frame, reused while every recorded parameter
    // matches. Any change drops and rebuilds both.
    struct Scaler
    {
        SwsContext* context = nullptr;
        AVFrame* target = nullptr;
        int srcWidth = 0, srcHeight = 0, srcFormat = -1;
        int dstWidth = 0, dstHeight = 0, dstFormat = -1;
        int coefficients = -1;
        bool fullRange = false;

        void drop()
        {
            sws_freeContext(context);
            context = nullptr;
            av_frame_free(&target);
        }
    } scaler;

    detail::ReaderCounters counters;
};

void VideoReader::Private::clearHeld()
{
    for (HeldFrame& h : frames)
        av_frame_free(&h.frame);
    frames.clear();
    heldBytes = 0;
}

void VideoReader::Private::close()
{
    clearHeld();
    scaler.drop();
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    av_packet_free(&packet);
    av_frame_free(&frame);
    stream = nullptr;
    decodableEnd = -1;
    error.clear();
}

// Called after every seek. It flushes frames buffered in the decoder and empties the held queue,
// whose indices belong to the old position. Clearing lastIndex also makes the next needsSeek ask
// for a seek.
void VideoReader::Private::resetDecoding()
{
    if (codec)
        avcodec_flush_buffers(codec);
    flushing = false;
    ended = false;
    lastPts = AV_NOPTS_VALUE;
    lastIndex = -1;
    consecutiveErrors = 0;
    clearHeld();
}

// Converts an index to a timestamp as index*frameRate.den*tb.den/(frameRate.num*tb.num), rounded
// to nearest. At 25 fps with time base 1/90000, index 10 gives startPts+36000.
qint64 VideoReader::Private::timestampOf(qint64 index) const
{
    return startPts + av_rescale_rnd(index, qint64(frameRate.den) * timeBase.den, qint64(frameRate.num) * timeBase.num,
                                     AV_ROUND_NEAR_INF);
}

// Backward requests, and requests while reset or ended, always seek. Frames one or two ahead never
// do.
bool VideoReader::Private::needsSeek(qint64 f) const
{
    if (lastIndex < 0 || ended || f <= lastIndex)
        return true;
    if (f - lastIndex <= 2)
        return false;
    const AVIndexEntry* entry =
        keyFrameIndex ? avformat_index_get_entry_from_timestamp(stream, timestampOf(f), AVSEEK_FLAG_BACKWARD) : nullptr;
    if (entry && lastPts != AV_NOPTS_VALUE)
        return entry->timestamp > lastPts; // a key frame lies between the decode position and f
    // Without an index entry, decoding goes on up to the larger of kMinForwardReach and two
    // seconds of frames. At 30 fps two seconds is 60 frames, so the reach is 60.
    const qint64 reach = std::max<qint64>(kMinForwardReach, 2 * qint64(frameRate.num) / frameRate.den);
    return f - lastIndex > reach;
}

// Tries three ways to reach the start, from a seek_file to startPts down to seeking the default
// stream to 0. It succeeds if any one of them does.
bool VideoReader::Private::seekToStart()
{
    if (avformat_seek_file(format, stream->index, INT64_MIN, startPts, startPts, 0) >= 0)
        return true;
    if (av_seek_frame(format, stream->index, startPts, AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    return av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

// On attempt 1 the target is moved two seconds earlier, in case the first seek landed after the
// wanted frame, and a failed timestamp seek falls back to the start. Decoding is reset whether or
// not the seek worked.
bool VideoReader::Private::seek(qint64 target, bool toStart, int attempt)
{
    ++counters.seeks;
    bool ok;
    if (toStart) {
        ok = seekToStart();
    } else {
        if (attempt == 1)
            target -= av_rescale_q(2000000, AVRational{1, 1000000}, timeBase);
        // A target is never placed before the stream start. For example, one second in minus two
        // seconds becomes startPts.
        target = std::max(target, startPts);
        ok = av_seek_frame(format, stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0 || seekToStart();
    }
    resetDecoding();
    return ok;
}

// Feeds packets until the decoder gives one frame, or until the stream ends, fails or is
// cancelled. Packets of other streams are read and dropped.
Step VideoReader::Private::decodeStep(const std::atomic<bool>* cancel)
{
    if (ended)
        return Step::End;
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return Step::Cancelled;
        int r = avcodec_receive_frame(codec, frame);
        if (r == AVERROR_EOF) {
            ended = true;
            return Step::End;
        }
        if (r == AVERROR(EAGAIN)) {
            if (flushing) {
                ended = true;
                return Step::End;
            }
            if (++packetsRead > kMaxPacketsPerRequest) {
                error = tr("The video cannot be decoded: no frame after %1 packets.").arg(kMaxPacketsPerRequest);
                return Step::Error;
            }
            r = av_read_frame(format, packet);
            // A read error or the end of input both switch to draining. The null packet asks the
            // decoder for the frames it still holds.
            if (r < 0) {
                avcodec_send_packet(codec, nullptr);
                flushing = true;
                continue;
            }
            if (packet->stream_index == stream->index) {
                if (packet->pts != AV_NOPTS_VALUE)
                    lastPts = packet->pts;
                const int sent = avcodec_send_packet(codec, packet);
                // EAGAIN and EOF from a send are not counted as errors. Other failed packets are
                // skipped until their run passes the limit.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF &&
                    ++consecutiveErrors > kMaxConsecutiveErrors) {
                    av_packet_unref(packet);
                    error = tr("The video data is damaged: %1").arg(ffmpegErrorText(sent));
                    return Step::Error;
                }
            }
            av_packet_unref(packet);
            continue;
        }
        if (r < 0) {
            if (++consecutiveErrors > kMaxConsecutiveErrors) {
                error = tr("The video cannot be decoded: %1").arg(ffmpegErrorText(r));
                return Step::Error;
            }
            continue;
        }

        consecutiveErrors = 0;
        ++counters.decodedFrames;
        // The best-effort timestamp is preferred over pts. A frame with neither gets the index
        // after the last one.
        qint64 ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        qint64 index = lastIndex + 1;
        // The inverse of timestampOf. At 25 fps with time base 1/90000, a timestamp 36000 past the
        // start gives index 10.
        if (ts != AV_NOPTS_VALUE)
            index = av_rescale_rnd(ts - startPts, qint64(timeBase.num) * frameRate.num,
                                   qint64(timeBase.den) * frameRate.den, AV_ROUND_NEAR_INF);
        // Frames stamped before startPts have no index and are dropped.
        if (index < 0) {
            av_frame_unref(frame);
            continue;
        }
        // Indices always increase. A repeated or earlier timestamp gets lastIndex+1, so each index
        // is held at most once.
        index = std::max(index, lastIndex + 1);
        HeldFrame h;
        h.index = index;
        if (variableRate) {
            // A frame without a timestamp, or one out of order, comes right after the frame before it.
            const HeldFrame* previous = frames.empty() ? nullptr : &frames.back();
            h.stamped = ts != AV_NOPTS_VALUE && (!previous || ts > previous->pts);
            h.pts = h.stamped ? ts : previous ? previous->pts + 1 : startPts;
        }
        h.frame = av_frame_alloc();
        if (!h.frame) {
            av_frame_unref(frame);
            error = QStringLiteral("Out of memory");
            return Step::Error;
        }
        av_frame_move_ref(h.frame, frame);
        // Kept at least 1 so that every frame counts toward the byte budget.
        h.bytes =
            std::max(1, av_image_get_buffer_size(AVPixelFormat(h.frame->format), h.frame->width, h.frame->height, 1));
        frames.push_back(h);
        heldBytes += h.bytes;
        // Drops the oldest frames while either cap is exceeded, but never below kMinHeldFrames.
        while (int(frames.size()) > kMinHeldFrames &&
               (int(frames.size()) > kMaxHeldFrames || heldBytes > kMaxHeldBytes)) {
            heldBytes -= frames.front().bytes;
            av_frame_free(&frames.front().frame);
            frames.pop_front();
        }
        lastIndex = index;
        return Step::Frame;
    }
}

const HeldFrame* VideoReader::Private::held(qint64 index) const
{
    for (const HeldFrame& h : frames) {
        if (h.index == index)
            return &h;
    }
    return nullptr;
}

// Scales to target into 8-bit RGBA, or into 16-bit when the first component is deeper than 8 bits,
// then hands the rows and the rotation to the pixel conversions. target is the displayed size, so
// it is transposed for turned video before scaling.
core::FrameBuffer VideoReader::Private::convert(const AVFrame* source, QSize target, const ReadOptions& options)
{
    const AVPixelFormat srcFormat = AVPixelFormat(source->format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(srcFormat);
    if (!descriptor || source->width < 1 || source->height < 1) {
        error = tr("Unsupported pixel format.");
        return {};
    }
    if (rotation == 90 || rotation == 270)
        target.transpose();
    const bool deep = descriptor->comp[0].depth > 8;
    const AVPixelFormat dstFormat = deep ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGBA;
    // Values stored on the frame win. The stream parameters fill in whatever the frame leaves
    // unspecified.
    AVColorSpace space = source->colorspace;
    if (space == AVCOL_SPC_UNSPECIFIED)
        space = stream->codecpar->color_space;
    const int coefficients = swsCoefficients(space, source->width, source->height);
    AVColorRange range = source->color_range;
    if (range == AVCOL_RANGE_UNSPECIFIED)
        range = stream->codecpar->color_range;
    // RGB input, YUVJ formats and JPEG-range YUV count as full range. The output is always set to
    // full range below.
    const bool fullRange =
        (descriptor->flags & AV_PIX_FMT_FLAG_RGB) || isFullRangeYuv(srcFormat) || range == AVCOL_RANGE_JPEG;
    const QString cannotConvert = tr("Cannot convert the pixel format %1.").arg(QString::fromUtf8(descriptor->name));

    Scaler& s = scaler;
    if (!s.context || s.srcWidth != source->width || s.srcHeight != source->height || s.srcFormat != srcFormat ||
        s.dstWidth != target.width() || s.dstHeight != target.height() || s.dstFormat != dstFormat ||
        s.coefficients != coefficients || s.fullRange != fullRange) {
        s.drop();
        const bool resized = target.width() != source->width || target.height() != source->height;
        // Point sampling is used when only the format changes and bilinear when the size changes.
        // Full chroma interpolation and accurate rounding apply in both cases.
        const int flags = (resized ? SWS_BILINEAR : SWS_POINT) | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
        const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
        s.context = sws_alloc_context();
        if (!s.context) {
            error = QStringLiteral("Out of memory");
            return {};
        }
        av_opt_set_int(s.context, "srcw", source->width, 0);
        av_opt_set_int(s.context, "srch", source->height, 0);
        av_opt_set_int(s.context, "src_format", srcFormat, 0);
        av_opt_set_int(s.context, "dstw", target.width(), 0);
        av_opt_set_int(s.context, "dsth", target.height(), 0);
        av_opt_set_int(s.context, "dst_format", dstFormat, 0);
        av_opt_set_int(s.context, "sws_flags", flags, 0);
        av_opt_set_int(s.context, "threads", threads, 0);
        if (sws_init_context(s.context, nullptr, nullptr) < 0) {
            s.drop();
            error = cannotConvert;
            return {};
        }
        // Must follow sws_init_context. Brightness 0 with contrast and saturation of 1<<16, which
        // swscale reads as 1.0, leave the levels unchanged.
        sws_setColorspaceDetails(s.context, sws_getCoefficients(coefficients), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_ITU601), 1, 0, 1 << 16, 1 << 16);
        s.target = av_frame_alloc();
        if (s.target) {
            s.target->format = dstFormat;
            s.target->width = target.width();
            s.target->height = target.height();
        }
        if (!s.target || av_frame_get_buffer(s.target, 0) < 0) {
            s.drop();
            error = QStringLiteral("Out of memory");
            return {};
        }
        s.srcWidth = source->width;
        s.srcHeight = source->height;
        s.srcFormat = srcFormat;
        s.dstWidth = target.width();
        s.dstHeight = target.height();
        s.dstFormat = dstFormat;
        s.coefficients = coefficients;
        s.fullRange = fullRange;
    }
    // The output frame is reused across calls. av_frame_make_writable copies it only when its
    // buffer is still referenced elsewhere.
    if (av_frame_make_writable(s.target) < 0 || sws_scale_frame(s.context, s.target, source) < 0) {
        s.drop();
        error = cannotConvert;
        return {};
    }
    // The source format's alpha flag tells the conversion whether the alpha channel carries data.
    const px::AlphaSpec alpha(options.alphaMode, options.matte, (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0);
    const AVFrame* out = s.target;
    return deep ? px::rgba64ToFrame(out->data[0], out->linesize[0], out->width, out->height, alpha, rotation)
                : px::rgba8ToFrame(out->data[0], out->linesize[0], out->width, out->height, alpha, rotation);
}

// Records the text on the reader as well as in the result, so errorString reports the latest
// failure.
FrameResult VideoReader::Private::fail(const QString& text)
{
    error = text;
    FrameResult result;
    result.error = text;
    return result;
}

FrameResult VideoReader::Private::failBeyondEnd()
{
    return fail(tr("%1 ends before frame %2: the file is damaged or incomplete.").arg(fileName()).arg(decodableEnd));
}

// Converts a held frame and reports it as reportedIndex. When a neighbour stands in, reportedIndex
// may differ from the frame's own index.
FrameResult VideoReader::Private::deliver(const HeldFrame& h, qint64 reportedIndex, const DecodeCache::Key& key,
                                          const ReadOptions& options)
{
    error.clear();
    core::FrameBuffer picture = convert(h.frame, QSize(key.width, key.height), options);
    if (picture.isNull())
        return fail(error.isEmpty() ? tr("The frame cannot be read.") : error);
    // A stand-in for another index is never cached under the wanted one, or its picture would stay there.
    if (options.useCache && cache && h.index == reportedIndex) {
        DecodeCache::Key stored = key;
        stored.frameIndex = h.index;
        cache->put(stored, picture);
    }
    FrameResult result;
    result.frame = std::move(picture);
    result.frameIndex = reportedIndex;
    return result;
}

// The timestamp at a time of the footage. The slack, far below a tick, keeps a frame stamped exactly at the time from
// being lost to the time's rounding in floating point.
qint64 VideoReader::Private::ticksAt(double seconds) const
{
    // At time base 1/90000 the slack is min(0.01, 0.09)=0.01, so 1.5 s gives
    // floor(135000.01)=135000. At 1/1000 the slack is 0.001.
    const double perSecond = double(timeBase.den) / timeBase.num;
    const double ticks = seconds > 0.0 ? seconds * perSecond : 0.0; // also NaN
    const double slack = std::min(0.01, 1e-6 * perSecond);
    // The 1e18 cap keeps very large or infinite times inside qint64.
    return startPts + qint64(std::floor(std::min(ticks + slack, 1e18)));
}

// The timestamp at which index starts at the average rate; a frame stamped exactly there belongs to it.
qint64 VideoReader::Private::indexStart(qint64 index) const
{
    // Rounds down, unlike timestampOf. At 30 fps with time base 1/1000, index 2 starts at 66 here,
    // where timestampOf gives 67.
    return startPts + av_rescale_rnd(index, qint64(frameRate.den) * timeBase.den, qint64(frameRate.num) * timeBase.num,
                                     AV_ROUND_DOWN);
}

// The timestamp form of needsSeek, measured from the newest held frame. Up to two frame durations
// ahead, decoding goes on. Farther ahead, a key-frame entry past the decode position, or a gap
// beyond the reach, asks for a seek.
bool VideoReader::Private::needsSeekTo(qint64 target) const
{
    if (frames.empty() || ended || target < frames.back().pts)
        return true;
    const qint64 ahead = target - frames.back().pts;
    // One frame's duration in ticks, rounded up and at least 1. At 30 fps with time base 1/1000
    // that is 34.
    const qint64 frameTicks = std::max<qint64>(
        1, av_rescale_rnd(frameRate.den, timeBase.den, qint64(frameRate.num) * timeBase.num, AV_ROUND_UP));
    if (ahead <= 2 * frameTicks)
        return false;
    const AVIndexEntry* entry =
        keyFrameIndex ? avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD) : nullptr;
    if (entry && lastPts != AV_NOPTS_VALUE)
        return entry->timestamp > lastPts; // a key frame lies between the decode position and the target
    // The larger of 48 frames and two seconds. At 30 fps with time base 1/1000 that is max(1632,
    // 2000)=2000 ticks.
    const qint64 reach = std::max<qint64>(kMinForwardReach * frameTicks, av_rescale_q(2, AVRational{1, 1}, timeBase));
    return ahead > reach;
}

// Searches from the newest frame, relying on pts increasing strictly along the queue.
const HeldFrame* VideoReader::Private::latestAtOrBefore(qint64 target) const
{
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->pts <= target)
            return &*it;
    }
    return nullptr;
}

// The held frame shown at target, when the held frames can tell: the last one stamped at or before it, once a later
// frame or the end of the stream shows that none comes between.
const HeldFrame* VideoReader::Private::shownAt(qint64 target) const
{
    const HeldFrame* h = latestAtOrBefore(target);
    return h && (h != &frames.back() || h->pts == target || ended) ? h : nullptr;
}

// The variable-rate counterpart of readFrame, searching by timestamp. A held frame surely shown at
// target is delivered at once. Otherwise it seeks where needed and decodes until a frame past
// target, or the end, settles which frame is shown.
FrameResult VideoReader::Private::readAt(qint64 target, const ReadOptions& options)
{
    const QSize t = reducedSize(displaySize, options.divisor);
    // The zero frameIndex is replaced by deliverStamped with the frame's own ticks.
    const DecodeCache::Key key{fileHash,  stream->index, 0,
                               t.width(), t.height(),    alphaKey(options.alphaMode, options.matte)};
    if (const HeldFrame* h = shownAt(target))
        return deliverStamped(*h, key, options);

    packetsRead = 0;
    int attempt = 0;
    bool seekNeeded = needsSeekTo(target);
    bool fromStart = false;
    for (;;) {
        if (seekNeeded) {
            // The third attempt, and any target at or before the start, seek to the start itself.
            fromStart = attempt >= 2 || target <= startPts;
            if (!seek(target, fromStart, attempt))
                return fail(tr("Cannot seek in %1.").arg(fileName()));
            seekNeeded = false;
        }
        const Step step = decodeStep(options.cancel);
        if (step == Step::Cancelled)
            return fail(tr("cancelled"));
        if (step == Step::Error)
            return fail(error);
        // Nothing was decoded after the seek, so it retries two seconds earlier and then from the
        // start before giving up.
        if (step == Step::End && frames.empty()) {
            if (attempt >= 2)
                return fail(tr("%1 contains no decodable video frame.").arg(fileName()));
            ++attempt;
            seekNeeded = true;
            continue;
        }
        // Only the next frame's timestamp shows that the one before it is the last at or before the target.
        if (step == Step::Frame && frames.back().pts < target)
            continue;
        // Reached on End, or on a frame stamped after target.
        if (const HeldFrame* h = latestAtOrBefore(target))
            return deliverStamped(*h, key, options);
        // Every frame since the seek is later than the target: seek earlier, in the end from the start, where the
        // first frame stands for any time before it.
        if (fromStart)
            return deliverStamped(frames.front(), key, options);
        ++attempt;
        seekNeeded = true;
    }
}

// Cached under the frame's own timestamp, so every time that shows it shares one picture. Frames whose timestamp
// was made up from the frame before them are not cached: another decoding run may give them another one.
FrameResult VideoReader::Private::deliverStamped(const HeldFrame& h, DecodeCache::Key key, const ReadOptions& options)
{
    // The cache key uses ticks since the start rather than an index. The reported index is the
    // average-rate index whose start is at or before the frame, rounded down and at least 0.
    key.frameIndex = h.pts - startPts;
    const qint64 index = std::max<qint64>(0, av_rescale_rnd(h.pts - startPts, qint64(timeBase.num) * frameRate.num,
                                                            qint64(timeBase.den) * frameRate.den, AV_ROUND_DOWN));
    const bool caching = h.stamped && options.useCache && cache;
    FrameResult result;
    result.frameIndex = index;
    if (caching && cache->get(key, &result.frame))
        return result;
    error.clear();
    result.frame = convert(h.frame, QSize(key.width, key.height), options);
    if (result.frame.isNull())
        return fail(error.isEmpty() ? tr("The frame cannot be read.") : error);
    if (caching)
        cache->put(key, result.frame);
    return result;
}

VideoReader::VideoReader(DecodeCache* cache) : d(std::make_unique<Private>())
{
    // When no cache is given, the shared cache is used.
    d->cache = cache ? cache : DecodeCache::shared();
}

VideoReader::~VideoReader() = default;

// Closes any earlier file first. Every failure afterwards leaves the reader closed with error set,
// which readFrame then reports.
bool VideoReader::open(const QString& path)
{
    QMutexLocker lock(&d->mutex);
    d->close();
    d->info = probeMedia(path);
    const MediaInfo& info = d->info;
    if (!info.error.isEmpty() || info.kind == UnknownMedia) {
        d->error = info.error;
        return false;
    }
    const QString noVideo = tr("%1 has no video stream.").arg(QFileInfo(path).fileName());
    if (info.kind != VideoMedia || !info.hasVideo) {
        d->error = noVideo;
        return false;
    }
    d->format = openInput(path, &d->error);
    if (!d->format)
        return false;
    if (info.videoStream < 0 || unsigned(info.videoStream) >= d->format->nb_streams) {
        d->close();
        d->error = noVideo;
        return false;
    }
    // Every other stream is marked for discarding. decodeStep still checks the stream of each
    // packet it reads.
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        d->format->streams[i]->discard = int(i) == info.videoStream ? AVDISCARD_NONE : AVDISCARD_ALL;
    d->stream = d->format->streams[info.videoStream];
    QString decoderError;
    d->codec = openDecoder(d->stream, &decoderError, 0);
    if (!d->codec) {
        d->close();
        d->error = decoderError;
        return false;
    }
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame) {
        d->close();
        d->error = QStringLiteral("Out of memory");
        return false;
    }
    d->rotation = info.rotation;
    d->timeBase = d->stream->time_base;
    d->startPts = d->stream->start_time != AV_NOPTS_VALUE ? d->stream->start_time : 0;
    d->frameRate = AVRational{info.frameRate.numerator, info.frameRate.denominator};
    // A missing or invalid rate becomes 30 fps, so the index arithmetic never divides by zero.
    if (d->frameRate.num < 1 || d->frameRate.den < 1)
        d->frameRate = AVRational{30, 1};
    d->frameCount = std::max<qint64>(1, info.frameCount);
    // Only a counted, constant-rate frame count is trusted enough to call a short file damaged.
    d->exactFrameCount = info.countedFrames >= 1 && !info.variableFrameRate;
    d->variableRate = info.variableFrameRate;
    d->fileHash = fileKeyHash(FileKey{info.canonicalPath, info.fileSize, info.modified});
    d->displaySize = QSize(info.width, info.height);
    // Only an index the file carries lists key frames. The entries that MPEG-TS and MPEG-PS add while a seek probes
    // timestamps are sparse positions, and would let a far request decode on instead of seeking.
    d->keyFrameIndex = avformat_index_get_entries_count(d->stream) > 0;
    d->resetDecoding();
    return true;
}

// Clamps the index to the stated count, then tries the cache, the held queue and finally decoding,
// seeking where needsSeek says. Once the decodable end is known, requests at or past it fail at
// once.
FrameResult VideoReader::readFrame(qint64 index, const ReadOptions& options)
{
    QMutexLocker lock(&d->mutex);
    if (!d->codec)
        return d->fail(d->error.isEmpty() ? tr("No file is open.") : d->error);

    // An index of -5 becomes 0, and any index past the end becomes frameCount-1.
    qint64 f = std::clamp<qint64>(index, 0, std::max<qint64>(d->frameCount - 1, 0));
    // A variable-rate file answers with the frame shown where this index starts at the average
    // rate.
    if (d->variableRate)
        return d->readAt(d->indexStart(f), options);
    // Once met, the end answers every request beyond it alike, whichever reader or order found it.
    if (d->decodableEnd >= 0 && f >= d->decodableEnd)
        return d->failBeyondEnd();
    const QSize t = reducedSize(d->displaySize, options.divisor);
    DecodeCache::Key key{d->fileHash, d->stream->index, f,
                         t.width(),   t.height(),       alphaKey(options.alphaMode, options.matte)};
    const bool caching = options.useCache && d->cache;
    if (caching) {
        FrameResult hit;
        if (d->cache->get(key, &hit.frame)) {
            hit.frameIndex = f;
            return hit;
        }
    }
    if (const HeldFrame* h = d->held(f))
        return d->deliver(*h, f, key, options);

    d->packetsRead = 0;
    int attempt = 0;
    bool seekNeeded = d->needsSeek(f);
    for (;;) {
        if (seekNeeded) {
            // Attempts 0 and 1 seek by timestamp, the second one two seconds earlier. Attempt 2,
            // and any request for frame 0, seek to the start.
            if (!d->seek(d->timestampOf(f), attempt >= 2 || f <= 0, attempt))
                return d->fail(tr("Cannot seek in %1.").arg(d->fileName()));
            seekNeeded = false;
        }
        const Step step = d->decodeStep(options.cancel);
        if (step == Step::Cancelled)
            return d->fail(tr("cancelled"));
        if (step == Step::Error)
            return d->fail(d->error);

        // With a count of 100 and a last index of 98, the shortfall 100-1-98=1 counts as rounding,
        // so frameCount becomes 99 and f becomes 98. A last index of 90 with an exact count leaves
        // a shortfall of 9, which sets decodableEnd to 91.
        if (step == Step::End) {
            if (!d->frames.empty() && d->lastIndex >= 0) {
                if (f > d->lastIndex) {
                    // A stated count missed by more than a frame or two means lost frames, not a rounded
                    // duration: freezing the last one would hide the damage.
                    if (d->exactFrameCount && d->frameCount - 1 - d->lastIndex > 2) {
                        d->decodableEnd = d->lastIndex + 1;
                        return d->failBeyondEnd();
                    }
                    d->frameCount = d->lastIndex + 1;
                    f = d->lastIndex;
                    key.frameIndex = f;
                }
                // f may have no held frame when timestamps skipped it. The nearest earlier held
                // frame stands in, or the newest when none is earlier, and it is reported and
                // cached under its own index.
                const HeldFrame* h = d->held(f);
                if (!h) {
                    h = &d->frames.back();
                    for (auto it = d->frames.rbegin(); it != d->frames.rend(); ++it) {
                        if (it->index <= f) {
                            h = &*it;
                            break;
                        }
                    }
                }
                return d->deliver(*h, h->index, key, options);
            }
            if (attempt >= 2)
                return d->fail(tr("%1 contains no decodable video frame.").arg(d->fileName()));
            ++attempt;
            seekNeeded = true;
            continue;
        }

        // Decoding reached f exactly.
        if (d->lastIndex == f)
            return d->deliver(d->frames.back(), f, key, options);
        // Still before f, so decoding goes on.
        if (d->lastIndex < f)
            continue;
        // The decoder went past f: the seek landed too late.
        if (const HeldFrame* h = d->held(f))
            return d->deliver(*h, f, key, options);
        // f's own index was skipped, so the latest frame before it stands in. It is reported as f
        // but not cached under f.
        const HeldFrame* below = nullptr;
        for (const HeldFrame& h : d->frames) {
            if (h.index < f)
                below = &h;
        }
        if (below)
            return d->deliver(*below, f, key, options);
        // After the seek to the start, no frame before f exists, so the first frame stands in.
        if (attempt >= 2)
            return d->deliver(d->frames.front(), f, key, options);
        ++attempt;
        seekNeeded = true;
    }
}

// A variable-rate file searches by timestamp. Any other file turns the time into an index and goes
// through readFrame.
FrameResult VideoReader::readFrameAt(double seconds, const ReadOptions& options)
{
    QMutexLocker lock(&d->mutex);
    if (!d->codec)
        return d->fail(d->error.isEmpty() ? tr("No file is open.") : d->error);
    if (d->variableRate)
        return d->readAt(d->ticksAt(seconds), options);
    // As the footage layer turns a time into a frame number.
    const double f = std::floor(seconds * d->frameRate.num / d->frameRate.den + 1e-6);
    // readFrame takes the same mutex itself, so it is released first.
    lock.unlock();
    // Times before frame 1, negative times and NaN all give 0. The 1e15 cap keeps the cast inside
    // qint64.
    return readFrame(f >= 1.0 ? qint64(std::min(f, 1e15)) : 0, options);
}

bool VideoReader::variableFrameRate() const
{
    QMutexLocker lock(&d->mutex);
    return d->variableRate;
}

qint64 VideoReader::frameCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->frameCount;
}

qint64 VideoReader::decodableEnd() const
{
    QMutexLocker lock(&d->mutex);
    return d->decodableEnd;
}

QSize VideoReader::size() const
{
    QMutexLocker lock(&d->mutex);
    return d->displaySize;
}

QString VideoReader::errorString() const
{
    QMutexLocker lock(&d->mutex);
    return d->error;
}

detail::ReaderCounters readerCounters(const VideoReader& reader)
{
    // Returns a copy taken under the reader's lock.
    QMutexLocker lock(&reader.d->mutex);
    return reader.d->counters;
}

} // namespace qv::media
