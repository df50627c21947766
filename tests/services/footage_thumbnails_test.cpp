#include "services/footage_manager.h"
#include "services/footage_probe.h"
#include "services/footage_provider_impl.h"
#include "services/thumbnail_pictures.h"

#include "core/frame_buffer.h"
#include "media/audio_reader.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/item.h"
#include "model/project_data.h"
#include "support/media_fixtures.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <vector>

using namespace qv::services;
using qv::core::FrameBuffer;
using qv::model::Id;
using qv::model::ProjectSnapshot;
using qv::test::ProjectBuilder;

namespace {

bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(2);
    }
    return true;
}

// Lets queued deliveries that are due arrive, so a test can see that nothing more came.
void settle()
{
    QTest::qWait(50);
}

struct Ready
{
    Id item = 0;
    QSize size;
    QImage image;
};

struct Waveform
{
    Id item = 0;
    int samplesPerBucket = 0;
    QList<qv::media::AudioPeak> peaks;
};

// Everything the manager reports, in order.
struct Recorder
{
    explicit Recorder(FootageManager& manager)
    {
        QObject::connect(&manager, &FootageManager::thumbnailReady, &manager,
                         [this](Id item, const QSize& size, const QImage& image) {
                             ready.push_back({item, size, image});
                         });
        QObject::connect(&manager, &FootageManager::thumbnailInvalidated, &manager,
                         [this](Id item) { invalidated.push_back(item); });
        QObject::connect(&manager, &FootageManager::waveformReady, &manager,
                         [this](Id item, int samplesPerBucket, const QList<qv::media::AudioPeak>& peaks) {
                             waveforms.push_back({item, samplesPerBucket, peaks});
                         });
    }

    std::vector<Ready> ready;
    std::vector<Id> invalidated;
    std::vector<Waveform> waveforms;
};

// A composition renderer that counts its calls, paints call n in colours[n] (the last colour after that), and
// may hold the first call until released, so a test can change the project while a picture is being made. Its state
// lives as long as the installed function, so a job never outlives it.
class TestRenderer
{
public:
    explicit TestRenderer(std::vector<QColor> colours, bool holdFirst = false) : m(std::make_shared<State>())
    {
        m->colours = std::move(colours);
        m->holdFirst = holdFirst;
        m->released = m->release.get_future().share();
    }
    ~TestRenderer() { release(); }

    CompositionRenderer function() const
    {
        return [m = m](const ProjectSnapshot&, qint64 comp, double time, double scale, const std::atomic<bool>*) {
            const int call = m->calls.fetch_add(1);
            m->lastComp = comp;
            m->lastTime = time;
            m->lastScale = scale;
            if (call == 0 && m->holdFirst) {
                m->entered.store(true);
                m->released.wait_for(std::chrono::seconds(20));
            }
            FrameBuffer frame(32, 18);
            frame.fill(m->colours[std::min<size_t>(call, m->colours.size() - 1)]);
            return frame;
        };
    }

    void release()
    {
        if (!m->releasedOnce.exchange(true))
            m->release.set_value();
    }
    bool entered() const { return m->entered.load(); }
    int calls() const { return m->calls.load(); }
    qint64 lastComp() const { return m->lastComp.load(); }
    double lastTime() const { return m->lastTime.load(); }
    double lastScale() const { return m->lastScale.load(); }

private:
    struct State
    {
        std::vector<QColor> colours;
        bool holdFirst = false;
        std::promise<void> release;
        std::shared_future<void> released;
        std::atomic<bool> releasedOnce{false};
        std::atomic<bool> entered{false};
        std::atomic<int> calls{0};
        std::atomic<qint64> lastComp{0};
        std::atomic<double> lastTime{-1.0};
        std::atomic<double> lastScale{0.0};
    };
    std::shared_ptr<State> m;
};

QColor pixelAt(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

qv::model::CompSettings compSettings(const QSize& size)
{
    qv::model::CompSettings settings;
    settings.size = size;
    settings.frameRate = {25, 1};
    return settings;
}

} // namespace

// The pictures themselves, made on the calling thread.

TEST(ThumbnailPictures, TimeIsTheStartOfTheFrameAtATenthOfTheDuration)
{
    struct Case
    {
        qv::model::FrameRate rate;
        double duration;
        double expected;
    };
    const Case cases[] = {
        {{25, 1}, 10.0, 1.0}, {{30000, 1001}, 10.0, 29.0 * 1001.0 / 30000.0}, {{24, 1}, 0.05, 0.0}, {{25, 1}, 0.0, 0.0},
        {{0, 0}, 10.0, 1.0}, // no rate: read at 30 fps
    };
    for (const Case& c : cases)
        EXPECT_NEAR(thumbnailTime(c.rate, c.duration), c.expected, 1e-9)
            << c.rate.numerator << "/" << c.rate.denominator;
}

TEST(ThumbnailPictures, ItemsThatCannotBeShownGiveANullPicture)
{
    ProjectBuilder builder;
    builder.addFolder(1, QStringLiteral("Folder"));
    builder.addSolid(2, QStringLiteral("Solid"), QSize(100, 100), Qt::red);
    builder.addComposition(3, QStringLiteral("Comp"), QSize(320, 180));
    auto& missing = builder.addFootage(4, QStringLiteral("Gone"), QSize(64, 48), 1.0);
    missing.footage.path = QStringLiteral("/nonexistent/gone.mp4");
    missing.footage.missing = true;
    const ProjectSnapshot snapshot = builder.snapshot();
    FootageProviderImpl provider(2);
    const CompositionRenderer nullRenderer = [](const ProjectSnapshot&, qint64, double, double,
                                                const std::atomic<bool>*) { return FrameBuffer(); };

    struct Case
    {
        const char* name;
        Id item;
        QSize size;
        CompositionRenderer renderer;
    };
    const Case cases[] = {
        {"unknown item", 99, QSize(32, 32), {}},
        {"folder", 1, QSize(32, 32), {}},
        {"invalid size", 2, QSize(), {}},
        {"empty size", 2, QSize(0, 10), {}},
        {"missing footage", 4, QSize(32, 32), {}},
        {"composition without a renderer", 3, QSize(32, 32), {}},
        {"renderer gives nothing", 3, QSize(32, 32), nullRenderer},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(makeThumbnail(snapshot, c.item, c.size, &provider, c.renderer, nullptr).isNull()) << c.name;
}

TEST(ThumbnailPictures, SolidFillsItsShapeFittedInsideTheSize)
{
    struct Case
    {
        QSize solid;
        QSize requested;
        QSize expected;
    };
    const Case cases[] = {
        {QSize(200, 100), QSize(64, 64), QSize(64, 32)}, {QSize(100, 400), QSize(64, 64), QSize(16, 64)},
        {QSize(), QSize(40, 30), QSize(40, 30)},        // no size of its own: the requested one
        {QSize(5000, 1), QSize(50, 50), QSize(50, 1)},  // never thinner than a pixel
        {QSize(10, 10), QSize(100, 50), QSize(50, 50)}, // small solids grow to the size
    };
    const QColor colour(30, 120, 200);
    for (const Case& c : cases) {
        ProjectBuilder builder;
        builder.addSolid(1, QStringLiteral("Solid"), c.solid, colour);
        const QImage image = makeThumbnail(builder.snapshot(), 1, c.requested, nullptr, {}, nullptr);
        ASSERT_FALSE(image.isNull()) << c.solid.width() << "x" << c.solid.height();
        EXPECT_EQ(image.size(), c.expected) << c.solid.width() << "x" << c.solid.height();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(pixelAt(image, image.width() - 1, image.height() - 1), colour);
    }
}

TEST(ThumbnailPictures, CompositionRendersSmallAtATenthOfItsDurationOverItsBackground)
{
    struct Case
    {
        QSize requested;
        double scale;
    };
    // A 1920 x 1080 composition: the first of a quarter, a third and a half that still covers the thumbnail.
    const Case cases[] = {
        {QSize(160, 90), 0.25}, {QSize(480, 2000), 0.25}, {QSize(600, 300), 1.0 / 3.0},
        {QSize(900, 500), 0.5}, {QSize(1200, 700), 1.0},
    };
    for (const Case& c : cases) {
        ProjectBuilder builder;
        auto& comp = builder.addComposition(7, QStringLiteral("Comp"), QSize(1920, 1080), 20.0);
        comp.frameRate = {30000, 1001};
        comp.background = QColor(0, 90, 0);
        TestRenderer renderer({Qt::transparent});
        const QImage image = makeThumbnail(builder.snapshot(), 7, c.requested, nullptr, renderer.function(), nullptr);
        ASSERT_FALSE(image.isNull()) << c.requested.width() << "x" << c.requested.height();
        EXPECT_EQ(renderer.lastComp(), 7);
        EXPECT_DOUBLE_EQ(renderer.lastScale(), c.scale) << c.requested.width() << "x" << c.requested.height();
        EXPECT_NEAR(renderer.lastTime(), 59.0 * 1001.0 / 30000.0, 1e-9);
        // The renderer's 32 x 18 frame fitted inside the thumbnail, opaque over the background.
        EXPECT_EQ(image.size(), QSize(32, 18).scaled(c.requested, Qt::KeepAspectRatio))
            << c.requested.width() << "x" << c.requested.height();
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(pixelAt(image, 0, 0), QColor(0, 90, 0));
    }
}

TEST(ThumbnailPictures, WaveformDrawsEachColumnFromItsPeak)
{
    // Four columns over two peaks: columns 0 and 1 show the first, 2 and 3 the second.
    const QList<qv::media::AudioPeak> peaks = {{-3.0f, 3.0f}, {0.0f, 0.5f}};
    const QImage image = waveformPicture(peaks, QSize(4, 10));
    ASSERT_EQ(image.size(), QSize(4, 10));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    const QColor grey(200, 200, 200);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(pixelAt(image, 0, y), grey) << "full swing, clamped, row " << y;
    // 0 .. 0.5 covers rows 2.5 to 5: the upper half below the top quarter.
    EXPECT_EQ(pixelAt(image, 3, 0).alpha(), 0);
    EXPECT_EQ(pixelAt(image, 3, 4), grey);
    EXPECT_EQ(pixelAt(image, 3, 8).alpha(), 0);

    EXPECT_TRUE(waveformPicture({}, QSize(4, 10)).isNull());
    EXPECT_TRUE(waveformPicture(peaks, QSize(0, 10)).isNull());
}

TEST(ThumbnailPictures, AudioOnlyFootageShowsItsWaveformAtTheRequestedSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(qv::test::writeAudio(path, {}));
    ProjectBuilder builder;
    auto& item = builder.addFootage(1, QStringLiteral("tone"), QSize(), 0.25, qv::model::FootageKindAudio);
    item.footage.path = path;
    FootageProviderImpl provider(2);

    const QImage image = makeThumbnail(builder.snapshot(), 1, QSize(100, 20), &provider, {}, nullptr);
    ASSERT_EQ(image.size(), QSize(100, 20));
    int drawn = 0;
    for (int x = 0; x < image.width(); ++x)
        drawn += pixelAt(image, x, 10) == QColor(200, 200, 200) ? 1 : 0;
    EXPECT_EQ(drawn, 100) << "every column crosses the middle";
    EXPECT_EQ(pixelAt(image, 50, 0).alpha(), 0) << "a half-amplitude tone stays clear of the top";
}

// The manager: requests, cache, invalidation and delivery through the event loop.

class FootageThumbnailsTest : public ::testing::Test
{
protected:
    qv::model::Project project;
    FootageManager manager{&project, nullptr};
    Recorder recorder{manager};
    QTemporaryDir dir;

    Id importFile(const QString& path)
    {
        qv::model::ItemFootage footage;
        QString name;
        QString error;
        if (!probeFootage(path, false, nullptr, nullptr, &footage, &name, &error)) {
            ADD_FAILURE() << error.toStdString();
            return 0;
        }
        return project.importFootage(footage, name);
    }

    bool waitForReady(size_t count)
    {
        return waitUntil([&] { return recorder.ready.size() >= count; });
    }
};

TEST_F(FootageThumbnailsTest, VideoShowsTheFrameAtATenthOfItsDuration)
{
    qv::test::VideoFixture fixture;
    fixture.frames = 250;
    fixture.rateNumerator = 25;
    const QString path = dir.filePath(QStringLiteral("ten-seconds.mp4"));
    ASSERT_TRUE(qv::test::writeVideo(path, fixture));
    const Id id = importFile(path);
    ASSERT_NE(id, 0);

    manager.requestThumbnail(id, QSize(64, 64));
    ASSERT_TRUE(waitForReady(1));
    const QImage image = recorder.ready[0].image;
    EXPECT_EQ(recorder.ready[0].item, id);
    EXPECT_EQ(recorder.ready[0].size, QSize(64, 64));
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qv::test::frameIdOf(FrameBuffer::fromImage(image)), 25);
}

TEST_F(FootageThumbnailsTest, OneJobPerKeyAndCachedAnswersComeOnTheNextTurn)
{
    const Id comp = project.newComposition(compSettings(QSize(320, 180)));
    TestRenderer renderer({Qt::red});
    manager.setCompositionRenderer(renderer.function());

    manager.requestThumbnail(comp, QSize(80, 45));
    manager.requestThumbnail(comp, QSize(80, 45));
    ASSERT_TRUE(waitForReady(1));
    settle();
    EXPECT_EQ(recorder.ready.size(), 1u);
    EXPECT_EQ(renderer.calls(), 1);
    EXPECT_EQ(pixelAt(recorder.ready[0].image, 10, 10), QColor(Qt::red));
    EXPECT_EQ(manager.cachedThumbnail(comp, QSize(80, 45)).cacheKey(), recorder.ready[0].image.cacheKey());
    EXPECT_TRUE(manager.cachedThumbnail(comp, QSize(80, 46)).isNull());

    manager.requestThumbnail(comp, QSize(80, 45));
    EXPECT_EQ(recorder.ready.size(), 1u) << "never answered inside the call";
    ASSERT_TRUE(waitForReady(2));
    EXPECT_EQ(recorder.ready[1].image.cacheKey(), recorder.ready[0].image.cacheKey());
    EXPECT_EQ(renderer.calls(), 1);

    // A null answer is cached like any other.
    const Id folder = project.newFolder(QStringLiteral("Folder"));
    manager.requestThumbnail(folder, QSize(32, 32));
    ASSERT_TRUE(waitForReady(3));
    EXPECT_TRUE(recorder.ready[2].image.isNull());
    manager.requestThumbnail(folder, QSize(32, 32));
    ASSERT_TRUE(waitForReady(4));
    EXPECT_TRUE(recorder.ready[3].image.isNull());

    manager.requestThumbnail(comp, QSize());
    manager.requestThumbnail(comp, QSize(0, 45));
    settle();
    EXPECT_EQ(recorder.ready.size(), 4u) << "invalid sizes are ignored";
}

TEST_F(FootageThumbnailsTest, AnEditDuringTheJobRendersAgain)
{
    const Id comp = project.newComposition(compSettings(QSize(320, 180)));
    TestRenderer renderer({Qt::red, Qt::green}, true);
    manager.setCompositionRenderer(renderer.function());

    manager.requestThumbnail(comp, QSize(80, 45));
    ASSERT_TRUE(waitUntil([&] { return renderer.entered(); }));
    recorder.invalidated.clear();
    ASSERT_TRUE(project.setItemName(comp, QStringLiteral("Renamed")));
    EXPECT_EQ(recorder.invalidated, std::vector<Id>{comp});
    renderer.release();

    ASSERT_TRUE(waitForReady(1));
    settle();
    ASSERT_EQ(recorder.ready.size(), 1u) << "the stale picture is dropped, not delivered";
    EXPECT_EQ(renderer.calls(), 2);
    EXPECT_EQ(pixelAt(recorder.ready[0].image, 10, 10), QColor(Qt::green));
}

TEST_F(FootageThumbnailsTest, LayerChangesAndTheirUndoInvalidateTheComposition)
{
    const Id comp = project.newComposition(compSettings(QSize(320, 180)));
    const Id layer = project.addSolidLayer(comp, QStringLiteral("Red"), QSize(320, 180), Qt::red, {});
    const Id other = project.newSolid(QStringLiteral("Blue"), QSize(10, 10), Qt::blue);
    ASSERT_NE(layer, 0);
    TestRenderer renderer({Qt::red});
    manager.setCompositionRenderer(renderer.function());
    manager.requestThumbnail(comp, QSize(80, 45));
    manager.requestThumbnail(other, QSize(16, 16));
    ASSERT_TRUE(waitForReady(2));

    recorder.invalidated.clear();
    ASSERT_TRUE(project.deleteLayers(comp, {layer}));
    EXPECT_EQ(std::count(recorder.invalidated.begin(), recorder.invalidated.end(), comp), 1);
    EXPECT_EQ(std::count(recorder.invalidated.begin(), recorder.invalidated.end(), other), 0);
    EXPECT_TRUE(manager.cachedThumbnail(comp, QSize(80, 45)).isNull());
    EXPECT_FALSE(manager.cachedThumbnail(other, QSize(16, 16)).isNull());

    manager.requestThumbnail(comp, QSize(80, 45));
    ASSERT_TRUE(waitForReady(3));
    recorder.invalidated.clear();
    ASSERT_TRUE(project.undo());
    EXPECT_EQ(std::count(recorder.invalidated.begin(), recorder.invalidated.end(), comp), 1);
    EXPECT_TRUE(manager.cachedThumbnail(comp, QSize(80, 45)).isNull());
    EXPECT_FALSE(manager.cachedThumbnail(other, QSize(16, 16)).isNull());
}

TEST_F(FootageThumbnailsTest, OpeningAnotherProjectEmptiesTheCache)
{
    const Id solid = project.newSolid(QStringLiteral("Blue"), QSize(10, 10), Qt::blue);
    const Id comp = project.newComposition(compSettings(QSize(320, 180)));
    TestRenderer renderer({Qt::red});
    manager.setCompositionRenderer(renderer.function());
    manager.requestThumbnail(solid, QSize(16, 16));
    manager.requestThumbnail(solid, QSize(32, 32));
    manager.requestThumbnail(comp, QSize(80, 45));
    ASSERT_TRUE(waitForReady(3));

    recorder.invalidated.clear();
    project.reset(ProjectBuilder().snapshot());
    std::vector<Id> invalidated = recorder.invalidated;
    std::sort(invalidated.begin(), invalidated.end());
    EXPECT_EQ(invalidated, (std::vector<Id>{std::min(solid, comp), std::max(solid, comp)})) << "once per item";
    EXPECT_TRUE(manager.cachedThumbnail(solid, QSize(16, 16)).isNull());
    EXPECT_TRUE(manager.cachedThumbnail(comp, QSize(80, 45)).isNull());
}

TEST_F(FootageThumbnailsTest, APictureOfTheOldProjectIsNotKeptForTheNewOne)
{
    const Id comp = project.newComposition(compSettings(QSize(320, 180)));
    TestRenderer renderer({Qt::red}, true);
    manager.setCompositionRenderer(renderer.function());
    manager.requestThumbnail(comp, QSize(20, 20));
    ASSERT_TRUE(waitUntil([&] { return renderer.entered(); }));

    // The opened project reuses the id for a solid.
    ProjectBuilder other;
    other.addSolid(comp, QStringLiteral("Blue"), QSize(10, 10), Qt::blue);
    project.reset(other.snapshot());
    renderer.release();

    ASSERT_TRUE(waitForReady(1));
    settle();
    ASSERT_EQ(recorder.ready.size(), 1u);
    EXPECT_EQ(pixelAt(recorder.ready[0].image, 5, 5), QColor(Qt::blue));
    EXPECT_EQ(pixelAt(manager.cachedThumbnail(comp, QSize(20, 20)), 5, 5), QColor(Qt::blue));
}

TEST_F(FootageThumbnailsTest, TheCacheIsEmptiedWholeOnceItPassesItsBudget)
{
    const Id big1 = project.newSolid(QStringLiteral("A"), QSize(4096, 4096), Qt::red);
    const Id big2 = project.newSolid(QStringLiteral("B"), QSize(4096, 4096), Qt::green);
    const Id small = project.newSolid(QStringLiteral("C"), QSize(16, 16), Qt::blue);
    const QSize huge(4096, 4096);

    manager.requestThumbnail(big1, huge);
    ASSERT_TRUE(waitForReady(1));
    manager.requestThumbnail(big2, huge); // 64 MiB stored: still below the budget
    ASSERT_TRUE(waitForReady(2));
    EXPECT_FALSE(manager.cachedThumbnail(big1, huge).isNull());
    EXPECT_FALSE(manager.cachedThumbnail(big2, huge).isNull());

    manager.requestThumbnail(small, QSize(16, 16)); // 128 MiB stored: everything goes first
    ASSERT_TRUE(waitForReady(3));
    EXPECT_TRUE(manager.cachedThumbnail(big1, huge).isNull());
    EXPECT_TRUE(manager.cachedThumbnail(big2, huge).isNull());
    EXPECT_FALSE(manager.cachedThumbnail(small, QSize(16, 16)).isNull());
}

TEST_F(FootageThumbnailsTest, WaveformPeaksUseBucketsOfAtLeast256Samples)
{
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(qv::test::writeAudio(path, {}));
    const Id audio = importFile(path);
    const Id solid = project.newSolid(QStringLiteral("Solid"), QSize(10, 10), Qt::red);
    ASSERT_NE(audio, 0);

    manager.requestWaveform(audio, 100);
    manager.requestWaveform(solid, 512);
    ASSERT_TRUE(waitUntil([&] { return recorder.waveforms.size() >= 2; }));

    qv::media::AudioReader reader;
    ASSERT_TRUE(reader.open(path, 48000));
    const qsizetype expected = reader.peaks(256).size();
    ASSERT_GT(expected, 1);
    ASSERT_NE(reader.peaks(100).size(), expected);
    for (const Waveform& waveform : recorder.waveforms) {
        if (waveform.item == audio) {
            EXPECT_EQ(waveform.samplesPerBucket, 100);
            EXPECT_EQ(waveform.peaks.size(), expected);
        } else {
            EXPECT_EQ(waveform.item, solid);
            EXPECT_EQ(waveform.samplesPerBucket, 512);
            EXPECT_TRUE(waveform.peaks.isEmpty());
        }
    }
}

TEST_F(FootageThumbnailsTest, AfterShutdownNothingIsAnswered)
{
    const Id solid = project.newSolid(QStringLiteral("Blue"), QSize(10, 10), Qt::blue);
    manager.requestThumbnail(solid, QSize(16, 16));
    ASSERT_TRUE(waitForReady(1));

    manager.requestThumbnail(solid, QSize(16, 16)); // a delivery already queued
    manager.shutdown();
    manager.requestThumbnail(solid, QSize(32, 32));
    manager.requestWaveform(solid, 512);
    settle();
    EXPECT_EQ(recorder.ready.size(), 1u);
    EXPECT_TRUE(recorder.waveforms.empty());

    ASSERT_TRUE(project.setItemName(solid, QStringLiteral("Renamed")));
    EXPECT_TRUE(recorder.invalidated.empty());
}
