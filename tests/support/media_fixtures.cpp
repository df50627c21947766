/*
 * Writes media files for tests and reads them back through the ffmpeg command-line tools. Video
 * and audio go through an Output, which owns one libavformat muxer and one encoder per Track. Its
 * calls must come in order: open, addEncoder for each track, writeHeader, encode, finish, because
 * the header needs every stream and finish flushes the encoders before the trailer. Video frames
 * carry an index drawn as eight black or white blocks, which frameIdOf reads back from a decoded
 * buffer. Still images, patched JPEG and PNG bytes and SVG text are written directly.
 */
#include "media_fixtures.h"

#include "core/frame_buffer.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace qv::test {

namespace {

// error may be null when the caller does not want the text.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The buffer is zeroed so it always ends in a terminator; longer messages are cut to 63
// characters.
QString avText(int code)
{
    char buffer[64] = {};
    av_strerror(code, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer);
}

// One encoder feeding one stream of the output.
struct Track
{
    // Owned by the Track and freed in ~Output; the stream belongs to the format context.
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    qint64 nextPts = 0;
};

// An output file with its tracks; every failure leaves the first error text and makes later calls fail.
class Output
{
public:
    // The file handle is closed only for muxers that write to a file and only once writeHeader has
    // opened it. The free calls accept null, so an Output that failed halfway is torn down the
    // same way.
    ~Output()
    {
        for (Track& t : tracks)
            avcodec_free_context(&t.codec);
        if (context) {
            if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
                avio_closep(&context->pb);
            avformat_free_context(context);
        }
        av_packet_free(&packet);
    }

    // With an empty muxer name, libavformat picks the format from the file name, e.g. "clip.mp4"
    // gives MP4. The path is kept for avio_open in writeHeader.
    bool open(const QString& path, const QString& muxer)
    {
        const QByteArray file = path.toUtf8();
        const QByteArray name = muxer.toUtf8();
        const int r = avformat_alloc_output_context2(&context, nullptr, muxer.isEmpty() ? nullptr : name.constData(),
                                                     file.constData());
        if (r < 0 || !context)
            return fail(QStringLiteral("no muxer for %1").arg(path));
        packet = av_packet_alloc();
        this->path = file;
        return true;
    }

    // setUp fills in size, rate, sample or pixel format and time base before avcodec_open2, which
    // reads them. options are the encoder's own settings, such as preset or qp.
    Track* addEncoder(const QString& encoderName, const std::function<void(AVCodecContext*)>& setUp,
                      const QMap<QString, QString>& options)
    {
        const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName.toUtf8().constData());
        if (!encoder) {
            fail(QStringLiteral("FFmpeg has no encoder \"%1\"").arg(encoderName));
            return nullptr;
        }
        Track track;
        track.codec = avcodec_alloc_context3(encoder);
        setUp(track.codec);
        // The flag must be set before the encoder opens; it moves codec headers into the stream
        // parameters, as MP4-like muxers require.
        if (context->oformat->flags & AVFMT_GLOBALHEADER)
            track.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* dict = nullptr;
        for (auto it = options.constBegin(); it != options.constEnd(); ++it)
            av_dict_set(&dict, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
        int r = avcodec_open2(track.codec, encoder, &dict);
        av_dict_free(&dict);
        if (r < 0) {
            avcodec_free_context(&track.codec);
            fail(QStringLiteral("cannot open %1: %2").arg(encoderName, avText(r)));
            return nullptr;
        }
        // The stream is made only after the encoder opened, so its parameters copy the final
        // settings, including any global header.
        track.stream = avformat_new_stream(context, nullptr);
        avcodec_parameters_from_context(track.stream->codecpar, track.codec);
        // The muxer may change the stream's time base in writeHeader, which is why encode rescales
        // each packet from the codec's base to the stream's.
        track.stream->time_base = track.codec->time_base;
        tracks.push_back(track);
        // This points into the vector and may move on the next push_back, so callers holding it
        // across another addEncoder use an index instead.
        return &tracks.back();
    }

    // avformat_write_header needs every stream added first; a file is opened only for muxers that
    // write to one.
    bool writeHeader()
    {
        if (!(context->oformat->flags & AVFMT_NOFILE)) {
            const int r = avio_open(&context->pb, path.constData(), AVIO_FLAG_WRITE);
            if (r < 0)
                return fail(QStringLiteral("cannot create the file: %1").arg(avText(r)));
        }
        const int r = avformat_write_header(context, nullptr);
        // The || form returns true on success and otherwise records the message and returns false.
        return r >= 0 || fail(QStringLiteral("cannot write the header: %1").arg(avText(r)));
    }

    // frame null flushes the encoder.
    bool encode(Track& track, AVFrame* frame)
    {
        // One frame in, then every packet the encoder has ready out. EAGAIN means it wants more
        // input and EOF means a flush has ended; both count as success.
        int r = avcodec_send_frame(track.codec, frame);
        if (r < 0)
            return fail(QStringLiteral("cannot encode: %1").arg(avText(r)));
        for (;;) {
            r = avcodec_receive_packet(track.codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail(QStringLiteral("cannot encode: %1").arg(avText(r)));
            // Packet times go from the codec's base (e.g. 1/30 for 30 fps) to the stream's base
            // before the interleaving write.
            av_packet_rescale_ts(packet, track.codec->time_base, track.stream->time_base);
            packet->stream_index = track.stream->index;
            r = av_interleaved_write_frame(context, packet);
            if (r < 0)
                return fail(QStringLiteral("cannot write a packet: %1").arg(avText(r)));
        }
    }

    bool finish()
    {
        // Each encoder is flushed before the trailer; the first failure stops the rest.
        for (Track& t : tracks) {
            if (!encode(t, nullptr))
                return false;
        }
        const int r = av_write_trailer(context);
        return r >= 0 || fail(QStringLiteral("cannot write the trailer: %1").arg(avText(r)));
    }

    // Only the first message is kept, since later failures usually follow from it.
    bool fail(const QString& text)
    {
        if (error.isEmpty())
            error = text;
        return false;
    }

    AVFormatContext* context = nullptr;
    AVPacket* packet = nullptr;
    std::vector<Track> tracks;
    QByteArray path;
    QString error;
};

// Adds a stereo or multichannel sine track; samples are written by writeSine.
Track* addAudioTrack(Output& out, const QString& encoder, int sampleRate, int channels)
{
    // The first sample format the encoder lists is used, and S16 when it lists none. The time base
    // 1/sampleRate makes pts count samples. The bit rate is 64 kbit/s per channel, so 128000 for
    // stereo.
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.toUtf8().constData());
    if (!codec) {
        out.fail(QStringLiteral("FFmpeg has no encoder \"%1\"").arg(encoder));
        return nullptr;
    }
    const AVSampleFormat format = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    return out.addEncoder(encoder,
                          [&](AVCodecContext* c) {
                              c->sample_fmt = format;
                              c->sample_rate = sampleRate;
                              av_channel_layout_default(&c->ch_layout, channels);
                              c->time_base = AVRational{1, sampleRate};
                              c->bit_rate = 64000 * channels;
                          },
                          {});
}

bool writeSine(Output& out, Track& track, qint64 samples, double frequency, qint64 gapAt = -1, qint64 gap = 0,
               double amplitude = 0.5)
{
    AVCodecContext* c = track.codec;
    // Fixed-size encoders such as AAC take exactly frame_size samples per frame except the last;
    // variable-size or unset sizes use 1024.
    const int frameSize =
        (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0 ? 1024 : c->frame_size;
    AVFrame* frame = av_frame_alloc();
    const AVSampleFormat packed = av_get_packed_sample_fmt(c->sample_fmt);
    const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
    const int channels = c->ch_layout.nb_channels;
    bool ok = true;
    for (qint64 start = 0; start < samples && ok; start += frameSize) {
        const int n = int(std::min<qint64>(frameSize, samples - start));
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        frame->nb_samples = n;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            return out.fail(QStringLiteral("out of memory"));
        for (int i = 0; i < n; ++i) {
            const double t = double(start + i) / c->sample_rate;
            for (int ch = 0; ch < channels; ++ch) {
                // Each channel is quieter by its number: with amplitude 0.5, channel 0 peaks at
                // 0.5 and channel 1 at 0.25, so tests can tell the channels apart.
                const double v = amplitude / (ch + 1) * std::sin(2.0 * M_PI * frequency * t);
                const int plane = planar ? ch : 0;
                // Planar formats keep one plane per channel, indexed by sample. Packed formats
                // interleave channels, so sample 3 of channel 1 in stereo sits at 3*2+1 = 7.
                const qint64 at = planar ? i : qint64(i) * channels + ch;
                uint8_t* base = frame->data[plane];
                if (packed == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t*>(base)[at] = int16_t(std::lround(v * 32767.0));
                else if (packed == AV_SAMPLE_FMT_S32)
                    reinterpret_cast<int32_t*>(base)[at] = int32_t(std::lround(v * 2147483647.0));
                else if (packed == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float*>(base)[at] = float(v);
                else if (packed == AV_SAMPLE_FMT_DBL)
                    reinterpret_cast<double*>(base)[at] = v;
            }
        }
        // From gapAt on, every frame starts gap samples later, which leaves a hole. The gap begins
        // at the first frame boundary at or after gapAt. Example: with 1024-sample frames, gapAt
        // 48000 and gap 24000, the frame starting at 48128 gets pts 72128.
        frame->pts = start + (gapAt >= 0 && start >= gapAt ? gap : 0);
        ok = out.encode(track, frame);
        // Unref drops this round's buffer, so the next round allocates a new one rather than
        // writing into one the encoder may still hold.
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    return ok;
}

} // namespace

// The index's low eight bits go across the top half: bit k fills the k-th eighth of the width,
// white for 1 and black for 0. Index 5 makes blocks 0 and 2 white, and indexes above 255 repeat.
// The grey bottom half is left free for other content.
QImage frameIdPicture(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    for (int k = 0; k < 8; ++k) {
        const int x0 = k * width / 8;
        const int x1 = (k + 1) * width / 8;
        painter.fillRect(x0, 0, x1 - x0, height / 2, (index >> k) & 1 ? Qt::white : Qt::black);
    }
    return image;
}

int frameIdOf(const core::FrameBuffer& frame)
{
    // At least 8 pixels wide and 4 high, so each sample point lands inside its block in the top
    // half.
    if (frame.isNull() || frame.width() < 8 || frame.height() < 4)
        return -1;
    const int y = frame.height() / 4;
    int index = 0;
    for (int k = 0; k < 8; ++k) {
        // The centre of the k-th eighth at quarter height. With width 64, block 0 spans x 0 to 8
        // and is sampled at x 4. Each pixel is four floats, of which the first three are averaged.
        const int x = (2 * k + 1) * frame.width() / 16;
        const float* p = frame.constScanLine(y) + 4 * qint64(x);
        const float level = (p[0] + p[1] + p[2]) / 3.0f;
        // A mid-grey level means there are no blocks here, such as a frame without an index or a
        // blend of two frames, so no index is reported.
        if (level > 0.35f && level < 0.65f)
            return -1;
        if (level >= 0.65f)
            index |= 1 << k;
    }
    return index;
}

bool writeVideo(const QString& path, const VideoFixture& fixture, QString* error)
{
    Output out;
    if (!out.open(path, fixture.muxer)) {
        setError(error, out.error);
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(fixture.encoder.toUtf8().constData());
    // The encoder's first listed pixel format is used, except that libx264 gets yuv420p; a
    // fixture's pixelFormat overrides both.
    const AVPixelFormat pixelFormat = codec && codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    QMap<QString, QString> options = fixture.encoderOptions;
    if (fixture.encoder == QLatin1String("libx264")) {
        // libx264 defaults to the ultrafast preset and to qp 0, which is lossless, so the index
        // blocks survive. Giving crf leaves rate control to the caller.
        options.insert(QStringLiteral("preset"), options.value(QStringLiteral("preset"), QStringLiteral("ultrafast")));
        if (!options.contains(QStringLiteral("crf")))
            options.insert(QStringLiteral("qp"), options.value(QStringLiteral("qp"), QStringLiteral("0")));
    }
    Track* video = out.addEncoder(
        fixture.encoder,
        [&](AVCodecContext* c) {
            c->width = fixture.width;
            c->height = fixture.height;
            c->pix_fmt = fixture.encoder == QLatin1String("libx264") ? AV_PIX_FMT_YUV420P : pixelFormat;
            if (!fixture.pixelFormat.isEmpty())
                c->pix_fmt = av_get_pix_fmt(fixture.pixelFormat.toUtf8().constData());
            // The time base is the inverse of the frame rate, so pts i is frame i; 30000/1001 fps
            // gives 1001/30000.
            c->time_base = AVRational{fixture.rateDenominator, fixture.rateNumerator};
            c->framerate = AVRational{fixture.rateNumerator, fixture.rateDenominator};
            c->gop_size = fixture.gop;
            // Without B-frames the encoder emits pictures in display order.
            c->max_b_frames = 0;
            c->thread_count = 1;
        },
        options);
    if (!video) {
        setError(error, out.error);
        return false;
    }
    // An index, not the returned pointer, because adding the audio track may move the vector's
    // elements.
    const int videoIndex = int(out.tracks.size()) - 1;
    out.tracks[videoIndex].stream->avg_frame_rate = AVRational{fixture.rateNumerator, fixture.rateDenominator};
    // The rotation is stored as a display matrix in the stream's side data, which readers apply
    // when showing; the pixels are not rotated. The #if picks the side-data call offered by the
    // libavformat being compiled against.
    if (fixture.rotation != 0) {
        int32_t matrix[9];
        av_display_rotation_set(matrix, fixture.rotation); // a clockwise angle
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
        AVPacketSideData* side = av_packet_side_data_new(&out.tracks[videoIndex].stream->codecpar->coded_side_data,
                                                         &out.tracks[videoIndex].stream->codecpar->nb_coded_side_data,
                                                         AV_PKT_DATA_DISPLAYMATRIX, sizeof(matrix), 0);
        uint8_t* data = side ? side->data : nullptr;
#else
        uint8_t* data =
            av_stream_new_side_data(out.tracks[videoIndex].stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(matrix));
#endif
        if (data)
            memcpy(data, matrix, sizeof(matrix));
    }
    int audioIndex = -1;
    // The audio track must exist before writeHeader; it is 48 kHz stereo AAC.
    if (fixture.withAudio) {
        if (!addAudioTrack(out, QStringLiteral("aac"), 48000, 2)) {
            setError(error, out.error);
            return false;
        }
        audioIndex = int(out.tracks.size()) - 1;
    }
    if (!out.writeHeader()) {
        setError(error, out.error);
        return false;
    }

    Track& track = out.tracks[videoIndex];
    AVFrame* frame = av_frame_alloc();
    frame->format = track.codec->pix_fmt;
    frame->width = fixture.width;
    frame->height = fixture.height;
    // One buffer is reused for every picture; av_frame_make_writable in the loop copies it if the
    // encoder still holds a reference.
    av_frame_get_buffer(frame, 0);
    // Straight RGBA keeps a chosen picture's alpha and its colour under alpha 0.
    const AVPixelFormat source = fixture.picture ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // Point sampling only converts colours, so no filtering blurs the edges of the index blocks.
    SwsContext* sws = sws_getContext(fixture.width, fixture.height, source, fixture.width, fixture.height,
                                     track.codec->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
    bool ok = sws != nullptr;
    for (int i = 0; i < fixture.frames && ok; ++i) {
        av_frame_make_writable(frame);
        const QImage picture =
            fixture.picture ? fixture.picture(i, fixture.width, fixture.height).convertToFormat(QImage::Format_RGBA8888)
                            : frameIdPicture(i, fixture.width, fixture.height);
        const uint8_t* src[1] = {picture.constBits()};
        const int srcStride[1] = {int(picture.bytesPerLine())};
        sws_scale(sws, src, srcStride, 0, fixture.height, frame->data, frame->linesize);
        frame->pts = i;
        ok = out.encode(track, frame);
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    if (ok && audioIndex >= 0) {
        // Audio as long as the video: frames × denominator / numerator seconds at 48000 Hz, so 30
        // frames at 30/1 give 48000 samples.
        const qint64 samples = qint64(48000) * fixture.frames * fixture.rateDenominator / fixture.rateNumerator;
        ok = writeSine(out, out.tracks[audioIndex], samples, 440.0, -1, 0, fixture.audioAmplitude);
    }
    ok = ok && out.finish();
    // Falls back to a generic message when no step recorded one.
    if (!ok)
        setError(error, out.error.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : out.error);
    return ok;
}

bool writeAudio(const QString& path, const AudioFixture& fixture, QString* error)
{
    Output out;
    // The audio track is the first in tracks; the optional cover stream has no encoder and never
    // enters tracks.
    if (!out.open(path, fixture.muxer) || !addAudioTrack(out, fixture.encoder, fixture.sampleRate, fixture.channels)) {
        setError(error, out.error);
        return false;
    }
    AVStream* cover = nullptr;
    if (fixture.coverArt) {
        // The cover is an attached-picture stream whose parameters are set by hand, since no
        // encoder fills them. It must exist before writeHeader, and its one PNG packet goes out
        // right after the header, before any audio.
        cover = avformat_new_stream(out.context, nullptr);
        cover->disposition |= AV_DISPOSITION_ATTACHED_PIC;
        cover->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        cover->codecpar->codec_id = AV_CODEC_ID_PNG;
        cover->codecpar->width = 16;
        cover->codecpar->height = 16;
        cover->time_base = AVRational{1, 90000};
    }
    if (!out.writeHeader()) {
        setError(error, out.error);
        return false;
    }
    bool ok = true;
    if (cover) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        testPicture(16, 16).save(&buffer, "PNG");
        AVPacket* packet = av_packet_alloc();
        av_new_packet(packet, int(png.size()));
        memcpy(packet->data, png.constData(), size_t(png.size()));
        packet->stream_index = cover->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        const int r = av_write_frame(out.context, packet);
        av_packet_free(&packet);
        ok = r >= 0 || out.fail(QStringLiteral("cannot write the cover: %1").arg(avText(r)));
    }
    // Seconds become sample counts, so gapAt 1.0 at 44100 Hz gives 44100. A negative gapAt means
    // no gap.
    const qint64 samples = std::llround(fixture.seconds * fixture.sampleRate);
    const qint64 gapAt = fixture.gapAt >= 0.0 ? std::llround(fixture.gapAt * fixture.sampleRate) : -1;
    const qint64 gap = std::llround(fixture.gapSeconds * fixture.sampleRate);
    ok = ok && writeSine(out, out.tracks.front(), samples, fixture.frequency, gapAt, gap) && out.finish();
    if (!ok)
        setError(error, out.error);
    return ok;
}

QImage testPicture(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red rises along x, green down y, blue stays 96. With alpha, opacity falls from 255
            // in the left column to 0 in the right. max(1, ...) keeps one-pixel images from
            // dividing by zero; width 4 gives red 0, 85, 170, 255.
            const int a = alpha ? 255 - 255 * x / std::max(1, width - 1) : 255;
            line[x] = qRgba(255 * x / std::max(1, width - 1), 255 * y / std::max(1, height - 1), 96, a);
        }
    }
    return image;
}

bool writeImage(const QString& path, const QImage& image, const char* format, int quality)
{
    // QImage::save chooses the format from the file suffix when format is null.
    return image.save(path, format, quality);
}

bool writeJpegWithOrientation(const QString& path, const QImage& image, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The APP1 segment goes right after the 2-byte start-of-image marker, so the check keeps the
    // insert inside the data.
    if (!image.save(&buffer, "JPEG", 90) || jpeg.size() < 2)
        return false;
    // APP1 "Exif": a little-endian TIFF header and one IFD entry, Orientation (0x0112) as a SHORT.
    QByteArray tiff;
    tiff.append("II*\0", 4);
    tiff.append(char(8)).append(char(0)).append(char(0)).append(char(0));
    tiff.append(char(1)).append(char(0));                                       // one entry
    tiff.append(char(0x12)).append(char(0x01)).append(char(3)).append(char(0)); // tag, type SHORT
    tiff.append(char(1)).append(char(0)).append(char(0)).append(char(0));       // count 1
    // Only the low byte of orientation is written, so values above 255 do not fit.
    tiff.append(char(orientation)).append(char(0)).append(char(0)).append(char(0));
    tiff.append(4, char(0)); // no next IFD
    QByteArray app1("Exif\0\0", 6);
    app1.append(tiff);
    // The length field counts its own two bytes but not the marker: 6 + 26 payload bytes give 34.
    const int length = int(app1.size()) + 2;
    QByteArray segment;
    segment.append(char(0xff)).append(char(0xe1)).append(char(length >> 8)).append(char(length & 0xff));
    segment.append(app1);
    jpeg.insert(2, segment);
    return writeText(path, jpeg);
}

// A valid 1×1 PNG whose header claims width × height, so a reader sees a large size with no pixel
// data behind it. The header CRC is recomputed so the file still passes its check.
bool writePngAnnouncing(const QString& path, int width, int height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!testPicture(1, 1).save(&buffer, "PNG"))
        return false;
    // Signature (8), IHDR length (4) and type (4), then width and height; the CRC covers type and data.
    qToBigEndian<quint32>(quint32(width), png.data() + 16);
    qToBigEndian<quint32>(quint32(height), png.data() + 20);
    const quint32 length = qFromBigEndian<quint32>(png.constData() + 8);
    quint32 crc = 0;
    {
        // CRC-32 as PNG defines it.
        quint32 c = 0xffffffffu;
        // The CRC runs over the 4 type bytes and `length` data bytes from offset 12, i.e. 17 bytes
        // for a 13-byte header, and is stored right after them at 16 + length.
        for (quint32 i = 0; i < 4 + length; ++i) {
            c ^= uchar(png.at(12 + int(i)));
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        crc = c ^ 0xffffffffu;
    }
    qToBigEndian<quint32>(crc, png.data() + 16 + length);
    return writeText(path, png);
}

bool writeSvg(const QString& path, double width, double height)
{
    // width and height are written as given over a fixed 100-unit viewBox with a red square in the
    // middle half. A renderer scales by width/100, so width 200 puts the square from x 50 to 150.
    const QByteArray svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                          "viewBox=\"0 0 100 100\"><rect x=\"25\" y=\"25\" width=\"50\" "
                                          "height=\"50\" fill=\"#ff0000\"/></svg>")
                               .arg(width)
                               .arg(height)
                               .toUtf8();
    return writeText(path, svg);
}

bool writeText(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Replaces any existing file and is true only when every byte was written; binary data goes
    // through here too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeTwoRateVideo(const QString& path, QString* error)
{
    // A missing ffmpeg is a test failure, not a skip.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed (Debian package ffmpeg): it re-times the variable-rate fixture";
        return false;
    }
    VideoFixture source;
    // 120 indexed frames at constant rate go to a side file that is removed afterwards either way.
    // The re-timed copy shows frames 0–59 at 30 fps and frames 60–119 at 15 fps from 2 s on.
    source.frames = 120;
    const QString constant = path + QStringLiteral(".constant.mp4");
    if (!writeVideo(constant, source, error))
        return false;
    QProcess process;
    // Lossless and without B-frames, so each picture keeps its index blocks and timestamps pass through unchanged.
    process.start(program,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), constant,
                   QStringLiteral("-vf"), QStringLiteral("setpts='if(lt(N,60),N/30,2+(N-60)/15)/TB'"),
                   QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-c:v"),
                   QStringLiteral("libx264"), QStringLiteral("-qp"), QStringLiteral("0"), QStringLiteral("-bf"),
                   QStringLiteral("0"), QStringLiteral("-g"), QStringLiteral("12"), path});
    const bool ok =
        process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QFile::remove(constant);
    if (!ok && error)
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return ok;
}

double twoRateFrameTime(int index)
{
    // The same timing as the setpts expression: index 30 gives 1.0 s, 60 gives 2.0 s, 75 gives 3.0
    // s.
    return index < 60 ? index / 30.0 : 2.0 + (index - 60) / 15.0;
}

QJsonObject ffprobe(const QString& path, const QStringList& options)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (program.isEmpty()) {
        ADD_FAILURE()
            << "ffprobe is not installed (Debian package ffmpeg): it is the independent reader of media files";
        return QJsonObject();
    }
    QProcess process;
    // Streams and format as one JSON object; extra options go before the path. Failures are
    // recorded in the test and give an empty object.
    process.start(program, QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                       QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json")} +
                               options + QStringList{path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe failed on " << path.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

double loudestSample(const QString& path)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed (Debian package ffmpeg): it is the independent reader of sound";
        return -1.0;
    }
    QProcess process;
    // The first audio stream is decoded to raw little-endian 32-bit floats, where full scale is
    // 1.0. A trailing partial sample is ignored, and -1 marks any failure or no sound at all.
    process.start(program,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                   QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return -1.0;
    const QByteArray bytes = process.readAllStandardOutput();
    if (bytes.isEmpty())
        return -1.0;
    double loudest = 0.0;
    for (qsizetype i = 0; i + qsizetype(sizeof(float)) <= bytes.size(); i += qsizetype(sizeof(float)))
        loudest = std::max(loudest, std::fabs(double(qFromLittleEndian<float>(bytes.constData() + i))));
    return loudest;
}

QImage frameIdPictureOnFloor(int index, int width, int height, const QColor& floor)
{
    QImage picture = frameIdPicture(index, width, height).convertToFormat(QImage::Format_RGBA8888);
    // Only the bottom half is repainted, so the index blocks that frameIdOf samples at quarter
    // height stay readable.
    for (int y = height / 2; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixelColor(x, y, floor);
    }
    return picture;
}

QList<QImage> decodedFrames(const QString& path)
{
    // The size comes from ffprobe. With no video stream, width and height read 0 and no frames are
    // returned.
    const QJsonObject video = ffprobeStream(ffprobe(path), QStringLiteral("video"));
    const int width = video.value(QStringLiteral("width")).toInt();
    const int height = video.value(QStringLiteral("height")).toInt();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed (Debian package ffmpeg): it is the independent reader of pictures";
        return {};
    }
    if (width <= 0 || height <= 0)
        return {};
    QProcess process;
    process.start(program,
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                   QStringLiteral("0:v:0"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    const QByteArray bytes = process.readAllStandardOutput();
    // Raw rgb24 frames are packed, while QImage rows are padded to 4 bytes, so rows are copied one
    // by one. Width 10 means 30 raw bytes per row against 32 in the image. An incomplete last
    // frame is dropped.
    const qsizetype frameBytes = qsizetype(width) * height * 3;
    QList<QImage> frames;
    for (qsizetype at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            memcpy(image.scanLine(y), bytes.constData() + at + qsizetype(y) * width * 3, size_t(width) * 3);
        frames.append(image);
    }
    return frames;
}

QJsonObject ffprobeStream(const QJsonObject& probe, const QString& type)
{
    // The first stream of that codec_type wins; an empty object means none was found.
    for (const QJsonValue& stream : probe.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return stream.toObject();
    }
    return QJsonObject();
}

} // namespace qv::test
