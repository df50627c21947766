/*
 * Builds a MediaInfo for a footage file. probeMedia first fills the file identity and checks that
 * the file can be used. Images known by suffix go to the image probe; everything else goes to
 * FFmpeg, and a file of unknown suffix that FFmpeg cannot open gets a second try as an image. From
 * an opened input it takes the best video stream, skipping attached pictures, and the best audio
 * stream, fills their fields through fillVideoInfo and fillAudioInfo, and joins short text lines
 * into the description. Once the input is opened, it is closed on both return paths.
 */
#include "media/media_probe.h"

#include "media/ffmpeg_input.h"
#include "media/file_checks_p.h"
#include "media/file_key.h"
#include "media/image_probe.h"
#include "media/media_kind.h"
#include "media/media_text_p.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace qv::media {

namespace {

using detail::tr;

// std::llround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
qint64 roundHalfAway(double v)
{
    return qint64(std::llround(v));
}

double rateValue(AVRational r)
{
    // A rate with a zero or negative part counts as unknown and gives 0.
    return r.num >= 1 && r.den >= 1 ? double(r.num) / double(r.den) : 0.0;
}

// "29.97", "30", "23.976".
QString trimmedNumber(double value, int decimals)
{
    // Fixed decimals come first, then trailing zeros and a bare dot are cut: 29.970 becomes
    // "29.97" and 30.000 becomes "30". Cutting only happens when there is a dot, so "100" keeps
    // its zeros.
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

void fillVideoInfo(MediaInfo& info, AVFormatContext* format, AVStream* s)
{
    const AVCodecParameters* p = s->codecpar;
    info.videoStream = s->index;
    info.codedWidth = p->width;
    info.codedHeight = p->height;
    info.rotation = displayRotation(s);
    // For a quarter turn, width and height are swapped so they describe the picture as shown. The
    // coded sizes keep the stored ones.
    const bool turned = info.rotation == 90 || info.rotation == 270;
    info.width = turned ? p->height : p->width;
    info.height = turned ? p->width : p->height;

    const AVRational aspect = av_guess_sample_aspect_ratio(format, s, nullptr);
    if (aspect.num > 0 && aspect.den > 0)
        info.sampleAspect = turned ? Ratio{aspect.den, aspect.num} : Ratio{aspect.num, aspect.den};

    const double avg = rateValue(s->avg_frame_rate);
    const double real = rateValue(s->r_frame_rate);
    AVRational chosen{0, 1};
    // The real rate wins when the average is unknown or lies within 0.5% of it. Otherwise the
    // average wins, and the stream is marked variable only if a real rate existed to disagree.
    // Example: avg 25 and real 50 differ by 25, which is more than 0.25, so 25 is chosen and the
    // rate is variable.
    if (real > 0.0 && (avg <= 0.0 || std::abs(avg - real) <= 0.005 * real)) {
        chosen = s->r_frame_rate;
    } else if (avg > 0.0) {
        chosen = s->avg_frame_rate;
        info.variableFrameRate = real > 0.0;
    }
    int num = 0, den = 1;
    // av_reduce brings the fraction to lowest terms with both parts at most 1000000, so 60000/2002
    // becomes 30000/1001.
    if (chosen.num >= 1 && chosen.den >= 1)
        av_reduce(&num, &den, chosen.num, chosen.den, 1000000);

    // The stream's own duration is used, in its time base. Failing that, the container's duration
    // is used, which is in AV_TIME_BASE microseconds.
    double t = 0.0;
    if (s->duration >= 1 && s->duration != AV_NOPTS_VALUE)
        t = double(s->duration) * av_q2d(s->time_base);
    else if (format->duration >= 1)
        t = double(format->duration) / AV_TIME_BASE;

    const bool rateValid = num >= 1 && den >= 1;
    info.countedFrames = s->nb_frames >= 1 ? s->nb_frames : 0;
    // The count is the stream's own count, else rate times duration rounded, with a minimum of 1.
    // Example: 30000/1001 fps over 10.01 s gives 300 frames.
    if (s->nb_frames >= 1)
        info.frameCount = s->nb_frames;
    else if (rateValid)
        info.frameCount = std::max<qint64>(1, roundHalfAway(double(num) / den * t));
    else
        info.frameCount = 1;
    // The 30/1 fallback is set only after the count is taken, so a guessed rate never feeds the
    // frame count.
    if (!rateValid) {
        num = 30;
        den = 1;
    }
    info.frameRate = model::FrameRate{num, den};
    // When the count is the stream's own and the rate is constant, or when no duration was found,
    // the duration is derived from count and rate: 300 frames at 30000/1001 give 10.01 s.
    if ((s->nb_frames >= 1 && !info.variableFrameRate) || t <= 0.0)
        t = double(info.frameCount) * den / num;
    info.videoDuration = t;

    info.videoCodec = QString::fromUtf8(avcodec_get_name(p->codec_id));
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(p->codec_id))
        info.videoCodecLongName = QString::fromUtf8(descriptor->long_name ? descriptor->long_name : descriptor->name);
    if (const char* profile = avcodec_profile_name(p->codec_id, p->profile))
        info.videoProfile = QString::fromUtf8(profile);
    if (const AVPixFmtDescriptor* pixel = av_pix_fmt_desc_get(AVPixelFormat(p->format))) {
        info.pixelFormat = QString::fromUtf8(pixel->name);
        // The bit depth is the first component's depth, such as 10 for yuv420p10le.
        info.bitDepth = pixel->comp[0].depth;
        info.hasAlpha = (pixel->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    }
    info.videoBitRate = p->bit_rate;
}

void fillAudioInfo(MediaInfo& info, AVFormatContext* format, AVStream* s)
{
    const AVCodecParameters* p = s->codecpar;
    info.audioStream = s->index;
    info.audioCodec = QString::fromUtf8(avcodec_get_name(p->codec_id));
    info.sampleRate = p->sample_rate;
    info.channels = p->ch_layout.nb_channels;
    // A layout of unknown order describes itself as "N channels", which is no layout.
    if (p->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        char text[64] = {};
        if (av_channel_layout_describe(&p->ch_layout, text, sizeof(text)) > 0)
            info.channelLayout = QString::fromUtf8(text);
    }
    // The sample count is the stream duration rescaled to a 1/sampleRate time base: 90000 ticks at
    // 1/90000 with 48 kHz give 48000. Without a stream duration, the count comes from container
    // seconds times the rate, rounded.
    if (s->duration >= 1 && s->duration != AV_NOPTS_VALUE) {
        info.audioDuration = double(s->duration) * av_q2d(s->time_base);
        if (info.sampleRate > 0)
            info.audioSampleCount = av_rescale_q(s->duration, s->time_base, AVRational{1, info.sampleRate});
    } else if (format->duration > 0) {
        info.audioDuration = double(format->duration) / AV_TIME_BASE;
        info.audioSampleCount = roundHalfAway(info.sampleRate * info.audioDuration);
    }
    info.audioBitRate = p->bit_rate;
}

double streamStart(const AVStream* s)
{
    // An unknown start time counts as 0 seconds.
    return s->start_time != AV_NOPTS_VALUE ? double(s->start_time) * av_q2d(s->time_base) : 0.0;
}

QString frameRateLine(const MediaInfo& info)
{
    // This gives text such as "29.97 fps" or "25 fps (variable)", with at most three decimals.
    return QStringLiteral("%1 fps%2")
        .arg(trimmedNumber(info.frameRate.fps(), 3),
             info.variableFrameRate ? QStringLiteral(" (variable)") : QString());
}

QString codecLine(const MediaInfo& info)
{
    // Only ProRes gets its profile appended. The result looks like "H.264 (yuv420p)", with ",
    // alpha" added when the pixel format has an alpha component.
    QString codec = codecDisplayName(info.videoCodec);
    if (info.videoCodec == QLatin1String("prores") && !info.videoProfile.isEmpty())
        codec += QLatin1Char(' ') + info.videoProfile;
    return QStringLiteral("%1 (%2%3)")
        .arg(codec, info.pixelFormat, info.hasAlpha ? QStringLiteral(", alpha") : QString());
}

QString audioDescription(const MediaInfo& info)
{
    QString channels;
    // One and two channels are named mono and stereo whatever their layout. A sample rate of 44100
    // prints as "44.1" and 48000 as "48", for example "AAC 48 kHz stereo".
    if (info.channels == 1)
        channels = QStringLiteral("mono");
    else if (info.channels == 2)
        channels = QStringLiteral("stereo");
    else if (!info.channelLayout.isEmpty())
        channels = info.channelLayout;
    else
        channels = QStringLiteral("%1 ch").arg(info.channels);
    return QStringLiteral("%1 %2 kHz %3")
        .arg(codecDisplayName(info.audioCodec), trimmedNumber(info.sampleRate / 1000.0, 1), channels);
}

// The image probe's answer in media terms; the identity fields are already filled.
void imageMediaInfo(MediaInfo& info)
{
    const ImageInfo image = probeImage(info.path);
    // A probe that reports no error but has an invalid size still fails, with a generic message.
    // The kind stays unknown on failure, which is what probeMedia's retry checks.
    if (!image.error.isEmpty() || !image.size.isValid()) {
        info.error = image.error.isEmpty() ? tr("Cannot read the image.") : image.error;
        return;
    }
    // On success the image is treated as one frame of video at 30/1 on stream 0, so it can be
    // placed like footage.
    info.kind = ImageMedia;
    info.formatName = image.format;
    info.hasVideo = true;
    info.videoStream = 0;
    info.width = info.codedWidth = image.size.width();
    info.height = info.codedHeight = image.size.height();
    info.frameCount = 1;
    info.frameRate = model::FrameRate{30, 1};
    info.videoCodec = image.format;
    info.bitDepth = image.bitDepth;
    info.hasAlpha = image.hasAlpha;
    info.description = image.description;
}

} // namespace

QString codecDisplayName(const QString& name)
{
    // The table is built once per process.
    static const QHash<QString, QString> names = {
        {QStringLiteral("h264"), QStringLiteral("H.264")},
        {QStringLiteral("hevc"), QStringLiteral("HEVC")},
        {QStringLiteral("prores"), QStringLiteral("ProRes")},
        {QStringLiteral("qtrle"), QStringLiteral("QuickTime Animation")},
        {QStringLiteral("aac"), QStringLiteral("AAC")},
        {QStringLiteral("mp3"), QStringLiteral("MP3")},
        {QStringLiteral("flac"), QStringLiteral("FLAC")},
        {QStringLiteral("vp9"), QStringLiteral("VP9")},
        {QStringLiteral("vp8"), QStringLiteral("VP8")},
        {QStringLiteral("av1"), QStringLiteral("AV1")},
        {QStringLiteral("mjpeg"), QStringLiteral("Motion JPEG")},
        {QStringLiteral("png"), QStringLiteral("PNG")},
        {QStringLiteral("opus"), QStringLiteral("Opus")},
        {QStringLiteral("vorbis"), QStringLiteral("Vorbis")},
        {QStringLiteral("mpeg4"), QStringLiteral("MPEG-4")},
        {QStringLiteral("mpeg2video"), QStringLiteral("MPEG-2")},
        {QStringLiteral("dnxhd"), QStringLiteral("DNxHD")},
        {QStringLiteral("gif"), QStringLiteral("GIF")},
    };
    const auto it = names.constFind(name);
    if (it != names.constEnd())
        return *it;
    // Every pcm_ variant, such as pcm_s16le or pcm_f32le, shows as the same name.
    if (name.startsWith(QLatin1String("pcm_")))
        return QStringLiteral("PCM");
    return name;
}

QString durationText(double seconds)
{
    // The value is rounded to whole milliseconds first, so 59.9996 s reads "0:01:00.000"; hours do
    // not wrap.
    const qint64 n = roundHalfAway(seconds * 1000.0);
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(n / 3600000)
        .arg((n / 60000) % 60, 2, 10, zero)
        .arg((n / 1000) % 60, 2, 10, zero)
        .arg(n % 1000, 3, 10, zero);
}

MediaInfo probeMedia(const QString& path)
{
    MediaInfo info;
    info.path = path;
    // Identity fields are filled before any check, so even a failed probe says which file it was.
    const FileKey key = fileKey(path);
    info.canonicalPath = key.path;
    info.fileSize = key.size;
    info.modified = key.modified;
    info.error = detail::footageFileError(path);
    // When the file check reports a problem, only the identity and that error are returned.
    if (!info.error.isEmpty())
        return info;
    const QFileInfo file(path);

    const int kind = mediaKindForPath(path);
    if (kind == ImageMedia) {
        imageMediaInfo(info);
        return info;
    }

    QString openError;
    AVFormatContext* format = openInput(path, &openError);
    if (!format) {
        // Only suffix-unknown files get the image retry. It works on a copy so that, when it
        // fails, its error is dropped and FFmpeg's open error is reported.
        if (kind == UnknownMedia) {
            MediaInfo image = info;
            imageMediaInfo(image);
            if (image.error.isEmpty() && image.kind != UnknownMedia)
                return image;
        }
        info.error = openError;
        return info;
    }

    info.formatName = QString::fromUtf8(format->iformat->name);
    // The container duration is kept only when it is positive and known; otherwise it stays 0.
    if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        info.containerDuration = double(format->duration) / AV_TIME_BASE;
    info.duration = info.containerDuration;

    AVStream* video = nullptr;
    const int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex >= 0) {
        AVStream* s = format->streams[videoIndex];
        // Attached pictures such as cover art, and streams without a size, do not count as video,
        // so an audio file with artwork probes as audio.
        if (!(s->disposition & AV_DISPOSITION_ATTACHED_PIC) && s->codecpar->width >= 1 && s->codecpar->height >= 1)
            video = s;
    }
    AVStream* audio = nullptr;
    const int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // An audio stream without a sample rate is ignored.
    if (audioIndex >= 0 && format->streams[audioIndex]->codecpar->sample_rate >= 1)
        audio = format->streams[audioIndex];

    if (!video && !audio) {
        info.error = tr("%1 has no video or audio that can be read.").arg(file.fileName());
        avformat_close_input(&format);
        return info;
    }

    QStringList lines;
    if (video) {
        fillVideoInfo(info, format, video);
        info.hasVideo = true;
        info.kind = VideoMedia;
        info.startTime = streamStart(video);
        // The description starts with size, rate, duration and codec, for example "1920 x 1080, 25
        // fps, 0:00:10.000, H.264 (yuv420p)".
        lines << QStringLiteral("%1 x %2").arg(info.width).arg(info.height) << frameRateLine(info)
              << durationText(info.videoDuration) << codecLine(info);
        // The overall duration is the longest of container, video and audio.
        info.duration = std::max(info.duration, info.videoDuration);
    }
    if (audio) {
        fillAudioInfo(info, format, audio);
        info.hasAudio = true;
        // For audio alone, the kind, start time and duration line come from the audio stream; with
        // video they stay the video's.
        if (!video) {
            info.kind = AudioMedia;
            info.startTime = streamStart(audio);
            lines << durationText(info.audioDuration);
        }
        lines << audioDescription(info);
        info.duration = std::max(info.duration, info.audioDuration);
    }
    info.description = lines.join(QStringLiteral(", "));
    avformat_close_input(&format);
    return info;
}

} // namespace qv::media
