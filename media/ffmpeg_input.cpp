/*
 * Opens local footage for FFmpeg and builds its decoders. openInput runs the shared file checks
 * first, then gives FFmpeg a file: URL limited to the file protocol and a fixed list of demuxers,
 * and reads the stream information. openDecoder turns one stream of that input into an opened
 * decoder. Failures come back as translated text through the optional error pointer, and FFmpeg's
 * codes are turned into words by ffmpegErrorText.
 */
#include "media/ffmpeg_input.h"

#include "media/ffmpeg_compat_p.h"
#include "media/file_checks_p.h"
#include "media/media_text_p.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <mutex>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace qv::media {

namespace {

using detail::tr;

// The demuxers the video and audio suffixes need. Playlist demuxers (hls, concat, …) are left out: they
// would open further files named inside the footage.
constexpr const char* kFormatWhitelist = "mov,matroska,avi,mxf,mpeg,mpegts,asf,flv,ogg,wav,mp3,aac,flac,aiff";

// A null pointer means the caller does not want the text, so it is dropped.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

void ensureFfmpegLogLevel()
{
    static std::once_flag once;
    // call_once sets the level a single time even when several threads open footage at once; later
    // calls return straight away.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

QString ffmpegErrorText(int code)
{
    char buffer[64] = {};
    av_strerror(code, buffer, sizeof(buffer));
    // Forces a terminator into the last byte, so fromUtf8 never reads past the buffer.
    buffer[sizeof(buffer) - 1] = 0;
    return QString::fromUtf8(buffer);
}

AVFormatContext* openInput(const QString& path, QString* error)
{
    ensureFfmpegLogLevel();
    // Runs before FFmpeg sees the path, so a folder, FIFO, device, missing or empty file is
    // refused by stat and size alone and never opened.
    const QString fileError = detail::footageFileError(path);
    if (!fileError.isEmpty()) {
        setError(error, fileError);
        return nullptr;
    }
    const QFileInfo info(path);

    // The file: form keeps names such as "concat:a|b" or "http:x" from choosing a protocol.
    const QByteArray url = "file:" + QDir::cleanPath(info.absoluteFilePath()).toUtf8();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    AVFormatContext* context = nullptr;
    int result = avformat_open_input(&context, url.constData(), nullptr, &options);
    // Freed on both paths, after success and after failure, so the options never outlive the call.
    av_dict_free(&options);
    if (result < 0) {
        setError(error, tr("Cannot read %1: %2").arg(info.fileName(), ffmpegErrorText(result)));
        return nullptr;
    }
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0) {
        setError(error, tr("Cannot read the streams of %1: %2").arg(info.fileName(), ffmpegErrorText(result)));
        avformat_close_input(&context);
        return nullptr;
    }
    return context;
}

AVCodecContext* openDecoder(const AVStream* stream, QString* error, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        setError(
            error,
            tr("No decoder for the codec \"%1\"").arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));
        return nullptr;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) {
        setError(error, QStringLiteral("Out of memory"));
        return nullptr;
    }
    int result = avcodec_parameters_to_context(context, stream->codecpar);
    if (result < 0) {
        setError(error, ffmpegErrorText(result));
        avcodec_free_context(&context);
        return nullptr;
    }
    // Gives the decoder the stream's time base, so packet timestamps are read in the units the
    // demuxer wrote them in.
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    result = avcodec_open2(context, codec, nullptr);
    if (result < 0) {
        setError(error,
                 tr("Cannot open the %1 decoder: %2").arg(QString::fromUtf8(codec->name), ffmpegErrorText(result)));
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

int displayRotation(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = detail::streamSideData(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit values; no side data, or less than that, means no turn.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A NaN angle counts as no turn.
    if (std::isnan(angle))
        return 0;
    // Dividing by -90 flips the sign and rounds to the nearest quarter turn. An angle of 90 gives
    // -1, so -90, which the wrap below turns into 270. An angle of -90 gives 90, and 45.1 also
    // ends at 270.
    int r = int(std::round(angle / -90.0)) * 90;
    r %= 360;
    if (r < 0)
        r += 360;
    return r;
}

} // namespace qv::media
