/*
 * Drives PreviewEngine on a real Project built from small solid-colour compositions and checks how
 * view requests are answered. Frames snap to the composition's frame grid and are posted later
 * through frameReady, never inside request(). They are served from or added to a per-resolution
 * cache, and renders are shared, dropped or kept as views move, detach or the project changes. The
 * fixture's start() builds the engine and records every frameReady and the last busyChanged;
 * settle() waits for busy to clear and then lets posted frames arrive, and cacheFrame() fills the
 * cache through a temporary client.
 */
#include "services/preview_engine.h"

#include "core/frame_buffer_pool.h"
#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "services/settings.h"

#include "support/frame_buffer_pool_checks.h"
#include "support/pixel_checks.h"
#include "support/project_builder.h"
#include "support/qt_printers.h"
#include "support/temp_environment.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace qv::services;
using qv::model::Id;

namespace {

// Ids for the two compositions, the two solid sources and Main's two layers.
constexpr Id kMain = 1;
constexpr Id kOther = 2;
constexpr Id kRed = 10;
constexpr Id kBlue = 11;
constexpr Id kLeft = 20;
constexpr Id kRight = 21;

// Sets position in both the combined property and the split x/y properties so all of them agree.
qv::model::Layer placedSolid(Id id, Id source, const QPointF& position)
{
    qv::model::Layer layer = qv::test::makeTestLayer(qv::model::LayerTypeSolid, id, source);
    qv::model::setPropertyValue(layer.transform, u"position", position);
    qv::model::setPropertyValue(layer.transform, u"xPosition", position.x());
    qv::model::setPropertyValue(layer.transform, u"yPosition", position.y());
    return layer;
}

// Main: red on the left half, blue on the right; Other: one red solid. Both 10 s long.
qv::model::ProjectSnapshot twoColourProject(const QSize& size = QSize(64, 36),
                                            qv::model::FrameRate rate = qv::model::FrameRate{30, 1})
{
    qv::test::ProjectBuilder builder;
    // For the default 64×36, each solid is 32×36 and the blue one starts at x = 32, so pixels with
    // x < 32 are red and the rest blue.
    const QSize half(size.width() / 2, size.height());
    builder.addSolid(kRed, QStringLiteral("Red"), half, Qt::red);
    builder.addSolid(kBlue, QStringLiteral("Blue"), half, Qt::blue);
    builder.addComposition(kMain, QStringLiteral("Main"), size).frameRate = rate;
    builder.addLayer(kMain, placedSolid(kLeft, kRed, QPointF(0, 0)));
    builder.addLayer(kMain, placedSolid(kRight, kBlue, QPointF(half.width(), 0)));
    builder.addComposition(kOther, QStringLiteral("Other"), QSize(16, 16)).frameRate = rate;
    builder.addLayer(kOther, placedSolid(30, kRed, QPointF(0, 0)));
    return builder.snapshot();
}

ViewRequest viewRequest(quint64 client, double time, int resolution = ResolutionFull, Id comp = kMain)
{
    ViewRequest request;
    request.compId = comp;
    request.time = time;
    request.resolution = resolution;
    request.clientId = client;
    return request;
}

class PreviewEngineTest : public ::testing::Test
{
protected:
    // frames keeps every delivered frame in arrival order, and busy mirrors the last busyChanged
    // value.
    void start(const qv::model::ProjectSnapshot& snapshot)
    {
        project.reset(snapshot);
        engine = std::make_unique<PreviewEngine>(&project, nullptr);
        QObject::connect(engine.get(), &PreviewEngine::frameReady,
                         [this](const ViewFrame& frame) { frames.push_back(frame); });
        QObject::connect(engine.get(), &PreviewEngine::busyChanged, [this](bool on) { busy = on; });
    }

    // Runs the event loop for up to 10 s; false means the frames never came, so callers assert on
    // it.
    bool waitForFrames(size_t count)
    {
        return QTest::qWaitFor([&] { return frames.size() >= count; }, 10000);
    }

    // Until no render runs and the frames they posted have been handed out.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy; }, 10000));
        QTest::qWait(30);
    }

    // Frames of one client in arrival order, for tests where several views share the engine.
    std::vector<ViewFrame> framesOf(quint64 client) const
    {
        std::vector<ViewFrame> result;
        for (const ViewFrame& frame : frames) {
            if (frame.clientId == client)
                result.push_back(frame);
        }
        return result;
    }

    // Renders the frame into the cache through a throwaway view.
    void cacheFrame(double time, int resolution = ResolutionFull, Id comp = kMain)
    {
        const quint64 client = engine->newClientId();
        engine->request(viewRequest(client, time, resolution, comp));
        settle();
        // Removing the client and clearing frames keeps the temporary view's answer out of later
        // checks.
        engine->removeClient(client);
        frames.clear();
    }

    qv::test::InProcessEnvironment environment;
    qv::model::Project project;
    std::unique_ptr<PreviewEngine> engine;
    std::vector<ViewFrame> frames;
    bool busy = false;
};

QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// renderFrame() renders synchronously and bypasses the cache. The layer starts at 1/60 s, so at
// 0.9/30 s frame 0 is shown and its centre is transparent, while 1/30 s is frame 1 and red. Half
// resolution gives 960×540 and quarter 480×270, so the composition is 1920×1080.
TEST_F(PreviewEngineTest, RenderFrameScalesAndShowsTheFrameAtOrBeforeTheTime)
{
    qv::test::ProjectBuilder builder;
    builder.addSolid(kRed, QStringLiteral("Red"), QSize(1920, 1080), Qt::red);
    builder.addComposition(kMain, QStringLiteral("Main"));
    // Visible from half way between frames 0 and 1.
    builder.addLayer(kMain, placedSolid(kLeft, kRed, QPointF(0, 0))).in = 1.0 / 60.0;
    start(builder.snapshot());
    const qv::model::ProjectSnapshot snapshot = project.snapshot();

    const qv::render::RenderResult between =
        engine->renderFrame(snapshot, kMain, 0.9 / 30.0, ResolutionHalf, false, nullptr, true);
    EXPECT_EQ(between.image.size(), QSize(960, 540));
    EXPECT_TRUE(qv::test::pixelNear(between.image, 480, 270, {0, 0, 0, 0}));

    const qv::render::RenderResult onFrame =
        engine->renderFrame(snapshot, kMain, 1.0 / 30.0, ResolutionQuarter, true, nullptr, true);
    EXPECT_EQ(onFrame.image.size(), QSize(480, 270));
    EXPECT_TRUE(qv::test::pixelNear(onFrame.image, 240, 135, {1, 0, 0, 1}));
    // Outside the cache.
    EXPECT_EQ(engine->cacheStats().frameCount, 0);
    EXPECT_EQ(engine->cacheStats().rendered, 0);
}

// The cache budget and thread count are read from settings at construction; 100 MB is 100 × 1024 ×
// 1024 bytes, and reloadSettings() applies a new thread count, capped at 64.
TEST_F(PreviewEngineTest, SettingsComeFromTheStore)
{
    settings::setPreviewCacheMemoryMb(100);
    settings::setPreviewThreads(3);
    start(twoColourProject());
    EXPECT_EQ(engine->cacheStats().budgetBytes, 100LL * 1024 * 1024);
    EXPECT_EQ(engine->previewThreads(), 3);
    settings::setPreviewThreads(500);
    engine->reloadSettings();
    EXPECT_EQ(engine->previewThreads(), 64);
}

// At 30000/1001 fps a time maps to the frame at or before it: 2.0 s × 29.97 ≈ 59.94 gives frame
// 59, negative and NaN times give 0, and frame.time is the snapped frame's own time.
// ResolutionAuto with a 32×18 target on a 64×36 comp picks half.
TEST_F(PreviewEngineTest, RequestsSnapToTheFrameGridAndAutoPicksTheResolution)
{
    start(twoColourProject(QSize(64, 36), {30000, 1001}));
    const struct
    {
        double time;
        qint64 frame;
    } cases[] = {{2.0, 59}, {-1.0, 0}, {59.0 * 1001.0 / 30000.0, 59}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        frames.clear();
        ViewRequest request = viewRequest(engine->newClientId(), c.time, ResolutionAuto);
        request.targetSize = QSize(32, 18);
        EXPECT_EQ(engine->effectiveResolution(request), ResolutionHalf);
        engine->request(request);
        EXPECT_TRUE(frames.empty()) << "never inside request";
        ASSERT_TRUE(waitForFrames(1)) << c.time;
        const ViewFrame& frame = frames.front();
        EXPECT_EQ(frame.clientId, request.clientId);
        EXPECT_EQ(frame.compId, kMain);
        EXPECT_EQ(frame.frame, c.frame) << c.time;
        EXPECT_DOUBLE_EQ(frame.time, c.frame * 1001.0 / 30000.0) << c.time;
        EXPECT_EQ(frame.resolution, ResolutionHalf);
        EXPECT_EQ(frame.image.size(), QSize(32, 18));
        EXPECT_EQ(frame.image.format(), QImage::Format_RGBA8888_Premultiplied);
        // Settling between cases keeps one case's render from overlapping the next.
        settle();
    }
    // For an unknown comp id, auto resolution gives full.
    EXPECT_EQ(engine->effectiveResolution(viewRequest(1, 0.0, ResolutionAuto, 99)), ResolutionFull);

    // A composition that does not exist is ignored and leaves the client's request in force.
    const quint64 client = engine->newClientId();
    engine->request(viewRequest(client, 0.5));
    engine->request(viewRequest(client, 0.5, ResolutionFull, 99));
    settle();
    EXPECT_EQ(framesOf(client).size(), 1u);
}

// The first request renders frame 30 (1.0 s × 30) at half resolution and caches it with one
// cacheChanged carrying the comp id; cachedRanges lists inclusive first/last frame runs. Repeating
// the request is a cache hit with renderMs 0. Asking for full then posts the cached half frame
// first, marked preliminary, and the full render after it.
TEST_F(PreviewEngineTest, ACachedFrameAnswersAtOnceAndAnotherResolutionStandsInUntilTheRenderEnds)
{
    start(twoColourProject());
    QSignalSpy cacheChanged(engine.get(), &PreviewEngine::cacheChanged);
    const quint64 view = engine->newClientId();
    engine->request(viewRequest(view, 1.0, ResolutionHalf));
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_FALSE(frames[0].fromCache);
    EXPECT_FALSE(frames[0].preliminary);
    settle();
    ASSERT_EQ(cacheChanged.count(), 1);
    EXPECT_EQ(cacheChanged.first().first().value<Id>(), kMain);
    EXPECT_EQ(engine->cachedRanges(kMain, ResolutionHalf), (QList<QPair<qint64, qint64>>{{30, 30}}));

    engine->request(viewRequest(view, 1.0, ResolutionHalf));
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_TRUE(frames[1].fromCache);
    EXPECT_FALSE(frames[1].preliminary);
    EXPECT_EQ(frames[1].renderMs, 0.0);
    EXPECT_EQ(engine->cacheStats().hits, 1);

    frames.clear();
    engine->request(viewRequest(view, 1.0, ResolutionFull));
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(frames[0].resolution, ResolutionHalf);
    EXPECT_TRUE(frames[0].fromCache);
    EXPECT_TRUE(frames[0].preliminary);
    EXPECT_EQ(frames[0].image.size(), QSize(32, 18));
    EXPECT_EQ(frames[1].resolution, ResolutionFull);
    EXPECT_FALSE(frames[1].fromCache);
    EXPECT_FALSE(frames[1].preliminary);
    EXPECT_EQ(frames[1].image.size(), QSize(64, 36));
    EXPECT_EQ(pixel(frames[1].image, 10, 10), QColor(Qt::red));
    EXPECT_EQ(pixel(frames[1].image, 50, 10), QColor(Qt::blue));
    // The substitute is not counted as a hit.
    EXPECT_EQ(engine->cacheStats().hits, 1);
    EXPECT_EQ(engine->cacheStats().rendered, 2);
}

TEST_F(PreviewEngineTest, WhileDraggingTheAdaptiveResolutionComesFirstAndTheFullFrameWaitsForAPause)
{
    start(twoColourProject());
    const quint64 view = engine->newClientId();
    // setInteracting() returns 1 once interacting and 0 after it ends, and an extra end stays at
    // 0.
    EXPECT_EQ(engine->setInteracting(true), 1);

    QElapsedTimer sinceRequest;
    sinceRequest.start();
    engine->request(viewRequest(view, 1.0));
    ASSERT_TRUE(waitForFrames(1));
    // While interacting, an uncached full request first gets a quarter-resolution render marked
    // preliminary.
    EXPECT_EQ(frames[0].resolution, ResolutionQuarter);
    EXPECT_TRUE(frames[0].preliminary);
    EXPECT_FALSE(frames[0].fromCache);
    ASSERT_TRUE(waitForFrames(2));
    // The full render waits at least 100 ms after the request.
    EXPECT_GE(sinceRequest.elapsed(), 100);
    EXPECT_EQ(frames[1].resolution, ResolutionFull);
    EXPECT_FALSE(frames[1].preliminary);

    // With the adaptive frame cached nothing renders until the drag ends, and its end starts the full render.
    cacheFrame(2.0, ResolutionQuarter);
    engine->request(viewRequest(view, 2.0));
    // busy is checked synchronously: the cached answer starts no render, and ending the
    // interaction sets busy within the call.
    EXPECT_FALSE(busy);
    EXPECT_EQ(engine->setInteracting(false), 0);
    EXPECT_TRUE(busy);
    ASSERT_TRUE(waitForFrames(2));
    EXPECT_EQ(frames[0].resolution, ResolutionQuarter);
    EXPECT_TRUE(frames[0].fromCache);
    EXPECT_TRUE(frames[0].preliminary);
    EXPECT_EQ(frames[1].resolution, ResolutionFull);
    // Frame 60 is 2.0 s × 30 fps.
    EXPECT_EQ(frames[1].frame, 60);
    EXPECT_FALSE(frames[1].preliminary);
    EXPECT_EQ(engine->setInteracting(false), 0);

    // Asking for the adaptive resolution itself renders at once.
    frames.clear();
    engine->setInteracting(true);
    engine->request(viewRequest(view, 3.0, ResolutionQuarter));
    EXPECT_TRUE(busy);
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_EQ(frames[0].resolution, ResolutionQuarter);
    EXPECT_FALSE(frames[0].preliminary);
}

TEST_F(PreviewEngineTest, OnlyTheLatestRequestOfAViewIsAnswered)
{
    start(twoColourProject());
    // Caching frame 0 first lets the view's first request be answered from the cache.
    cacheFrame(0.0);
    const quint64 view = engine->newClientId();
    // The first answer is already posted from the cache when the second request arrives.
    engine->request(viewRequest(view, 0.0));
    engine->request(viewRequest(view, 5.0 / 30.0));
    // Two renders: the first is superseded before its completion is handled.
    const quint64 other = engine->newClientId();
    engine->request(viewRequest(other, 2.0));
    engine->request(viewRequest(other, 3.0));
    settle();
    // Each view gets only its last frame: 5/30 s is frame 5 and 3.0 s is frame 90.
    ASSERT_EQ(framesOf(view).size(), 1u);
    EXPECT_EQ(framesOf(view)[0].frame, 5);
    ASSERT_EQ(framesOf(other).size(), 1u);
    EXPECT_EQ(framesOf(other)[0].frame, 90);
}

TEST_F(PreviewEngineTest, ARenderStartedBeforeAnEditReachesItsViewButNotTheCache)
{
    start(twoColourProject());
    QSignalSpy cacheChanged(engine.get(), &PreviewEngine::cacheChanged);
    const quint64 view = engine->newClientId();
    engine->request(viewRequest(view, 1.0));
    // The green solid is added after the render began; it covers pixel (4, 4) in every render that
    // sees it.
    ASSERT_NE(project.addSolidLayer(kMain, QStringLiteral("Green"), QSize(64, 36), Qt::green, {}), 0);
    settle();
    ASSERT_EQ(framesOf(view).size(), 1u);
    // The stale render still reaches its view, but it is counted only as rendered and is never
    // cached or announced.
    EXPECT_EQ(pixel(framesOf(view)[0].image, 4, 4), QColor(Qt::red));
    EXPECT_EQ(cacheChanged.count(), 0);
    EXPECT_EQ(engine->cacheStats().frameCount, 0);
    EXPECT_EQ(engine->cacheStats().rendered, 1);

    // The next render sees the edit and is cached.
    engine->request(viewRequest(view, 1.0));
    settle();
    ASSERT_EQ(framesOf(view).size(), 2u);
    EXPECT_EQ(pixel(framesOf(view)[1].image, 4, 4), QColor(Qt::green));
    EXPECT_EQ(engine->cacheStats().frameCount, 1);
}

TEST_F(PreviewEngineTest, ViewsShareOneRenderAndDetachingOneKeepsItForTheOther)
{
    start(twoColourProject());
    const quint64 a = engine->newClientId();
    const quint64 b = engine->newClientId();
    // newClientId() hands out consecutive ids.
    EXPECT_EQ(b, a + 1);
    engine->request(viewRequest(a, 1.0));
    engine->request(viewRequest(b, 1.0));
    settle();
    EXPECT_EQ(framesOf(a).size(), 1u);
    EXPECT_EQ(framesOf(b).size(), 1u);
    EXPECT_EQ(engine->cacheStats().rendered, 1);

    frames.clear();
    engine->request(viewRequest(a, 2.0));
    engine->request(viewRequest(b, 2.0));
    // a is removed while both views wait, so the shared render goes only to b.
    engine->removeClient(a);
    settle();
    EXPECT_TRUE(framesOf(a).empty());
    ASSERT_EQ(framesOf(b).size(), 1u);
    EXPECT_EQ(framesOf(b)[0].frame, 60);
    EXPECT_EQ(engine->cacheStats().rendered, 2);

    // The last view gone, its render is dropped and a late completion shows nothing.
    const quint64 c = engine->newClientId();
    engine->request(viewRequest(c, 4.0));
    EXPECT_TRUE(busy);
    engine->removeClient(c);
    // busy drops inside removeClient() once no view waits on the render.
    EXPECT_FALSE(busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->cacheStats().discarded == 1; }, 10000));
    QTest::qWait(30);
    EXPECT_TRUE(framesOf(c).empty());
    // The discarded render for 4.0 s (frame 120) was not cached, so only frames 30 and 60 remain.
    EXPECT_EQ(engine->cachedRanges(kMain, ResolutionFull), (QList<QPair<qint64, qint64>>{{30, 30}, {60, 60}}));
}

// A render restarted after an edit serves every view that waited for the stale one, so the view that restarted it
// moving on leaves the others their frame.
TEST_F(PreviewEngineTest, ARestartedRenderKeepsTheViewsOfTheStaleOne)
{
    start(twoColourProject());
    const quint64 a = engine->newClientId();
    const quint64 b = engine->newClientId();
    engine->request(viewRequest(a, 1.0));
    ASSERT_NE(project.addSolidLayer(kMain, QStringLiteral("Green"), QSize(64, 36), Qt::green, {}), 0);
    // After the edit, b asks for the same frame as a and then moves on to 2.0 s; a still receives
    // frame 30, rendered with the green layer.
    engine->request(viewRequest(b, 1.0));
    engine->request(viewRequest(b, 2.0));
    settle();
    ASSERT_EQ(framesOf(a).size(), 1u);
    EXPECT_EQ(pixel(framesOf(a)[0].image, 4, 4), QColor(Qt::green));
    EXPECT_EQ(engine->cachedRanges(kMain, ResolutionFull), (QList<QPair<qint64, qint64>>{{30, 30}, {60, 60}}));
}

TEST_F(PreviewEngineTest, RegionsOfCachedFramesAreCutOutAndLayersAlwaysRender)
{
    start(twoColourProject());
    cacheFrame(1.0, ResolutionHalf);
    const qint64 rendered = engine->cacheStats().rendered;
    const quint64 view = engine->newClientId();

    // roi is in composition pixels and is scaled with the resolution before the cut is taken from
    // the cached frame.
    ViewRequest region = viewRequest(view, 1.0, ResolutionHalf);
    region.roi = QRect(10, 4, 31, 9); // composition pixels 10..40 × 4..12
    engine->request(region);
    ASSERT_TRUE(waitForFrames(1));
    // Copied, because frames is cleared below.
    const ViewFrame crop = frames[0];
    EXPECT_TRUE(crop.fromCache);
    EXPECT_EQ(crop.region, region.roi);
    // Half-resolution pixels 5..20 × 2..6: red up to 15, blue from 16.
    ASSERT_EQ(crop.image.size(), QSize(16, 5));
    EXPECT_EQ(pixel(crop.image, 0, 0), QColor(Qt::red));
    EXPECT_EQ(pixel(crop.image, 10, 4), QColor(Qt::red));
    EXPECT_EQ(pixel(crop.image, 11, 0), QColor(Qt::blue));
    // Cutting from the cache rendered nothing new.
    EXPECT_EQ(engine->cacheStats().rendered, rendered);

    // A region off the frame has no pixels.
    frames.clear();
    ViewRequest outside = region;
    outside.roi = QRect(200, 200, 10, 10);
    engine->request(outside);
    ASSERT_TRUE(waitForFrames(1));
    EXPECT_TRUE(frames[0].fromCache);
    EXPECT_TRUE(frames[0].image.isNull());

    // Not cached: rendered, and not kept.
    frames.clear();
    region.time = 2.0;
    engine->request(region);
    settle();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames[0].fromCache);
    EXPECT_EQ(frames[0].image.size(), QSize(16, 5));
    EXPECT_EQ(engine->cacheStats().frameCount, 1);

    // A layerId request renders just that layer (blue at 2, 2) and is never cached or served from
    // the cache, so both rounds render.
    ViewRequest layer = viewRequest(view, 1.0, ResolutionHalf);
    layer.layerId = kRight;
    for (int round = 0; round < 2; ++round) {
        frames.clear();
        engine->request(layer);
        settle();
        ASSERT_EQ(frames.size(), 1u) << round;
        EXPECT_FALSE(frames[0].fromCache);
        EXPECT_EQ(frames[0].layerId, kRight);
        EXPECT_EQ(pixel(frames[0].image, 2, 2), QColor(Qt::blue));
    }
    // Three renders since the start: the uncached region and the two layer requests.
    EXPECT_EQ(engine->cacheStats().rendered, rendered + 3);
    EXPECT_EQ(engine->cacheStats().frameCount, 1);
}

TEST_F(PreviewEngineTest, EditsRemoveTheFramesTheyDirtyAndOnlyThose)
{
    // At 16×8 and 25 fps, full frames 48..77 (30 frames), half frames 50 and 75, and Other's
    // frames 0 and 1 (0.04 s × 25) make 34 cached frames.
    start(twoColourProject(QSize(16, 8), {25, 1}));
    std::vector<quint64> views;
    for (qint64 frame = 48; frame <= 77; ++frame) {
        views.push_back(engine->newClientId());
        engine->request(viewRequest(views.back(), frame / 25.0));
    }
    for (const qint64 frame : {50, 75}) {
        views.push_back(engine->newClientId());
        engine->request(viewRequest(views.back(), frame / 25.0, ResolutionHalf));
    }
    for (const double time : {0.0, 0.04}) {
        views.push_back(engine->newClientId());
        engine->request(viewRequest(views.back(), time, ResolutionFull, kOther));
    }
    settle();
    ASSERT_EQ(engine->cacheStats().frameCount, 34);

    QSignalSpy cacheChanged(engine.get(), &PreviewEngine::cacheChanged);
    qv::model::ChangeSet change;
    // The dirty span 2.0–3.0 s covers frames 50..74, with its end excluded: full keeps 48–49 and
    // 75–77, half keeps 75, and 25 + 1 = 26 frames are invalidated. Only Main's cache changes.
    change.compositionRecord(kMain).dirty = {2.0, 3.0};
    emit project.changed(change);
    EXPECT_EQ(engine->cachedRanges(kMain, ResolutionFull), (QList<QPair<qint64, qint64>>{{48, 49}, {75, 77}}));
    EXPECT_EQ(engine->cachedRanges(kMain, ResolutionHalf), (QList<QPair<qint64, qint64>>{{75, 75}}));
    EXPECT_EQ(engine->cacheStats().invalidated, 26);
    ASSERT_EQ(cacheChanged.count(), 1);
    EXPECT_EQ(cacheChanged.first().first().value<Id>(), kMain);

    const double inf = std::numeric_limits<double>::infinity();
    change.compositionRecord(kMain).dirty = {-inf, inf};
    // An unbounded span clears Main's remaining six frames but leaves Other's.
    emit project.changed(change);
    EXPECT_TRUE(engine->cachedRanges(kMain, ResolutionFull).isEmpty());
    EXPECT_EQ(engine->cachedRanges(kOther, ResolutionFull), (QList<QPair<qint64, qint64>>{{0, 1}}));

    // A composition that goes takes its frames with it.
    ASSERT_TRUE(project.deleteItems({kOther}, true).ok);
    // Deleting Other removes its two frames, bringing invalidated to 26 + 6 + 2 = 34.
    EXPECT_EQ(engine->cacheStats().frameCount, 0);
    EXPECT_EQ(engine->cacheStats().invalidated, 34);
}

TEST_F(PreviewEngineTest, PurgingGivesTheFrameBufferPoolBack)
{
    if (!qv::core::frameBufferPoolInUse())
        GTEST_SKIP() << "large buffers bypass the pool in this build";
    const qv::test::LongFrameBufferPoolDelay longDelay;
    start(twoColourProject(QSize(640, 360)));
    cacheFrame(0.0);
    // Two 640×360 frames are put straight into the pool so the purge has something to release.
    qv::test::dropFramesIntoPool(2, 640, 360);
    ASSERT_GT(qv::core::frameBufferPoolBytes(), 0u);
    // purgeCache() empties both the cache and the pool, and caching afterwards still works.
    engine->purgeCache();
    EXPECT_EQ(qv::core::frameBufferPoolBytes(), 0u);
    EXPECT_EQ(engine->cacheStats().frameCount, 0);

    cacheFrame(1.0);
    EXPECT_EQ(engine->cacheStats().frameCount, 1);
}

TEST_F(PreviewEngineTest, PurgingKeepsTheRenderAViewWaitsFor)
{
    start(twoColourProject());
    cacheFrame(0.0);
    cacheFrame(0.0, ResolutionFull, kOther);
    QSignalSpy cacheChanged(engine.get(), &PreviewEngine::cacheChanged);
    const quint64 view = engine->newClientId();
    // 0.1 s is frame 3; the render is still running when the purge comes.
    engine->request(viewRequest(view, 0.1));
    engine->purgeCache();
    // One cacheChanged is emitted per composition that held frames, here Main and Other; purged
    // frames are not counted as invalidated.
    EXPECT_EQ(cacheChanged.count(), 2);
    EXPECT_EQ(engine->cacheStats().frameCount, 0);
    settle();
    ASSERT_EQ(framesOf(view).size(), 1u);
    EXPECT_EQ(framesOf(view)[0].frame, 3);
    // Started before the purge, so not cached.
    EXPECT_EQ(engine->cacheStats().frameCount, 0);
    EXPECT_EQ(engine->cacheStats().invalidated, 0);

    cacheFrame(0.0);
    cacheFrame(0.0, ResolutionFull, kOther);
    cacheChanged.clear();
    // purgeComposition() clears only the named comp and signals once.
    engine->purgeComposition(kOther);
    EXPECT_EQ(cacheChanged.count(), 1);
    EXPECT_EQ(engine->cachedRanges(kMain, ResolutionFull), (QList<QPair<qint64, qint64>>{{0, 0}}));
    EXPECT_TRUE(engine->cachedRanges(kOther, ResolutionFull).isEmpty());
}

TEST_F(PreviewEngineTest, ExpressionErrorsAreReportedAndClearedOnceTheyVanish)
{
    qv::test::ProjectBuilder builder;
    builder.addSolid(kRed, QStringLiteral("Red"), QSize(16, 16), Qt::red);
    builder.addComposition(kMain, QStringLiteral("Main"), QSize(16, 16));
    qv::model::Layer layer = placedSolid(kLeft, kRed, QPointF(0, 0));
    qv::model::Property* opacity = qv::model::findMutableProperty(layer.transform, u"opacity");
    // The expression throws only when time > 0.5, so renders at 1.0 s fail and renders at 0.0 s
    // succeed.
    opacity->expression = QStringLiteral("if (time > 0.5) throw new Error(\"late\"); value");
    opacity->expressionEnabled = true;
    builder.addLayer(kMain, layer);
    start(builder.snapshot());
    // Names the opacity property whose error the project records.
    const qv::model::PropertyRef ref{kMain, kLeft, QStringLiteral("transform.opacity")};
    const quint64 view = engine->newClientId();

    // A region render reports but never clears.
    ViewRequest region = viewRequest(view, 1.0);
    region.roi = QRect(0, 0, 8, 8);
    engine->request(region);
    settle();
    EXPECT_TRUE(project.expressionError(ref).contains(QStringLiteral("late")));
    region.time = 0.0;
    engine->request(region);
    settle();
    EXPECT_FALSE(project.expressionError(ref).isEmpty());

    // A successful full render at 0.0 s clears the recorded error, and a failing one at 1.0 s sets
    // it again.
    engine->request(viewRequest(view, 0.0));
    settle();
    EXPECT_TRUE(project.expressionError(ref).isEmpty());
    engine->request(viewRequest(view, 1.0));
    settle();
    EXPECT_TRUE(project.expressionError(ref).contains(QStringLiteral("late")));
}

TEST_F(PreviewEngineTest, ShutdownActsOnceAndNothingArrivesAfterIt)
{
    start(twoColourProject());
    // Six full renders and one region render are queued before shutdown.
    for (int i = 0; i < 6; ++i)
        engine->request(viewRequest(engine->newClientId(), i * 0.5));
    ViewRequest region = viewRequest(engine->newClientId(), 0.0);
    region.roi = QRect(0, 0, 8, 8);
    engine->request(region);
    engine->shutdown();
    // The second shutdown() must have no further effect.
    engine->shutdown();
    QTest::qWait(50);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(engine->cacheStats().frameCount, 0);

    // Requests after shutdown are ignored and playback reports stopped; the engine is then
    // destroyed while the test still runs.
    engine->request(viewRequest(engine->newClientId(), 1.0));
    QTest::qWait(50);
    EXPECT_TRUE(frames.empty());
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(engine->playbackState(), PlaybackStopped);
    engine.reset();
}
