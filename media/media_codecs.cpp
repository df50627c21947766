/*
 * Maps the numbered output codecs to FFmpeg encoders, Qt image formats or the built-in GIF writer,
 * reports which are usable, and sets up FFmpeg encoder contexts for a render. kVideoCodecs is read
 * by codec number, and the ProRes profile table and the H.264/HEVC support cache also index by
 * codec offsets. H.264 and HEVC count as available only after a short test encode, run once per
 * process. Other codecs are judged by encoder name or by the image writer's format list.
 */
#include "media/media_codecs.h"

#include "media/ffmpeg_input.h"
#include "media/media_codecs_p.h"
#include "media/media_text_p.h"
#include "media/media_writer.h"

#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace qv::media {

namespace {

struct VideoCodecRow
{
    const char* displayName;
    const char* encoder;
    bool alpha;
};

// Rows are indexed by codec number. A null encoder marks codecs written through Qt's image writer,
// through the GIF writer, or not at all ("None"). The alpha flag tells whether the codec can keep
// transparency.
constexpr std::array<VideoCodecRow, 12> kVideoCodecs{{
    {"None", nullptr, false},
    {"H.264", "libx264", false},
    {"HEVC", "libx265", false},
    {"ProRes 422 LT", "prores_ks", false},
    {"ProRes 422", "prores_ks", false},
    {"ProRes 422 HQ", "prores_ks", false},
    {"ProRes 4444", "prores_ks", true},
    {"QuickTime Animation", "qtrle", true},
    {"PNG", nullptr, true},
    {"JPEG", nullptr, false},
    {"TIFF", nullptr, true},
    {"GIF", nullptr, true},
}};

const VideoCodecRow* videoRow(int codec)
{
    return codec >= 0 && codec < int(kVideoCodecs.size()) ? &kVideoCodecs[size_t(codec)] : nullptr;
}

bool hasEncoder(const char* name)
{
    return name && avcodec_find_encoder_by_name(name);
}

// Fills frame i of the probe with a flat picture that changes from frame to frame.
void fillProbeFrame(AVFrame* frame, int i)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // At most three planes are filled; NV12 has two, with U and V interleaved in the second.
    // Chroma rows follow the vertical subsampling, so 360 luma rows give 180 chroma rows for
    // 4:2:0.
    const int planes = std::min(3, av_pix_fmt_count_planes(AVPixelFormat(frame->format)));
    const int chromaRows = descriptor ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height;
    for (int p = 0; p < planes; ++p) {
        const int rows = p == 0 ? frame->height : chromaRows;
        // Luma steps through 60, 90, 120 and 150 over the four frames, so each frame differs,
        // while 128 gives neutral chroma. Whole rows are filled, including linesize padding.
        const int value = p == 0 ? 60 + 30 * i : 128;
        for (int y = 0; y < rows; ++y)
            std::fill_n(frame->data[p] + qint64(y) * frame->linesize[p], frame->linesize[p], uint8_t(value));
    }
}

bool probeEncoder(int codec)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(detail::videoEncoderName(codec));
    if (!encoder)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(encoder);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool produced = false;
    if (context && frame && packet) {
        VideoSettings settings;
        settings.codec = VideoCodec(codec);
        const QSize size(640, 360);
        // The context is configured the same way a real render configures it, at 640 x 360, so the
        // probe tests the same pixel format and options.
        detail::configureVideoCodec(context, encoder, settings, size);
        // The probe only asks whether the encoder works; a pool of encoder threads would cost more to start and
        // stop than its four small frames, and every render waits for the answer.
        context->thread_count = 1;
        frame->format = context->pix_fmt;
        frame->width = size.width();
        frame->height = size.height();
        bool ok = avcodec_open2(context, encoder, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
        // EAGAIN and EOF end a drain normally; any other negative code is a failure.
        auto drain = [&] {
            int result = 0;
            while ((result = avcodec_receive_packet(context, packet)) >= 0) {
                produced = true;
                av_packet_unref(packet);
            }
            return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
        };
        for (int i = 0; ok && i < 4; ++i) {
            // The encoder may still hold a reference to the previous buffer, so the frame is made
            // writable before it is refilled.
            ok = av_frame_make_writable(frame) >= 0;
            if (ok) {
                fillProbeFrame(frame, i);
                frame->pts = i;
                ok = avcodec_send_frame(context, frame) >= 0 && drain();
            }
        }
        if (ok)
            ok = avcodec_send_frame(context, nullptr) >= 0 && drain();
        // Success needs at least one packet and no error along the way. The free calls below also
        // run when some allocations failed.
        produced = produced && ok;
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return produced;
}

} // namespace

namespace detail {

const char* videoEncoderName(int codec)
{
    const VideoCodecRow* row = videoRow(codec);
    return row ? row->encoder : nullptr;
}

const char* audioEncoderName(int codec)
{
    switch (codec) {
    case AacCodec:
        return "aac";
    case Pcm16Codec:
        return "pcm_s16le";
    case Pcm24Codec:
        return "pcm_s24le";
    case PcmFloatCodec:
        return "pcm_f32le";
    default:
        return nullptr;
    }
}

const char* imageFormatName(int codec)
{
    switch (codec) {
    case PngCodec:
        return "png";
    case JpegCodec:
        return "jpeg";
    case TiffCodec:
        return "tiff";
    default:
        return nullptr;
    }
}

qint64 videoBitRate(const VideoSettings& settings, QSize encoderSize)
{
    if (settings.bitRate >= 1)
        return settings.bitRate;
    static constexpr double kFactors[] = {0.04, 0.08, 0.14, 0.25};
    // The result is bits per second, worked out as width x height x factor x fps. For 1920 x 1080
    // at 30 fps and quality 2 that is 8709 kbit/s; HEVC scales the factor by 0.65, giving 5661
    // kbit/s. Quality outside 0..3 uses 0.14, a bad frame rate uses 30 fps, and results under
    // 200000 b/s are raised to that.
    double factor = settings.quality >= 0 && settings.quality <= 3 ? kFactors[settings.quality] : 0.14;
    if (settings.codec == HevcCodec)
        factor *= 0.65;
    const model::FrameRate& rate = settings.frameRate;
    const double fps = rate.numerator >= 1 && rate.denominator >= 1 ? rate.fps() : 30.0;
    const qint64 kilobits = std::llround(encoderSize.width() * factor * encoderSize.height() * fps / 1000.0);
    return std::max<qint64>(200000, kilobits * 1000);
}

void configureVideoCodec(AVCodecContext* context, const AVCodec* encoder, const VideoSettings& settings,
                         QSize encoderSize)
{
    const int codec = settings.codec;
    const model::FrameRate& rate = settings.frameRate;
    context->width = encoderSize.width();
    context->height = encoderSize.height();
    // The time base is one frame, so pts can count frames.
    context->time_base = AVRational{rate.denominator, rate.numerator};
    context->framerate = AVRational{rate.numerator, rate.denominator};
    context->sample_aspect_ratio = AVRational{1, 1};
    auto setBt709 = [context] {
        context->color_primaries = AVCOL_PRI_BT709;
        context->color_trc = AVCOL_TRC_BT709;
        context->colorspace = AVCOL_SPC_BT709;
        context->color_range = AVCOL_RANGE_MPEG;
    };

    if (isH26x(codec)) {
        bool nv12 = true;
        if (const AVPixelFormat* formats = encoder->pix_fmts) {
            bool hasNv12 = false;
            bool hasYuv420p = false;
            for (; *formats != AV_PIX_FMT_NONE; ++formats) {
                hasNv12 = hasNv12 || *formats == AV_PIX_FMT_NV12;
                hasYuv420p = hasYuv420p || *formats == AV_PIX_FMT_YUV420P;
            }
            // NV12 is chosen unless the encoder lists yuv420p without NV12; an encoder that lists
            // no formats gets NV12.
            nv12 = hasNv12 || !hasYuv420p;
        }
        context->pix_fmt = nv12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUV420P;
        context->bit_rate = videoBitRate(settings, encoderSize);
        context->gop_size = settings.keyframeInterval >= 1
                                ? settings.keyframeInterval
                                : std::max(1, int(std::lround(2.0 * rate.numerator / rate.denominator)));
        // Without B-frames, packets leave in the order the frames were sent.
        context->max_b_frames = 0;
        setBt709();
        // x265 prints its banner and statistics straight to stderr unless told otherwise.
        if (codec == HevcCodec)
            av_opt_set(context->priv_data, "x265-params", "log-level=error", 0);
    } else if (isProRes(codec)) {
        static constexpr const char* kProfiles[] = {"lt", "standard", "hq", "4444"};
        if (codec == ProRes4444Codec)
            context->pix_fmt = settings.alpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
        else
            context->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        // The profile is indexed by the codec minus ProRes 422 LT, so the four ProRes codecs must
        // stay consecutive in this order.
        av_opt_set(context->priv_data, "profile", kProfiles[codec - ProRes422LtCodec], 0);
        av_opt_set(context->priv_data, "vendor", "apl0", 0);
        setBt709();
        // hardware_concurrency may report 0, which the clamp turns into one thread.
        context->thread_count = std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    } else if (codec == QuickTimeAnimationCodec) {
        context->pix_fmt = settings.alpha ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGB24;
        // One keyframe per second of frames.
        context->gop_size = std::max(1, int(std::lround(double(rate.numerator) / rate.denominator)));
    }
}

int encoderSupport(int codec)
{
    static std::mutex mutex;
    // Each entry is -1 when unknown, 0 when unusable and 1 when usable, for H.264 then HEVC,
    // indexed by offset from H.264.
    static int support[2] = {-1, -1};
    if (!isH26x(codec))
        return 0;
    // Held through the probe, so concurrent askers wait for the one answer.
    std::lock_guard lock(mutex);
    int& entry = support[codec - H264Codec];
    if (entry < 0) {
        ensureFfmpegLogLevel();
        entry = probeEncoder(codec) ? 1 : 0;
    }
    return entry;
}

} // namespace detail

bool videoEncoderAvailable(int codec)
{
    ensureFfmpegLogLevel();
    if (detail::isH26x(codec))
        return detail::encoderSupport(codec) != 0;
    // Image codecs depend on the Qt image plugins present, and GIF uses the built-in writer;
    // "None" falls through to a null encoder name and reports false.
    if (const char* format = detail::imageFormatName(codec))
        return QImageWriter::supportedImageFormats().contains(QByteArray(format));
    if (codec == GifCodec)
        return true;
    return hasEncoder(detail::videoEncoderName(codec));
}

bool audioEncoderAvailable(int codec)
{
    ensureFfmpegLogLevel();
    return hasEncoder(detail::audioEncoderName(codec));
}

QString videoCodecDisplayName(int codec)
{
    const VideoCodecRow* row = videoRow(codec);
    return row ? QString::fromLatin1(row->displayName) : QString();
}

bool codecSupportsAlpha(int codec)
{
    const VideoCodecRow* row = videoRow(codec);
    return row && row->alpha;
}

QSize alignFrameSize(int codec, QSize size)
{
    // Rounds up to even, so 1921 becomes 1922. H.264 and HEVC here use 4:2:0, which halves chroma
    // both ways, while the three ProRes 422 variants halve it only horizontally. ProRes 4444 and
    // the rest keep their size.
    auto even = [](int n) { return (n + 1) & ~1; };
    if (detail::isH26x(codec))
        return QSize(even(size.width()), even(size.height()));
    if (codec >= ProRes422LtCodec && codec <= ProRes422HqCodec)
        return QSize(even(size.width()), size.height());
    return size;
}

} // namespace qv::media
