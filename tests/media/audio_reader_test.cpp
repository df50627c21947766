/*
 * Tests AudioReader, which opens a file's audio and delivers interleaved stereo float frames at a
 * requested sample rate, read by frame position. Fixture files are written once per suite into a
 * shared temporary directory. ffmpegSamples decodes a whole file with the ffmpeg program into the
 * same layout as a reference, and peakOf finds the loudest absolute sample of one channel over a
 * frame range. The tests cover resampling, mono to stereo, reads beyond either end, agreement with
 * ffmpeg, timestamp gaps, peak summaries, cancellation and failures.
 */
#include "media/audio_reader.h"
#include "media/reader_counters_p.h"

#include "support/media_fixtures.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace qv::media;

namespace {

class AudioReaderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Created once for the suite and deleted in TearDownTestSuite, so path() works only
        // between the two.
        dir = new QTemporaryDir;
        qv::test::AudioFixture mono;
        mono.sampleRate = 44100;
        // One second of mono at 44.1 kHz; the tests open it at 48 kHz, where that second is 48000
        // frames.
        mono.channels = 1;
        mono.seconds = 1.0;
        ASSERT_TRUE(qv::test::writeAudio(path("mono.wav"), mono));
        qv::test::AudioFixture stereo;
        stereo.sampleRate = 44100;
        stereo.seconds = 1.0;
        ASSERT_TRUE(qv::test::writeAudio(path("stereo.wav"), stereo));
        // The same stereo audio encoded as FLAC, so a compressed decode is compared with ffmpeg as
        // well as the WAV.
        stereo.encoder = QStringLiteral("flac");
        ASSERT_TRUE(qv::test::writeAudio(path("stereo.flac"), stereo));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString path(const char* name) { return dir->filePath(QString::fromLatin1(name)); }

    static QTemporaryDir* dir;
};

QTemporaryDir* AudioReaderTest::dir = nullptr;

// ffmpeg's own stereo float at 48 kHz of the whole file.
std::vector<float> ffmpegSamples(const QString& file)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "ffmpeg is not installed (Debian package ffmpeg)";
        return {};
    }
    QProcess process;
    // -ac 2 -ar 48000 -f f32le makes ffmpeg write raw interleaved stereo floats at 48 kHz to
    // standard output, the layout AudioReader delivers.
    process.start(program, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file,
                            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("48000"),
                            QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    // Waits up to 30 seconds; a timeout or a non-zero exit is reported with ffmpeg's error output,
    // and the result is empty.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    const QByteArray bytes = process.readAllStandardOutput();
    // The integer division drops any trailing partial float.
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

float peakOf(const std::vector<float>& samples, qint64 from, qint64 to, int channel)
{
    float peak = 0.0f;
    // from is inclusive and to exclusive, both counted in frames; index 2 * i + channel picks one
    // side of each interleaved pair, and no bounds are checked.
    for (qint64 i = from; i < to; ++i)
        peak = std::max(peak, std::abs(samples[size_t(2 * i + channel)]));
    return peak;
}

} // namespace

TEST_F(AudioReaderTest, MonoAtAnotherRatePlaysFullOnBothSides)
{
    AudioReader reader;
    ASSERT_TRUE(reader.open(path("mono.wav"), 48000)) << reader.errorString().toStdString();
    // 44100 frames at 44.1 kHz resample to exactly 48000 at 48 kHz.
    EXPECT_EQ(reader.sampleCount(), 48000);
    std::vector<float> samples(2 * 48000);
    EXPECT_EQ(reader.read(0, 48000, samples.data()), 48000);
    EXPECT_NEAR(peakOf(samples, 0, 48000, 0), 0.5f, 0.01f);
    // A mono source is copied to both sides, so left and right must match sample for sample.
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ(samples[size_t(2 * i)], samples[size_t(2 * i + 1)]) << i;
    // Past the end: silence and nothing delivered.
    EXPECT_EQ(reader.read(48000 + 48000, 100, samples.data()), 0);
    // The buffer is written with zeros even when no frame is delivered.
    EXPECT_EQ(samples[0], 0.0f);
}

TEST_F(AudioReaderTest, BeforeTheStartIsSilenceAndAdjacentReadsSeekOnce)
{
    AudioReader reader;
    ASSERT_TRUE(reader.open(path("stereo.wav"), 48000));
    // Filled with 1.0, so silence written by the reader can be told apart from an untouched
    // buffer.
    std::vector<float> samples(2 * 300, 1.0f);
    // Frames -100 to 199 are asked for: the first 100 fall before the start and come back as
    // silence, and the return counts only the 200 real frames.
    EXPECT_EQ(reader.read(-100, 300, samples.data()), 200);
    EXPECT_EQ(peakOf(samples, 0, 100, 0), 0.0f);
    EXPECT_GT(peakOf(samples, 100, 300, 0), 0.0f);
    // Frames -400 to -101 lie wholly before the start, so nothing is delivered.
    EXPECT_EQ(reader.read(-400, 300, samples.data()), 0);

    AudioReader adjacent;
    ASSERT_TRUE(adjacent.open(path("stereo.wav"), 48000));
    std::vector<float> first(2 * 1000), second(2 * 1000);
    EXPECT_EQ(adjacent.read(0, 1000, first.data()), 1000);
    EXPECT_EQ(adjacent.read(1000, 1000, second.data()), 1000);
    // The second read begins where the first ended, so one seek is counted across both reads; the
    // reader carries on decoding instead of seeking again.
    EXPECT_EQ(readerCounters(adjacent).seeks, 1);
}

TEST_F(AudioReaderTest, RandomPositionsEqualFfmpeg)
{
    for (const char* file : {"stereo.wav", "stereo.flac"}) {
        const std::vector<float> expected = ffmpegSamples(path(file));
        // At least 47000 reference frames are needed, so every position below lies inside the
        // file.
        ASSERT_GE(expected.size(), size_t(2 * 47000)) << file;
        AudioReader reader;
        ASSERT_TRUE(reader.open(path(file), 48000));
        // The positions jump backwards and forwards, so each read has to seek to the right place
        // rather than carry on from the last one.
        const qint64 positions[] = {30000, 1234, 40000, 0, 23999, 17, 45000, 9000};
        std::vector<float> samples(2 * 700);
        for (qint64 at : positions) {
            const qint64 n = reader.read(at, 700, samples.data());
            // The expected count is 700, capped by the frames ffmpeg produced from at onward.
            const qint64 expectedCount = std::min<qint64>(700, qint64(expected.size() / 2) - at);
            // The reader may deliver one frame fewer than the reference.
            ASSERT_GE(n, expectedCount - 1) << file << " at " << at;
            double worst = 0.0;
            // Only frames present on both sides are compared, on both channels, within 1e-3.
            for (qint64 i = 0; i < std::min(n, expectedCount); ++i) {
                for (int c = 0; c < 2; ++c)
                    worst = std::max(worst,
                                     double(std::abs(samples[size_t(2 * i + c)] - expected[size_t(2 * (at + i) + c)])));
            }
            EXPECT_LT(worst, 1e-3) << file << " at " << at;
        }
    }
}

TEST_F(AudioReaderTest, TimestampGapsBecomeSilence)
{
    qv::test::AudioFixture gapped;
    // Two seconds of audio with a two-second timestamp gap after the first, so the stream spans
    // four seconds: 1 s of sound, 2 s of silence, then 1 s of sound.
    gapped.seconds = 2.0;
    gapped.encoder = QStringLiteral("pcm_s16le");
    gapped.muxer = QStringLiteral("matroska");
    gapped.gapAt = 1.0;
    gapped.gapSeconds = 2.0;
    ASSERT_TRUE(qv::test::writeAudio(path("gap.mka"), gapped));
    AudioReader reader;
    ASSERT_TRUE(reader.open(path("gap.mka"), 48000)) << reader.errorString().toStdString();
    std::vector<float> samples(2 * 4 * 48000);
    // All 4 * 48000 frames are delivered although only 2 s were encoded; the gap is filled, not
    // skipped.
    ASSERT_EQ(reader.read(0, 4 * 48000, samples.data()), 4 * 48000);
    EXPECT_GT(peakOf(samples, 47000, 48000, 0), 0.4f);
    // The gap opens with the first 1024-sample packet from 1 s on, at 48128.
    EXPECT_EQ(peakOf(samples, 48128, 48128 + 2 * 48000, 0), 0.0f);
    // Sound returns after the gap and is checked up to 1200 frames past the 3 s mark.
    EXPECT_GT(peakOf(samples, 48128 + 2 * 48000, 3 * 48000 + 1200, 0), 0.4f);

    // Two hours: one second read across the gap's start takes one second of silence, not an hour of it.
    gapped.gapSeconds = 7200.0;
    ASSERT_TRUE(qv::test::writeAudio(path("long-gap.mka"), gapped));
    AudioReader longGap;
    ASSERT_TRUE(longGap.open(path("long-gap.mka"), 48000));
    QElapsedTimer timer;
    timer.start();
    std::vector<float> second(2 * 48000);
    // Frames 24000 to 71999 cross the gap's start at 48128, which is index 24128 of this buffer.
    EXPECT_EQ(longGap.read(24000, 48000, second.data()), 48000);
    EXPECT_GT(peakOf(second, 0, 20000, 0), 0.4f);
    // Matroska's millisecond timestamps place the gap within a few samples after a seek.
    EXPECT_EQ(peakOf(second, 48128 - 24000 + 48, 48000, 0), 0.0f);
    // Frames from 72000 on lie deep inside the two-hour gap and must all be silent.
    EXPECT_EQ(longGap.read(72000, 48000, second.data()), 48000);
    EXPECT_EQ(peakOf(second, 0, 48000, 0), 0.0f);
    // Both reads must finish within five seconds, so the silence is produced only for the frames
    // asked for, not for the whole gap.
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(AudioReaderTest, Peaks)
{
    qv::test::AudioFixture tone;
    tone.seconds = 1.0;
    ASSERT_TRUE(qv::test::writeAudio(path("tone48.wav"), tone));
    AudioReader reader;
    ASSERT_TRUE(reader.open(path("tone48.wav"), 48000));
    // A bucket size of 0 yields no peaks.
    EXPECT_TRUE(reader.peaks(0).isEmpty());

    const QList<AudioPeak> exact = reader.peaks(100);
    // peaks(n) gives one min/max pair per n frames: 48000 / 100 = 480.
    ASSERT_EQ(exact.size(), 480);
    for (const AudioPeak& p : exact) {
        EXPECT_LE(p.min, 0.0f);
        EXPECT_GE(p.max, 0.0f);
    }
    EXPECT_NEAR(exact[10].max, 0.5f, 0.05f); // 100 frames hold most of a 440 Hz period

    const std::atomic<bool> cancelled{true};
    // A flag that is already set cancels the scan, which returns nothing; the next call without a
    // flag runs in full.
    EXPECT_TRUE(reader.peaks(1000, &cancelled).isEmpty());
    const QList<AudioPeak> coarse = reader.peaks(1000);
    // 48000 / 1000 gives 48 buckets. Each spans more than nine periods of 440 Hz, so its min and
    // max come close to the tone's -0.5 and 0.5.
    ASSERT_EQ(coarse.size(), 48);
    EXPECT_NEAR(coarse[5].max, 0.5f, 0.01f);
    EXPECT_NEAR(coarse[5].min, -0.5f, 0.01f);
}

TEST_F(AudioReaderTest, Failures)
{
    AudioReader reader;
    std::vector<float> samples(20, 1.0f);
    // Reading before any open fails with -1 and still zeroes the buffer.
    EXPECT_EQ(reader.read(0, 10, samples.data()), -1);
    EXPECT_EQ(reader.errorString().toStdString(), "No file is open.");
    EXPECT_EQ(samples[0], 0.0f);
    // A read of zero frames returns 0, even with no file open.
    EXPECT_EQ(reader.read(0, 0, samples.data()), 0);

    qv::test::VideoFixture silent;
    silent.frames = 2;
    ASSERT_TRUE(qv::test::writeVideo(path("silent.mp4"), silent));
    // A video file without an audio stream is refused, and the message names only the file, not
    // its path.
    EXPECT_FALSE(reader.open(path("silent.mp4"), 48000));
    EXPECT_EQ(reader.errorString().toStdString(), "silent.mp4 has no audio.");
    EXPECT_FALSE(reader.open(path("missing.wav"), 48000));
    // A missing file is reported with its full path.
    EXPECT_EQ(reader.errorString(), QStringLiteral("File not found: %1").arg(path("missing.wav")));

    const std::atomic<bool> cancelled{true};
    // A rate of 0 keeps the file's own rate, hence 44100 frames for its one second.
    ASSERT_TRUE(reader.open(path("stereo.wav"), 0));
    EXPECT_EQ(reader.sampleCount(), 44100);
    // A set cancel flag fails the read with -1 and "cancelled" but leaves the reader usable, as
    // the next read shows.
    EXPECT_EQ(reader.read(0, 10, samples.data(), &cancelled), -1);
    EXPECT_EQ(reader.errorString().toStdString(), "cancelled");
    EXPECT_EQ(reader.read(0, 10, samples.data()), 10);
}
