/*
 * Decodes one audio stream of a media file into interleaved stereo float at a chosen output rate,
 * for random-access reads and min/max peak summaries. open probes the file, opens the demuxer and
 * decoder for the audio stream, and estimates the length in output frames. Each read runs under
 * one mutex. It either continues a queue of converted frames that starts at queueStart, or seeks
 * before the target and decodes forward. Frames are aligned to a source-sample position, timestamp
 * gaps are filled with silence, and audio before the start is dropped. peaks either reads samples
 * directly or runs a separate full decode whose fine peaks are cached until close.
 */
#include "media/audio_reader.h"

#include "media/ffmpeg_input.h"
#include "media/media_kind.h"
#include "media/media_probe.h"
#include "media/media_text_p.h"
#include "media/reader_counters_p.h"

#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace qv::media {

namespace {

using detail::tr;

// Cap on packets read in one read call or one scan, so input that never yields frames still ends.
constexpr qint64 kMaxPackets = 2000000;
// Decoder errors allowed in a row; each good frame resets the count.
constexpr int kMaxConsecutiveErrors = 64;
constexpr int kMaxSampleRate = 768000;
// Silence goes through the resampler in chunks of this many source samples; a gap slice is never
// smaller unless less is owed.
constexpr int kSilenceChunk = 8192;
// Consumed frames stay at the queue front until more than this many pile up, so the vector is not
// shifted on every read.
constexpr qint64 kCompactAfter = 65536;
// Output frames summed into each cached fine peak.
constexpr int kFinePeakFrames = 256;

bool validRate(int rate)
{
    return rate >= 1 && rate <= kMaxSampleRate;
}

// Stereo float at the rate; mono goes to both sides at full level. Null on failure with the code set.
SwrContext* createResampler(const AVFrame* frame, int rate, int* code)
{
    // The frame's own layout is used unless its order is unspecified, it has no channels, or the
    // copy fails; then the default layout for its channel count, at least one, is used.
    AVChannelLayout in{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels < 1 ||
        av_channel_layout_copy(&in, &frame->ch_layout) < 0)
        av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    *code = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, rate, &in, AVSampleFormat(frame->format),
                                frame->sample_rate, 0, nullptr);
    // A 2x1 matrix of ones sends the single input channel to both outputs; it must be set before
    // swr_init.
    if (*code >= 0 && in.nb_channels == 1) {
        const double matrix[2] = {1.0, 1.0};
        *code = swr_set_matrix(swr, matrix, 1);
    }
    if (*code >= 0)
        *code = swr_init(swr);
    av_channel_layout_uninit(&in);
    // On any failure the context is freed and the returned pointer is null, while code keeps the
    // failing result.
    if (*code < 0)
        swr_free(&swr);
    return swr;
}

// The frame's sample pointers advanced by skip samples.
void offsetPlanes(const AVFrame* frame, int skip, std::vector<const uint8_t*>& planes)
{
    const AVSampleFormat format = AVSampleFormat(frame->format);
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    const bool planar = av_sample_fmt_is_planar(format);
    const int bytes = av_get_bytes_per_sample(format);
    // Planar formats get one pointer per channel, each moved by skip*bytes; packed formats get one
    // pointer moved by skip*bytes*channels. For example, packed 16-bit stereo with skip 10 moves
    // 40 bytes.
    planes.assign(size_t(planar ? channels : 1), nullptr);
    for (size_t i = 0; i < planes.size(); ++i)
        planes[i] = frame->extended_data[i] + qint64(skip) * bytes * (planar ? 1 : channels);
}

// The resampler a frame needs: its rate, sample format and channel count.
struct ResamplerShape
{
    // Rate 0 and format -1 match no frame that passes validRate, so the first frame always gets a
    // resampler built.
    int rate = 0;
    int format = -1;
    int channels = 0;

    // A change in rate, sample format or channel count forces a new resampler.
    bool fits(const AVFrame* f) const
    {
        return rate == f->sample_rate && format == f->format && channels == f->ch_layout.nb_channels;
    }
    static ResamplerShape of(const AVFrame* f) { return {f->sample_rate, f->format, f->ch_layout.nb_channels}; }
};

} // namespace

class AudioReader::Private
{
public:
    ~Private() { close(); }

    void close();
    bool seekTo(qint64 target, int attempt);
    bool seekToStart();
    bool decodeNext(bool& failed, bool& restart, qint64& packets, qint64 wantedEnd);
    bool drain();
    bool ensureResampler(const AVFrame* f);
    void convertAppend(const uint8_t** data, int samples);
    void appendFrame(const AVFrame* f, int skip);
    void insertSilence(int samples, const AVFrame* like);
    qint64 available() const { return qint64(queue.size() / 2) - readOffset; }
    qint64 queuedEnd() const { return queueStart + available(); }
    void dropBefore(qint64 start);
    void compact();
    qint64 readLocked(qint64 position, qint64 count, float* out, const std::atomic<bool>* cancel);
    bool scanPeaks(const std::atomic<bool>* cancel);
    QString fileName() const { return QFileInfo(path).fileName(); }

    // Guards every field; each public method locks it for its whole call.
    mutable QMutex mutex;
    MediaInfo info;
    QString error;
    QString path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    ResamplerShape resamplerShape;
    // Output frames per second; read positions, counts, queueStart and totalSamples are in output
    // frames.
    int outRate = 48000;
    // The decoder's rate; position, gap sizes and preroll are in source samples.
    int sourceRate = 0;
    AVRational timeBase{1, 1};
    qint64 startPts = 0;
    // Estimated length in output frames, from the stream duration or the probed duration.
    qint64 totalSamples = 0;
    bool isPcm = false;
    // True once a seek has set the queue up for continuing reads; close clears it.
    bool positioned = false;
    bool flushing = false;
    bool drained = false;
    // Set by each seek so the first decoded frame after it is checked for landing past the wanted
    // point.
    bool needSync = false;
    // Set by open because the demuxer already stands at the file start, so the first seek to the
    // start can be skipped.
    bool fresh = false;
    // Seek attempt: 0 normal, 1 two seconds further back, 2 from the start.
    int attempt = 0;
    // Source-sample index of the next sample the resampler expects.
    qint64 position = 0;
    int consecutiveErrors = 0;
    // Interleaved stereo floats; frame k of the unread part is at (readOffset + k) * 2.
    std::vector<float> queue;
    qint64 readOffset = 0;
    // Output-frame index of the first unread queued frame.
    qint64 queueStart = 0;
    std::vector<float> scratch;
    std::vector<uint8_t> silence;
    std::vector<const uint8_t*> planes;

    // A gap is filled as reads need it: the silence still owed and the frame that follows it.
    qint64 pendingSilence = 0;
    AVFrame* afterGap = nullptr;
    qint64 afterGapStart = 0;

    // Results of scanPeaks, reused by later peaks calls until close.
    bool peaksReady = false;
    QList<AudioPeak> finePeaks;
    qint64 scanTotal = 0;

    detail::ReaderCounters counters;
};

// Each FFmpeg free call nulls its pointer and accepts null, so close can run again, as both the
// destructor and open do.
void AudioReader::Private::close()
{
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&afterGap);
    stream = nullptr;
    positioned = false;
    pendingSilence = 0;
    queue.clear();
    readOffset = 0;
    queueStart = 0;
    peaksReady = false;
    finePeaks.clear();
    scanTotal = 0;
}

bool AudioReader::Private::seekToStart()
{
    // Tries, in turn: a backward seek to ten seconds before the stream start, a seek with startPts
    // as both target and upper bound, then a backward seek of the default stream to 0.
    if (av_seek_frame(format, stream->index, startPts - av_rescale_q(10000000, AVRational{1, 1000000}, timeBase),
                      AVSEEK_FLAG_BACKWARD) >= 0)
        return true;
    if (avformat_seek_file(format, stream->index, INT64_MIN, startPts, startPts, 0) >= 0)
        return true;
    return av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool AudioReader::Private::seekTo(qint64 target, int seekAttempt)
{
    // When the rates differ, the queue starts a tenth of a second of output before the target, so
    // the resampler's first outputs fall before it.
    const qint64 margin = sourceRate != outRate ? outRate / 10 : 0;
    const qint64 g = std::gcd(qint64(sourceRate), qint64(outRate));
    const qint64 step = outRate / g;
    const qint64 before = target - margin;
    // v is the margin-adjusted target rounded down, toward minus infinity, to a multiple of step
    // and clamped at 0. a is the source sample at exactly the same time, so resampling from a
    // lands on v. For example, with 44100 to 48000, g is 300 and step is 160. Target 48000 gives
    // before 43200, v 43200 and a = 270*147 = 39690.
    const qint64 v = std::max<qint64>(0, before >= 0 ? before / step : -((-before + step - 1) / step)) * step;
    const qint64 a = v / step * (sourceRate / g);
    // Non-PCM decoders start at least 8192 samples, or 0.3 s of source, before a; frames before a
    // are dropped later in decodeNext.
    const qint64 preroll = isPcm ? 0 : std::max<qint64>(8192, qint64(sourceRate) * 3 / 10);
    qint64 b = a - preroll;
    if (seekAttempt == 1)
        b -= 2 * qint64(sourceRate);

    bool ok = true;
    // From the start when the point lies at or before it, or on attempt 2. If the file was just
    // opened, no seek is done.
    if (b <= 0 || seekAttempt >= 2) {
        if (!fresh)
            ok = seekToStart();
    } else {
        ok = av_seek_frame(format, stream->index, startPts + av_rescale_q(b, AVRational{1, sourceRate}, timeBase),
                           AVSEEK_FLAG_BACKWARD) >= 0 ||
             seekToStart();
    }
    // After any seek attempt the demuxer is no longer known to be at the start.
    fresh = false;
    if (!ok) {
        error = tr("Cannot seek in %1.").arg(fileName());
        return false;
    }
    ++counters.seeks;
    // Flushes the decoder and drops the resampler and queue, so no audio from before the seek
    // reaches the new queue, which starts empty at v with position a.
    avcodec_flush_buffers(codec);
    swr_free(&resampler);
    queue.clear();
    readOffset = 0;
    queueStart = v;
    position = a;
    flushing = false;
    drained = false;
    needSync = true;
    attempt = seekAttempt;
    positioned = true;
    consecutiveErrors = 0;
    pendingSilence = 0;
    av_frame_free(&afterGap);
    return true;
}

bool AudioReader::Private::ensureResampler(const AVFrame* f)
{
    if (resampler && resamplerShape.fits(f))
        return true;
    swr_free(&resampler);
    int code = 0;
    resampler = createResampler(f, outRate, &code);
    if (!resampler) {
        error = tr("Cannot convert the audio format: %1").arg(ffmpegErrorText(code));
        return false;
    }
    resamplerShape = ResamplerShape::of(f);
    return true;
}

void AudioReader::Private::convertAppend(const uint8_t** data, int samples)
{
    // Room is the resampler's own estimate for this input plus 64 frames of slack, at two floats
    // per frame.
    const int room = swr_get_out_samples(resampler, samples) + 64;
    if (room < 1)
        return;
    scratch.resize(size_t(room) * 2);
    uint8_t* out = reinterpret_cast<uint8_t*>(scratch.data());
    const int got = swr_convert(resampler, &out, room, data, samples);
    // Only frames actually produced are appended; what the resampler buffers comes out in a later
    // call or in drain.
    if (got > 0)
        queue.insert(queue.end(), scratch.begin(), scratch.begin() + qint64(got) * 2);
}

void AudioReader::Private::appendFrame(const AVFrame* f, int skip)
{
    offsetPlanes(f, skip, planes);
    convertAppend(planes.data(), f->nb_samples - skip);
}

void AudioReader::Private::insertSilence(int samples, const AVFrame* like)
{
    const AVSampleFormat sampleFormat = AVSampleFormat(like->format);
    const int channels = std::max(1, like->ch_layout.nb_channels);
    const bool planar = av_sample_fmt_is_planar(sampleFormat);
    // One chunk of silence in the frame's own sample format, so it passes through the same
    // resampler as the real audio.
    const size_t bytes = size_t(kSilenceChunk) * av_get_bytes_per_sample(sampleFormat) * (planar ? 1 : channels);
    // Unsigned 8-bit audio is silent at 128; other formats are silent at 0.
    const uint8_t level = av_get_packed_sample_fmt(sampleFormat) == AV_SAMPLE_FMT_U8 ? 128 : 0;
    if (silence.size() != bytes || (bytes > 0 && silence[0] != level))
        silence.assign(bytes, level);
    // Every plane of a planar format reads the same silent buffer.
    planes.assign(size_t(planar ? channels : 1), silence.data());
    for (int done = 0; done < samples;) {
        const int n = std::min(kSilenceChunk, samples - done);
        convertAppend(planes.data(), n);
        done += n;
    }
}

bool AudioReader::Private::drain()
{
    if (resampler) {
        // Feeds null input, up to 16 times, to flush the resampler's buffered tail into the queue.
        for (int i = 0; i < 16; ++i) {
            const int room = swr_get_out_samples(resampler, 0) + 64;
            scratch.resize(size_t(room) * 2);
            uint8_t* out = reinterpret_cast<uint8_t*>(scratch.data());
            const int got = swr_convert(resampler, &out, room, nullptr, 0);
            if (got <= 0)
                break;
            queue.insert(queue.end(), scratch.begin(), scratch.begin() + qint64(got) * 2);
        }
    }
    drained = true;
    // Always returns false, so decodeNext can end with return drain() to say nothing more will
    // come.
    return false;
}

// Does one step: pays part of an owed gap, releases the frame held after a gap, or decodes one
// frame. Returns false when decoding has ended or failed, with failed set on error. Sets restart
// when readLocked must seek again.
bool AudioReader::Private::decodeNext(bool& failed, bool& restart, qint64& packets, qint64 wantedEnd)
{
    if (pendingSilence > 0 && afterGap) {
        // Only what this read needs (with a little room for the resampler); the rest stays owed.
        const qint64 need = av_rescale(std::max<qint64>(0, wantedEnd - queuedEnd()), sourceRate, outRate) + 64;
        const int n = int(std::min({pendingSilence, std::max<qint64>(need, kSilenceChunk), qint64(1) << 24}));
        insertSilence(n, afterGap);
        pendingSilence -= n;
        position += n;
        return true;
    }
    // Once the silence is paid, the held frame goes in whole, and position jumps to its end.
    if (afterGap) {
        appendFrame(afterGap, 0);
        position = afterGapStart + afterGap->nb_samples;
        av_frame_free(&afterGap);
        return true;
    }
    if (drained)
        return false;
    for (;;) {
        int r = avcodec_receive_frame(codec, frame);
        if (r == AVERROR_EOF)
            return drain();
        // EAGAIN while flushing means the decoder has nothing left; otherwise one more packet is
        // fed, and the end of input sends a null packet to start flushing.
        if (r == AVERROR(EAGAIN)) {
            if (flushing)
                return drain();
            if (++packets > kMaxPackets) {
                error = tr("The audio cannot be decoded.");
                failed = true;
                return false;
            }
            r = av_read_frame(format, packet);
            if (r < 0) {
                avcodec_send_packet(codec, nullptr);
                flushing = true;
            } else {
                if (packet->stream_index == stream->index)
                    avcodec_send_packet(codec, packet);
                av_packet_unref(packet);
            }
            continue;
        }
        if (r < 0) {
            if (++consecutiveErrors > kMaxConsecutiveErrors) {
                error = tr("The audio cannot be decoded.");
                failed = true;
                return false;
            }
            continue;
        }
        consecutiveErrors = 0;
        // Empty frames and frames with an impossible rate are skipped; true keeps the read loop
        // going.
        if (frame->nb_samples < 1 || !validRate(frame->sample_rate)) {
            av_frame_unref(frame);
            return true;
        }
        // A new rate invalidates every source-sample position, so the frame is dropped and the
        // read seeks again in the new rate.
        if (frame->sample_rate != sourceRate) {
            sourceRate = frame->sample_rate;
            if (info.audioDuration > 0.0)
                totalSamples = std::llround(outRate * info.audioDuration);
            av_frame_unref(frame);
            restart = true;
            return true;
        }
        if (!ensureResampler(frame)) {
            av_frame_unref(frame);
            failed = true;
            return false;
        }
        qint64 ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        // Frame start in source samples from the stream start; with no timestamp, the frame is
        // taken to follow on at position.
        qint64 d = ts != AV_NOPTS_VALUE ? av_rescale_q(ts - startPts, timeBase, AVRational{1, sourceRate}) : position;
        if (needSync) {
            // A late landing triggers a further-back attempt. At attempt 2 or position 0 nothing
            // earlier exists, so the frame is accepted and the gap is filled with silence.
            if (d > position && attempt < 2 && position > 0) {
                // The seek landed after the wanted point.
                av_frame_unref(frame);
                restart = true;
                return true;
            }
        } else {
            // Jitter within one time-base tick, rounded up plus one, snaps to position, so
            // rounding makes no tiny gaps or overlaps. For example, with a 1/1000 time base at
            // 44100 the tick is 46 samples.
            const qint64 tick = (qint64(timeBase.num) * sourceRate + timeBase.den - 1) / timeBase.den + 1;
            if (std::abs(d - position) <= tick)
                d = position;
        }
        needSync = false;
        const int n = frame->nb_samples;
        // Frames wholly before position, such as seek preroll, are dropped.
        if (d + n <= position) {
            av_frame_unref(frame);
            return true;
        }
        if (d > position) {
            // The owed silence is capped at one hour of source; the frame waits in afterGap until
            // the silence is paid.
            pendingSilence = std::min(d - position, qint64(sourceRate) * 3600);
            afterGap = av_frame_alloc();
            if (!afterGap) {
                av_frame_unref(frame);
                error = QStringLiteral("Out of memory");
                failed = true;
                return false;
            }
            av_frame_move_ref(afterGap, frame);
            afterGapStart = d;
            return true;
        }
        // A frame that overlaps position loses its first position - d samples.
        const int skip = int(position - d);
        appendFrame(frame, skip);
        position += n - skip;
        av_frame_unref(frame);
        return true;
    }
}

void AudioReader::Private::compact()
{
    if (readOffset > kCompactAfter) {
        queue.erase(queue.begin(), queue.begin() + readOffset * 2);
        readOffset = 0;
    }
}

void AudioReader::Private::dropBefore(qint64 start)
{
    // Discards queued frames before start, never more than are queued, so queueStart stays below
    // start when the queue runs short.
    if (queueStart < start) {
        const qint64 k = std::min(available(), start - queueStart);
        readOffset += k;
        queueStart += k;
        compact();
    }
}

// Writes count stereo frames to out, zeroed first so that unfilled parts are silence. Returns the
// real frames written after any leading silence, 0 when there are none, or -1 on error. For
// example, at -100 and count 300 puts up to 200 frames at out frame 100.
qint64 AudioReader::Private::readLocked(qint64 at, qint64 count, float* out, const std::atomic<bool>* cancel)
{
    if (!out || count < 1)
        return 0;
    std::fill(out, out + 2 * count, 0.0f);
    if (!format || !codec) {
        error = tr("No file is open.");
        return -1;
    }
    const qint64 end = at + count;
    const qint64 start = std::max<qint64>(at, 0);
    if (end < 1)
        return 0;
    // Requests starting more than one second past the estimated end get silence without decoding.
    if (totalSamples >= 1 && start >= totalSamples + outRate)
        return 0;
    // A start inside the queue, or up to half a second past its end, is reached by decoding on
    // instead of seeking.
    if (positioned && start >= queueStart && start <= queuedEnd() + outRate / 2) {
        if (drained && !afterGap && start >= queuedEnd())
            return 0;
    } else if (!seekTo(start, 0)) {
        return -1;
    }

    int restarts = 0;
    qint64 packets = 0;
    while (queuedEnd() < end && (!drained || afterGap)) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            error = tr("cancelled");
            return -1;
        }
        bool failed = false;
        bool restart = false;
        const bool goOn = decodeNext(failed, restart, packets, end);
        if (failed)
            return -1;
        if (restart) {
            // The first restart uses attempt 1, the next three use attempt 2, and a fifth fails.
            if (++restarts >= 5) {
                error = tr("The audio cannot be decoded.");
                return -1;
            }
            if (!seekTo(start, std::min(restarts, 2)))
                return -1;
            continue;
        }
        // Dropping after each step keeps audio before start from piling up in the queue.
        dropBefore(start);
        if (!goOn)
            break;
    }
    dropBefore(start);
    // The audio ended before start, so the output stays all silence.
    if (queueStart != start)
        return 0;
    // For a negative at, only the part from 0 to end maps onto audio.
    const qint64 n = std::min(available(), at < 0 ? end : count);
    const float* from = queue.data() + readOffset * 2;
    std::copy(from, from + n * 2, out + (at < 0 ? -at : 0) * 2);
    // Consuming the copied frames leaves the queue aligned for a following read at at + n.
    readOffset += n;
    queueStart += n;
    compact();
    return n;
}

// Runs its own demuxer, decoder and resampler over the whole stream, so the read state is
// untouched. It resamples at each frame's own rate and maps sample indices onto output-rate fine
// peaks.
bool AudioReader::Private::scanPeaks(const std::atomic<bool>* cancel)
{
    AVFormatContext* input = openInput(path, &error);
    if (!input)
        return false;
    const int index = stream->index;
    if (unsigned(index) >= input->nb_streams) {
        avformat_close_input(&input);
        return false;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == index ? AVDISCARD_NONE : AVDISCARD_ALL;
    AVCodecContext* decoder = openDecoder(input->streams[index], &error, 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwrContext* swr = nullptr;
    ResamplerShape shape;
    std::vector<float> converted;
    // Never beyond the probed length and a second, whatever the timestamps claim.
    const qint64 limit = totalSamples >= 1 ? (totalSamples + outRate) / kFinePeakFrames + 1
                                           : qint64(outRate) * 3600 * 24 / kFinePeakFrames;
    QList<AudioPeak> fine;
    qint64 produced = 0;
    qint64 total = 0;
    qint64 packets = 0;
    int errors = 0;
    bool flushingScan = false;
    bool ok = decoder && pkt && f;
    while (ok) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            error = tr("cancelled");
            ok = false;
            break;
        }
        int r = avcodec_receive_frame(decoder, f);
        if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && flushingScan))
            break;
        if (r == AVERROR(EAGAIN)) {
            // Hitting the packet cap ends the scan with what was gathered, not with an error.
            if (++packets > kMaxPackets)
                break;
            if (av_read_frame(input, pkt) < 0) {
                avcodec_send_packet(decoder, nullptr);
                flushingScan = true;
            } else {
                if (pkt->stream_index == index)
                    avcodec_send_packet(decoder, pkt);
                av_packet_unref(pkt);
            }
            continue;
        }
        if (r < 0) {
            if (++errors > kMaxConsecutiveErrors) {
                error = tr("The audio cannot be decoded.");
                ok = false;
            }
            continue;
        }
        errors = 0;
        if (f->nb_samples >= 1 && validRate(f->sample_rate)) {
            if (!swr || !shape.fits(f)) {
                swr_free(&swr);
                int code = 0;
                swr = createResampler(f, f->sample_rate, &code);
                if (!swr) {
                    error = tr("Cannot convert the audio format: %1").arg(ffmpegErrorText(code));
                    ok = false;
                    av_frame_unref(f);
                    break;
                }
                shape = ResamplerShape::of(f);
            }
            const int room = swr_get_out_samples(swr, f->nb_samples) + 64;
            converted.resize(size_t(room) * 2);
            uint8_t* out = reinterpret_cast<uint8_t*>(converted.data());
            const int got = swr_convert(swr, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            // Frame produced + j, at the source rate, maps to output frame (produced + j) *
            // outRate / rate, then to peak index /256. For example, frame 44100 at 44100 to 48000
            // goes to output 48000, peak 187.
            const qint64 denominator = qint64(f->sample_rate) * kFinePeakFrames;
            for (int j = 0; j < got; ++j) {
                const qint64 b = (j + produced) * outRate / denominator;
                if (b >= limit)
                    break;
                if (b >= fine.size())
                    fine.resize(b + 1);
                AudioPeak& peak = fine[b];
                const float left = converted[size_t(2 * j)];
                const float right = converted[size_t(2 * j + 1)];
                peak.min = std::min({peak.min, left, right});
                peak.max = std::max({peak.max, left, right});
            }
            if (got > 0)
                produced += got;
            total = av_rescale(produced, outRate, f->sample_rate);
        }
        av_frame_unref(f);
    }
    swr_free(&swr);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    // On failure nothing is cached, so a later peaks call scans again.
    if (!ok)
        return false;
    finePeaks = std::move(fine);
    scanTotal = total;
    peaksReady = true;
    return true;
}

AudioReader::AudioReader() : d(std::make_unique<Private>()) {}

AudioReader::~AudioReader() = default;

bool AudioReader::open(const QString& path, int rate)
{
    QMutexLocker lock(&d->mutex);
    d->close();
    d->error.clear();
    d->path = path;
    d->info = probeMedia(path);
    const MediaInfo& info = d->info;
    // A probe failure returns before anything is opened, keeping the probe's own message.
    if (!info.error.isEmpty() || info.kind == UnknownMedia) {
        d->error = info.error;
        return false;
    }
    const QString noAudio = tr("%1 has no audio.").arg(QFileInfo(path).fileName());
    auto fail = [&](const QString& text) {
        d->close();
        d->error = text;
        return false;
    };
    if (!info.hasAudio)
        return fail(noAudio);
    QString text;
    d->format = openInput(path, &text);
    if (!d->format)
        return fail(text);
    if (info.audioStream < 0 || unsigned(info.audioStream) >= d->format->nb_streams)
        return fail(noAudio);
    // Packets of the other streams are discarded by the demuxer.
    for (unsigned i = 0; i < d->format->nb_streams; ++i)
        d->format->streams[i]->discard = int(i) == info.audioStream ? AVDISCARD_NONE : AVDISCARD_ALL;
    d->stream = d->format->streams[info.audioStream];
    d->codec = openDecoder(d->stream, &text, 1);
    if (!d->codec)
        return fail(text);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->packet || !d->frame)
        return fail(QStringLiteral("Out of memory"));
    // The codec's rate is used when known, else the probed rate.
    d->sourceRate = d->codec->sample_rate >= 1 ? d->codec->sample_rate : info.sampleRate;
    // A rate no audio has would make every later size absurd.
    if (!validRate(d->sourceRate))
        return fail(noAudio);
    // A rate below 1 keeps the source rate, so no rate conversion takes place.
    d->outRate = rate >= 1 ? rate : d->sourceRate;
    d->timeBase = d->stream->time_base;
    d->startPts = d->stream->start_time != AV_NOPTS_VALUE ? d->stream->start_time : 0;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(d->codec->codec_id);
    d->isPcm = descriptor && qstrncmp(descriptor->name, "pcm_", 4) == 0;
    // Length in source samples from the stream duration when it is set, else from the probed
    // seconds, then rescaled to output frames.
    const qint64 sourceLength = d->stream->duration >= 1 && d->stream->duration != AV_NOPTS_VALUE
                                    ? av_rescale_q(d->stream->duration, d->timeBase, AVRational{1, d->sourceRate})
                                    : std::llround(d->sourceRate * info.audioDuration);
    d->totalSamples = av_rescale(sourceLength, d->outRate, d->sourceRate);
    d->fresh = true;
    return true;
}

qint64 AudioReader::read(qint64 position, qint64 count, float* out, const std::atomic<bool>* cancel)
{
    QMutexLocker lock(&d->mutex);
    return d->readLocked(position, count, out, cancel);
}

qint64 AudioReader::sampleCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->totalSamples;
}

QList<AudioPeak> AudioReader::peaks(int perBucket, const std::atomic<bool>* cancel)
{
    QMutexLocker lock(&d->mutex);
    QList<AudioPeak> result;
    if (perBucket < 1 || !d->format)
        return result;
    // Buckets narrower than one fine peak are read directly, 64 buckets per readLocked call, with
    // min and max taken over both channels. This moves the same queue that read uses. For example,
    // 1000 frames at 100 per bucket give 10 buckets in one call of 2000 floats.
    if (perBucket < kFinePeakFrames) {
        const qint64 buckets = (d->totalSamples + perBucket - 1) / perBucket;
        std::vector<float> samples;
        result.reserve(buckets);
        for (qint64 first = 0; first < buckets; first += 64) {
            const qint64 k = std::min<qint64>(64, buckets - first);
            samples.resize(size_t(2 * perBucket * k));
            if (d->readLocked(perBucket * first, perBucket * k, samples.data(), cancel) < 0)
                return {};
            for (qint64 i = 0; i < k; ++i) {
                AudioPeak peak;
                const float* p = samples.data() + 2 * perBucket * i;
                for (int j = 0; j < 2 * perBucket; ++j) {
                    peak.min = std::min(peak.min, p[j]);
                    peak.max = std::max(peak.max, p[j]);
                }
                result.append(peak);
            }
        }
        return result;
    }
    if (!d->peaksReady && !d->scanPeaks(cancel))
        return result;
    const qint64 buckets = (d->scanTotal + perBucket - 1) / perBucket;
    const qint64 fine = d->finePeaks.size();
    result.reserve(buckets);
    for (qint64 i = 0; i < buckets; ++i) {
        AudioPeak peak;
        // Bucket i takes fine peaks from floor(perBucket*i/256) up to ceil(perBucket*(i+1)/256),
        // so a fine peak that straddles a border counts in both buckets. With perBucket 384,
        // bucket 0 uses peaks 0-1 and bucket 1 uses peaks 1-2.
        const qint64 from = perBucket * i / kFinePeakFrames;
        const qint64 to = std::min<qint64>((perBucket * (i + 1) + kFinePeakFrames - 1) / kFinePeakFrames, fine);
        for (qint64 j = from; j < to; ++j) {
            peak.min = std::min(peak.min, d->finePeaks[j].min);
            peak.max = std::max(peak.max, d->finePeaks[j].max);
        }
        result.append(peak);
    }
    return result;
}

QString AudioReader::errorString() const
{
    QMutexLocker lock(&d->mutex);
    return d->error;
}

// Copies the counters under the lock, so the seek count is read consistently.
detail::ReaderCounters readerCounters(const AudioReader& reader)
{
    QMutexLocker lock(&reader.d->mutex);
    return reader.d->counters;
}

} // namespace qv::media
