/*
 * Tests FootageProviderImpl, which turns footage items into frame buffers by time and requested
 * size and fills audio buffers at a chosen sample rate. Video reads go through a pool of readers
 * limited by the constructor's first argument, decoded stills are kept in a StillStore under a
 * byte budget, and audio is kept per path and rate with at most 24 entries. Files that fail to
 * open raise one warning per file through a receiver set on the provider. The detail helpers
 * expose internal state, and setProviderHook runs test code at marked steps inside a call, such as
 * while a reader is lent or audio is being read, so tests can nest calls, count readers or forget
 * files mid-request.
 */
#include "services/footage_provider_impl.h"
#include "services/footage_provider_impl_p.h"
#include "services/still_store_p.h"

#include "media/audio_reader.h"
#include "media/video_reader.h"
#include "model/item.h"
#include "support/media_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace qv::services;
using qv::core::FrameBuffer;
using qv::model::FootageKind;
using qv::model::Item;
using qv::test::frameIdOf;

namespace {

// Frame count of count.mp4, so valid frame numbers are 0 to 29.
constexpr int kFrames = 30;

// Builds a footage item at 25/1 with the given size; hasVideo is set for every kind but audio,
// while hasAudio is left unset for tests to switch on.
Item footageItem(qv::model::Id id, FootageKind kind, const QString& path, QSize size = QSize(64, 48))
{
    Item item;
    item.id = id;
    item.type = qv::model::ItemTypeFootage;
    item.footage.kind = kind;
    item.footage.path = path;
    item.footage.width = size.width();
    item.footage.height = size.height();
    item.footage.frameRate = {25, 1};
    item.footage.hasVideo = kind != qv::model::FootageKindAudio;
    return item;
}

struct Warning
{
    qv::model::Id itemId = 0;
    QString path;
    QString message;
};

// Collects the provider's warnings on this thread.
class WarningLog : public QObject
{
public:
    // Registers a callback that appends each warning; delivered() must be used to read them so
    // pending events are handled first.
    explicit WarningLog(FootageProviderImpl& provider)
    {
        provider.setWarningReceiver(this, [this](qv::model::Id id, const QString& path, const QString& message) {
            seen.push_back({id, path, message});
        });
    }
    const std::vector<Warning>& delivered()
    {
        // Lets warnings queued for this thread's event loop arrive before the list is read.
        QCoreApplication::processEvents();
        return seen;
    }

private:
    std::vector<Warning> seen;
};

class FootageProviderTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        qv::test::VideoFixture video;
        // The video has kFrames frames at 25 fps; its size is left to the fixture, and the tests
        // treat it as 64 by 48.
        video.frames = kFrames;
        video.rateNumerator = 25;
        ASSERT_TRUE(qv::test::writeVideo(path("count.mp4"), video));
        ASSERT_TRUE(qv::test::writeImage(path("still.png"), qv::test::testPicture(32, 32)));
        ASSERT_TRUE(qv::test::writeSvg(path("drawing.svg"), 20, 20));
        qv::test::AudioFixture audio;
        ASSERT_TRUE(qv::test::writeAudio(path("tone.wav"), audio));
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static QString path(const QString& name) { return dir->filePath(name); }
    static QString path(const char* name) { return path(QString::fromLatin1(name)); }

    static QTemporaryDir* dir;
};

QTemporaryDir* FootageProviderTest::dir = nullptr;

} // namespace

// The divisor is a power of two chosen from the smaller of the two side ratios; for example
// 1920x1080 to 96x54 gives ratios 20 and 20, and the result is 16.
TEST(FootageProvider, DecodeDivisorFollowsTheRequestedSize)
{
    const struct
    {
        QSize native;
        QSize requested;
        int divisor;
    } cases[] = {
        {{64, 48}, {64, 48}, 1},  {{64, 48}, {32, 24}, 2},      {{64, 48}, {20, 24}, 2}, // the tighter side wins
        {{64, 48}, {128, 96}, 1}, {{1920, 1080}, {96, 54}, 16}, {{64, 48}, {3, 2}, 16},
        {{64, 48}, QSize(), 1},   {{64, 48}, {0, 10}, 1},       {{0, 0}, {10, 10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.native.width() << "x" << c.native.height() << " for "
                                          << c.requested.width() << "x" << c.requested.height());
        EXPECT_EQ(decodeDivisor(c.native, c.requested), c.divisor);
    }
}

TEST_F(FootageProviderTest, VideoFramesFollowTheTimeAndClampAtBothEnds)
{
    // Two readers may be open for one file at a time.
    FootageProviderImpl provider(2);
    const Item item = footageItem(1, qv::model::FootageKindVideo, path("count.mp4"));
    const struct
    {
        double time;
        int frame;
    } cases[] = {
        {0.0, 0},  {0.28, 7}, // 7 x 0.04 lands a hair below 7 in floating point
        {0.5, 12}, {-1.0, 0}, {100.0, kFrames - 1}, {1.0, 25}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const FrameBuffer frame = provider.frame(item, c.time, QSize(64, 48), nullptr);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frameIdOf(frame), c.frame);
    }
    // A frame rate of 0/0 reads at 30 fps.
    Item unknownRate = item;
    unknownRate.footage.frameRate = {0, 0};
    // The 0/0 rate is read as 30 fps: 0.5 s x 30 is frame 15.
    EXPECT_EQ(frameIdOf(provider.frame(unknownRate, 0.5, QSize(64, 48), nullptr)), 15);
}

TEST_F(FootageProviderTest, RequestedSizeChoosesTheDecodeSize)
{
    FootageProviderImpl provider(2);
    const Item video = footageItem(1, qv::model::FootageKindVideo, path("count.mp4"));
    const Item still = footageItem(2, qv::model::FootageKindStill, path("still.png"), QSize(32, 32));
    // A 3x2 request yields divisor 16, and 64/16 by 48/16 is 4x3, larger than asked because video
    // is only divided, not resized exactly.
    EXPECT_EQ(provider.frame(video, 0.2, QSize(3, 2), nullptr).size(), QSize(4, 3)); // divisor 16
    EXPECT_EQ(provider.frame(video, 0.2, QSize(32, 24), nullptr).size(), QSize(32, 24));
    EXPECT_EQ(provider.frame(video, 0.2, QSize(), nullptr).size(), QSize(64, 48));
    // A request above the native size still decodes at 64x48.
    EXPECT_EQ(provider.frame(video, 0.2, QSize(640, 480), nullptr).size(), QSize(64, 48));
    // Stills are scaled to the requested size itself, and an invalid request falls back to the
    // image's own 32x32.
    EXPECT_EQ(provider.frame(still, 0, QSize(8, 8), nullptr).size(), QSize(8, 8));
    EXPECT_EQ(provider.frame(still, 0, QSize(-1, 5), nullptr).size(), QSize(32, 32));
}

TEST_F(FootageProviderTest, StillsAreStoredPerSizeWithinTheBudget)
{
    FootageProviderImpl provider(2);
    const Item svg = footageItem(1, qv::model::FootageKindStill, path("drawing.svg"), QSize(20, 20));
    // The SVG is rastered separately for each requested size, not scaled from one bitmap.
    const FrameBuffer small = provider.frame(svg, 0, QSize(40, 40), nullptr);
    const FrameBuffer large = provider.frame(svg, 0, QSize(80, 80), nullptr);
    ASSERT_EQ(small.size(), QSize(40, 40));
    ASSERT_EQ(large.size(), QSize(80, 80));
    // Both rasters are kept: asking again shares the stored pixels.
    EXPECT_EQ(provider.frame(svg, 0, QSize(40, 40), nullptr).constData(), small.constData());
    EXPECT_EQ(provider.frame(svg, 0, QSize(80, 80), nullptr).constData(), large.constData());
    // Without a size the SVG is rastered at the record's size.
    EXPECT_EQ(provider.frame(svg, 0, QSize(), nullptr).size(), QSize(20, 20));

    // 32 x 32 floats of RGBA are 16384 bytes, one more than this budget: returned, never stored.
    FootageProviderImpl tight(2, 16383);
    const Item still = footageItem(2, qv::model::FootageKindStill, path("still.png"), QSize(32, 32));
    const FrameBuffer first = tight.frame(still, 0, QSize(32, 32), nullptr);
    const FrameBuffer second = tight.frame(still, 0, QSize(32, 32), nullptr);
    ASSERT_EQ(first.size(), QSize(32, 32));
    ASSERT_EQ(second.size(), QSize(32, 32));
    // Each call decoded afresh, so the two buffers have different pixel memory.
    EXPECT_NE(first.constData(), second.constData());
}

TEST(StillStore, EvictsTheLeastRecentlyUsedAndForgetsEverySizeOfAFile)
{
    // 4 x 4 pixels x 4 floats x 4 bytes is 256 bytes, so the 768-byte budget holds exactly three
    // such frames.
    const FrameBuffer frame(4, 4); // 256 bytes
    detail::StillStore store(3 * 256);
    const auto key = [](const char* file, int size) { return detail::FrameKey{QString::fromLatin1(file), size, size}; };
    EXPECT_TRUE(store.insert(key("a", 4), frame));
    EXPECT_TRUE(store.insert(key("b", 4), frame));
    EXPECT_TRUE(store.insert(key("c", 4), frame));
    // A key already present is not inserted again and returns false.
    EXPECT_FALSE(store.insert(key("c", 4), frame)); // already there
    EXPECT_TRUE(store.find(key("a", 4), nullptr));  // a is now the most recent
    // The store is full, so inserting d evicts b, now the least recently used since a was just
    // found.
    EXPECT_TRUE(store.insert(key("d", 4), frame));
    EXPECT_FALSE(store.find(key("b", 4), nullptr));
    EXPECT_TRUE(store.find(key("a", 4), nullptr));
    EXPECT_EQ(store.bytes(), 3 * 256);

    // A frame alone over the budget is not kept and evicts nothing.
    EXPECT_FALSE(store.insert(key("huge", 16), FrameBuffer(16, 16)));
    EXPECT_EQ(store.count(), 3);

    detail::StillStore wide(1 << 20);
    wide.insert(key("x", 4), frame);
    wide.insert(key("x", 8), FrameBuffer(8, 8));
    wide.insert(key("xy", 4), frame);
    // Removes every size stored under exactly "x"; "xy" shares the prefix but is a different file
    // and stays, leaving 256 bytes.
    wide.removeFile(QStringLiteral("x"));
    EXPECT_EQ(wide.count(), 1);
    EXPECT_EQ(wide.bytes(), 256);
    EXPECT_TRUE(wide.find(key("xy", 4), nullptr));
}

TEST_F(FootageProviderTest, EightThreadsShareAtMostTheReaderLimit)
{
    constexpr int kLimit = 3;
    FootageProviderImpl provider(kLimit);
    std::atomic<int> lent{0};
    std::atomic<int> mostLent{0};
    // The hook counts readers currently lent and records the highest count seen across all
    // threads.
    detail::setProviderHook(provider, [&](detail::ProviderStep step) {
        if (step == detail::ProviderStep::ReaderLent) {
            const int now = ++lent;
            int seen = mostLent.load();
            // compare_exchange_weak reloads seen when it fails, so the loop ends once the stored
            // peak is at least now.
            while (now > seen && !mostLent.compare_exchange_weak(seen, now)) {
            }
        } else if (step == detail::ProviderStep::ReaderReturning) {
            --lent;
        }
    });
    const Item item = footageItem(1, qv::model::FootageKindVideo, path("count.mp4"));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            for (int i = 0; i < 20; ++i) {
                // A random frame from 0 to 29, requested at n/25 s so it maps back to n exactly.
                const int n = int(random() % kFrames);
                // Sizes vary so that the shared decode cache does not answer every request.
                const QSize size = (i & 1) ? QSize(64, 48) : QSize(32, 24);
                if (frameIdOf(provider.frame(item, n / 25.0, size, nullptr)) != n)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // The peak of lent readers must never exceed the limit of 3 even with 8 threads, and the idle
    // pool for the file is bounded the same way.
    EXPECT_LE(mostLent.load(), kLimit);
    EXPECT_GE(mostLent.load(), 1);
    EXPECT_LE(detail::idleReaders(provider, item.footage.path), kLimit);
}

TEST_F(FootageProviderTest, IdleReaderClosestBehindTheFrameIsChosen)
{
    QTemporaryDir fresh; // nothing of this file is in the shared decode cache yet
    const QString clip = fresh.filePath(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(QFile::copy(path("count.mp4"), clip));
    FootageProviderImpl provider(2);
    const Item item = footageItem(1, qv::model::FootageKindVideo, clip);
    // While the first reader is lent for frame 25, a second request opens another reader for frame 5.
    bool nested = false;
    detail::setProviderHook(provider, [&](detail::ProviderStep step) {
        if (step == detail::ProviderStep::ReaderLent && !nested) {
            nested = true;
            EXPECT_EQ(frameIdOf(provider.frame(item, 5 / 25.0, QSize(64, 48), nullptr)), 5);
        }
    });
    EXPECT_EQ(frameIdOf(provider.frame(item, 25 / 25.0, QSize(64, 48), nullptr)), 25);
    // Both readers come back idle: one left after frame 25, the other after frame 5.
    ASSERT_EQ(detail::idleReaders(provider, clip), 2);
    const qv::media::detail::ReaderCounters before = readerCounters(provider);
    // Each request goes to the reader just behind it and decodes one frame on; the idle list holds the reader at 5
    // first, and a reader at or past the frame would have to seek back.
    for (int n : {26, 6, 27, 7}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frameIdOf(provider.frame(item, n / 25.0, QSize(64, 48), nullptr)), n);
    }
    const qv::media::detail::ReaderCounters after = readerCounters(provider);
    // No request needed a seek, because each was served by the reader just one frame behind it.
    EXPECT_EQ(after.seeks, before.seeks);
    // Four requests one frame ahead should decode about one frame each; the bound of 10 allows a
    // little slack.
    EXPECT_LT(after.decodedFrames - before.decodedFrames, 10);
}

TEST_F(FootageProviderTest, ReaderLentDuringForgetFileIsClosedWhenItComesBack)
{
    FootageProviderImpl provider(2);
    const Item item = footageItem(1, qv::model::FootageKindVideo, path("count.mp4"));
    bool forgotten = false;
    detail::setProviderHook(provider, [&](detail::ProviderStep step) {
        if (step == detail::ProviderStep::ReaderLent && !forgotten) {
            forgotten = true;
            // Forgets the file while its reader is lent for this very request.
            provider.forgetFile(item.footage.path);
        }
    });
    // The lent reader still finishes its request: 0.4 s x 25 is frame 10.
    EXPECT_EQ(frameIdOf(provider.frame(item, 0.4, QSize(64, 48), nullptr)), 10);
    ASSERT_TRUE(forgotten);
    // The reader lent across forgetFile is closed on return rather than put back idle.
    EXPECT_EQ(detail::idleReaders(provider, item.footage.path), 0);
    // New decodes open a fresh reader, which is kept.
    EXPECT_EQ(frameIdOf(provider.frame(item, 0.44, QSize(64, 48), nullptr)), 11);
    EXPECT_EQ(detail::idleReaders(provider, item.footage.path), 1);
}

TEST_F(FootageProviderTest, AudioEntriesStayAtTwentyFourAndAnEvictedReadCompletes)
{
    FootageProviderImpl provider(2);
    Item item = footageItem(1, qv::model::FootageKindAudio, path("tone.wav"));
    item.footage.hasAudio = true;
    // Room for two floats for each of the 256 requested samples.
    std::vector<float> buffer(2 * 256);
    const auto read = [&](int rate) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        provider.audio(item, 100, 256, rate, buffer.data());
    };
    // Audio entries are keyed by path, a bar and the sample rate.
    const QString prefix = path("tone.wav") + QLatin1Char('|');
    // Rates 8000 to 31000 fill all 24 entries.
    for (int i = 0; i < 24; ++i)
        read(8000 + 1000 * i);
    read(8000); // the first is now used most recently
    // A 25th rate evicts the least recently used entry, 9000, since 8000 was just reused.
    read(40000);
    const QStringList keys = detail::audioEntryKeys(provider);
    EXPECT_EQ(keys.size(), 24);
    EXPECT_TRUE(keys.contains(prefix + QStringLiteral("8000")));
    EXPECT_FALSE(keys.contains(prefix + QStringLiteral("9000")));
    EXPECT_TRUE(keys.contains(prefix + QStringLiteral("40000")));

    // While a read holds the 48 kHz entry, 24 other rates push it out.
    bool pushed = false;
    detail::setProviderHook(provider, [&](detail::ProviderStep step) {
        // The nested audio() calls also reach the AudioReading step, so the flag stops them from
        // recursing.
        if (step != detail::ProviderStep::AudioReading || pushed)
            return;
        pushed = true;
        std::vector<float> other(2 * 16);
        // 24 new rates, 50000 to 73000, are enough to evict every other entry, including the 48000
        // one in use.
        for (int i = 0; i < 24; ++i)
            provider.audio(item, 0, 16, 50000 + 1000 * i, other.data());
    });
    read(48000);
    ASSERT_TRUE(pushed);
    EXPECT_FALSE(detail::audioEntryKeys(provider).contains(prefix + QStringLiteral("48000")));
    // A reader opened directly at 48000 Hz gives the samples the evicted read must still produce.
    qv::media::AudioReader reference;
    ASSERT_TRUE(reference.open(path("tone.wav"), 48000));
    std::vector<float> expected(2 * 256, 0.0f);
    ASSERT_EQ(reference.read(100, 256, expected.data()), 256);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(buffer[i], expected[i], 1e-6) << i;
}

TEST_F(FootageProviderTest, AudioThatFailedToOpenSoundsOnceItsFileIsBackOrRepaired)
{
    qv::media::AudioReader reference;
    ASSERT_TRUE(reference.open(path("tone.wav"), 48000));
    std::vector<float> expected(2 * 256, 0.0f);
    ASSERT_EQ(reference.read(100, 256, expected.data()), 256);

    const struct
    {
        const char* name;
        // A null before means the path is empty at first; otherwise these bytes make a file that
        // cannot be read as audio.
        const char* before; // what lies at the path at first: nothing, or these bytes
    } cases[] = {
        {"moved-away.wav", nullptr},
        {"damaged.wav", "not a sound\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        if (c.before) {
            ASSERT_TRUE(qv::test::writeText(file, c.before));
        }
        FootageProviderImpl provider(2);
        WarningLog log(provider);
        Item item = footageItem(3, qv::model::FootageKindAudio, file);
        item.footage.hasAudio = true;
        std::vector<float> buffer(2 * 256);
        const auto read = [&] {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            provider.audio(item, 100, 256, 48000, buffer.data());
            // Reports whether any sample came out non-zero, that is whether sound was read.
            return std::any_of(buffer.begin(), buffer.end(), [](float v) { return v != 0.0f; });
        };
        EXPECT_FALSE(read());
        EXPECT_FALSE(read());
        // Two failed reads raise only one warning.
        EXPECT_EQ(log.delivered().size(), 1u);

        // The file back in place, no forget in between: the next read has the sound.
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(path("tone.wav"), file));
        // Unlike video, an audio file that failed is tried again, with no forgetFile needed, and
        // plays once it can be opened.
        ASSERT_TRUE(read());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(buffer[i], expected[i], 1e-6) << i;
        // Success after the failure adds no warning.
        EXPECT_EQ(log.delivered().size(), 1u);
        QFile::remove(file);
    }
}

TEST_F(FootageProviderTest, FailedVideoWarnsOnceAndIsNotReopenedUntilForgotten)
{
    const QString broken = path("broken.mp4");
    ASSERT_TRUE(qv::test::writeText(broken, "not a video\n"));
    FootageProviderImpl provider(2);
    WarningLog log(provider);
    const Item item = footageItem(7, qv::model::FootageKindVideo, broken);
    // The first failure warns, and the second request, at another time, adds nothing.
    EXPECT_TRUE(provider.frame(item, 0, QSize(64, 48), nullptr).isNull());
    EXPECT_TRUE(provider.frame(item, 0.1, QSize(64, 48), nullptr).isNull());
    ASSERT_EQ(log.delivered().size(), 1u);
    EXPECT_EQ(log.delivered()[0].itemId, 7);
    EXPECT_EQ(log.delivered()[0].path, broken);
    EXPECT_FALSE(log.delivered()[0].message.isEmpty());

    // Repaired on disk: still failed, without a new warning, until the file is forgotten.
    ASSERT_TRUE(QFile::remove(broken));
    ASSERT_TRUE(QFile::copy(path("count.mp4"), broken));
    // The good file now on disk is not retried; the failure stays recorded for the path.
    EXPECT_TRUE(provider.frame(item, 0, QSize(64, 48), nullptr).isNull());
    provider.forgetFile(broken);
    // After forgetFile the path is opened again: 0.2 s x 25 is frame 5, and no warning is added.
    EXPECT_EQ(frameIdOf(provider.frame(item, 0.2, QSize(64, 48), nullptr)), 5);
    EXPECT_EQ(log.delivered().size(), 1u);
}

// The renderer asks whether a file's rate varies before it asks for a frame: that first open's reason is the warning.
TEST_F(FootageProviderTest, ABrokenFileFirstAskedForItsRateWarnsWhyItCannotOpen)
{
    const QString broken = path("broken-rate.mp4");
    ASSERT_TRUE(qv::test::writeText(broken, "not a video\n"));
    qv::media::VideoReader reader;
    // A direct VideoReader gives the error text the provider's warning must match.
    ASSERT_FALSE(reader.open(broken));
    FootageProviderImpl provider(2);
    WarningLog log(provider);
    const Item item = footageItem(8, qv::model::FootageKindVideo, broken);
    // The rate query opens the file first and fails; the later frame request must not replace or
    // repeat that warning.
    EXPECT_FALSE(provider.variableFrameRate(item));
    EXPECT_TRUE(provider.frame(item, 0, QSize(64, 48), nullptr).isNull());
    ASSERT_EQ(log.delivered().size(), 1u);
    EXPECT_EQ(log.delivered()[0].message.toStdString(), reader.errorString().toStdString());
}

TEST_F(FootageProviderTest, VanishedSequenceWarnsOnce)
{
    FootageProviderImpl provider(2);
    WarningLog log(provider);
    // No files of this sequence exist on disk.
    const Item item = footageItem(3, qv::model::FootageKindSequence, path("gone_0001.png"), QSize(8, 8));
    EXPECT_TRUE(provider.frame(item, 0, QSize(8, 8), nullptr).isNull());
    EXPECT_TRUE(provider.frame(item, 1, QSize(8, 8), nullptr).isNull());
    ASSERT_EQ(log.delivered().size(), 1u);
    EXPECT_EQ(log.delivered()[0].message, QStringLiteral("The image sequence was not found."));
}

TEST_F(FootageProviderTest, SequenceFramesFollowTheTime)
{
    QTemporaryDir folder;
    // Files take_1 to take_4, unpadded, each with red set to 60 times its number.
    for (int i = 1; i <= 4; ++i) {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(QColor(60 * i, 0, 0));
        ASSERT_TRUE(qv::test::writeImage(folder.filePath(QStringLiteral("take_%1.png").arg(i)), picture));
    }
    FootageProviderImpl provider(2);
    const Item item =
        footageItem(4, qv::model::FootageKindSequence, folder.filePath(QStringLiteral("take_1.png")), QSize(8, 8));
    for (int n : {0, 2, 3, 9}) {
        SCOPED_TRACE(n);
        const FrameBuffer frame = provider.frame(item, n / 25.0, QSize(8, 8), nullptr);
        ASSERT_FALSE(frame.isNull());
        // Frame n shows file min(n, 3) + 1, so frame 9 shows take_4; the first float is red,
        // scaled back to 0 to 255 within 2.
        const int expected = 60 * (std::min(n, 3) + 1); // past the end: the last file
        EXPECT_NEAR(frame.constData()[0] * 255.0f, expected, 2.0f);
    }
}

TEST_F(FootageProviderTest, CancelledDecodeNeitherWarnsNorMarksTheFile)
{
    const QString broken = path("damaged.png");
    // A PNG signature with nothing valid after it, so decoding starts and then fails.
    ASSERT_TRUE(qv::test::writeText(broken, "\x89PNG\r\n\x1a\n but nothing else"));
    FootageProviderImpl provider(2);
    WarningLog log(provider);
    const std::atomic<bool> cancelled{true};
    const Item still = footageItem(1, qv::model::FootageKindStill, broken, QSize(16, 16));
    // A cancel flag already set gives a null frame that is neither reported nor remembered as a
    // failure.
    EXPECT_TRUE(provider.frame(still, 0, QSize(16, 16), &cancelled).isNull());
    EXPECT_TRUE(log.delivered().empty());
    // Not marked: the next request decodes again, fails and reports.
    EXPECT_TRUE(provider.frame(still, 0, QSize(16, 16), nullptr).isNull());
    EXPECT_EQ(log.delivered().size(), 1u);

    QTemporaryDir fresh; // a file no other test decoded, so nothing is cached
    ASSERT_TRUE(QFile::copy(path("count.mp4"), fresh.filePath(QStringLiteral("fresh.mp4"))));
    const Item video = footageItem(2, qv::model::FootageKindVideo, fresh.filePath(QStringLiteral("fresh.mp4")));
    // A cancelled request on a file not yet cached must not mark it failed either: the next
    // request, uncancelled, returns frame 15, 0.6 s x 25.
    provider.frame(video, 0.6, QSize(64, 48), &cancelled);
    EXPECT_EQ(frameIdOf(provider.frame(video, 0.6, QSize(64, 48), nullptr)), 15);
    // The count stays at the one warning from the damaged PNG.
    EXPECT_EQ(log.delivered().size(), 1u);
}

TEST_F(FootageProviderTest, NothingToDecodeReturnsAtOnceWithoutAWarning)
{
    FootageProviderImpl provider(2);
    WarningLog log(provider);
    Item missing = footageItem(1, qv::model::FootageKindVideo, path("count.mp4"));
    // Flagged missing, so neither frames nor audio are read despite a valid path.
    missing.footage.missing = true;
    missing.footage.hasAudio = true;
    Item audioOnly = footageItem(2, qv::model::FootageKindAudio, path("tone.wav"));
    Item solid = footageItem(3, qv::model::FootageKindStill, path("still.png"));
    // A solid item is not decoded even though its footage points at a real image.
    solid.type = qv::model::ItemTypeSolid;
    for (const Item& item : {missing, audioOnly, solid})
        EXPECT_TRUE(provider.frame(item, 0, QSize(64, 48), nullptr).isNull());
    std::vector<float> buffer(64, 0.25f);
    provider.audio(missing, 0, 32, 48000, buffer.data());
    provider.audio(audioOnly, 0, 32, 48000, buffer.data()); // hasAudio not set
    // Nothing wrote into the buffer: each value keeps its 0.25 fill.
    EXPECT_EQ(buffer, std::vector<float>(64, 0.25f));
    EXPECT_TRUE(log.delivered().empty());
}

// Cached stills and readers must be keyed by the path with its letter case, or one file's pixels
// would be served for the other.
TEST_F(FootageProviderTest, FilesDifferingOnlyInLetterCaseKeepTheirOwnFrames)
{
    QTemporaryDir folder;
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(qv::test::writeImage(folder.filePath(QStringLiteral("A.png")), red));
    ASSERT_TRUE(qv::test::writeImage(folder.filePath(QStringLiteral("a.png")), blue));
    qv::test::VideoFixture wide;
    wide.frames = 4;
    wide.width = 96;
    wide.height = 32;
    ASSERT_TRUE(qv::test::writeVideo(folder.filePath(QStringLiteral("A.mp4")), wide));
    ASSERT_TRUE(QFile::copy(path("count.mp4"), folder.filePath(QStringLiteral("a.mp4"))));

    FootageProviderImpl provider(2);
    const Item upper = footageItem(1, qv::model::FootageKindStill, folder.filePath(QStringLiteral("A.png")), {16, 16});
    const Item lower = footageItem(2, qv::model::FootageKindStill, folder.filePath(QStringLiteral("a.png")), {16, 16});
    for (int round = 0; round < 2; ++round) { // the second round comes from the store
        // The first float is red for A.png and the third is blue for a.png.
        EXPECT_GT(provider.frame(upper, 0, QSize(16, 16), nullptr).constData()[0], 0.9f);
        EXPECT_GT(provider.frame(lower, 0, QSize(16, 16), nullptr).constData()[2], 0.9f);
    }
    const Item upperVideo = footageItem(3, qv::model::FootageKindVideo, folder.filePath(QStringLiteral("A.mp4")));
    const Item lowerVideo = footageItem(4, qv::model::FootageKindVideo, folder.filePath(QStringLiteral("a.mp4")));
    for (int round = 0; round < 2; ++round) {
        // The two videos differ in size, 96x32 against 64x48, which shows each path keeps its own
        // reader.
        EXPECT_EQ(provider.frame(upperVideo, 0, QSize(), nullptr).size(), QSize(96, 32));
        EXPECT_EQ(provider.frame(lowerVideo, 0, QSize(), nullptr).size(), QSize(64, 48));
    }
}

TEST_F(FootageProviderTest, ShutdownStopsFramesAndAudio)
{
    FootageProviderImpl provider(2);
    Item video = footageItem(1, qv::model::FootageKindVideo, path("count.mp4"));
    Item audio = footageItem(2, qv::model::FootageKindAudio, path("tone.wav"));
    audio.footage.hasAudio = true;
    std::vector<float> buffer(64, 0.0f);
    ASSERT_FALSE(provider.frame(video, 0, QSize(64, 48), nullptr).isNull());
    provider.audio(audio, 0, 32, 48000, buffer.data());
    ASSERT_NE(buffer, std::vector<float>(64, 0.0f));

    // After shutdown, frames come back null, audio leaves the buffer as it was, and no readers are
    // kept idle.
    provider.shutdown();
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    EXPECT_TRUE(provider.frame(video, 0, QSize(64, 48), nullptr).isNull());
    provider.audio(audio, 0, 32, 48000, buffer.data());
    EXPECT_EQ(buffer, std::vector<float>(64, 0.0f));
    EXPECT_EQ(detail::idleReaders(provider, video.footage.path), 0);
}
