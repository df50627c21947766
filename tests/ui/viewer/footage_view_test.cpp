/*
 * Tests a view that shows one footage item, decodes its frames through a footage provider, and
 * adds the range marked on its trim bar to the active composition as a layer. The fixture makes a
 * 30 s composition and imports a 10 s video, a 5 s still and a sound file that still records a
 * picture size. It plugs in a fake provider delivering 32 x 18 frames, so decoded frames are told
 * apart from the view's own larger placeholders. Decodes run off the GUI thread, so the tests wait
 * for both no running and no queued decode before checking results, and the view is torn down
 * before the provider and session.
 */
#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "support/fake_footage_provider.h"
#include "support/ui_fixtures.h"
#include "support/widget_input.h"
#include "ui/kit/image_view.h"
#include "ui/viewer/footage_view.h"
#include "ui/viewer/trim_bar.h"

#include <QLabel>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace footage_view_test {
namespace {

using qv::model::Id;
using qv::test::drag;

class FootageViewTest : public qv::test::UiSessionTest
{
protected:
    // The view is built after the base SetUp because it needs the session and its project.
    void SetUp() override
    {
        UiSessionTest::SetUp();
        qv::model::CompSettings settings;
        settings.duration = 30.0;
        comp = project().newComposition(settings, 0);
        session.selection()->setActiveComp(comp);
        video = importFootage(QStringLiteral("clip.mov"), qv::model::FootageKindVideo, QSize(320, 180), 10.0);
        still = importFootage(QStringLiteral("logo.png"), qv::model::FootageKindStill, QSize(64, 64), 5.0);
        // A sound file's record that still carries a picture size.
        sound = importFootage(QStringLiteral("voice.wav"), qv::model::FootageKindAudio, QSize(16, 16), 5.0);

        // The 32 x 18 delivered size differs from every placeholder size checked below, so a shown
        // image's size tells whether it was decoded.
        provider.setDeliveredSize(QSize(32, 18));
        view = std::make_unique<qv::ui::FootageView>();
        // Messages the view reports are collected so a test can compare them.
        view->setContext(&session, [this](const QString& text) { messages << text; });
        view->footageProvider = [this] { return &provider; };
        view->resize(640, 400);
        view->show();
        bar = view->trimBar();
        addButton = view->findChild<QToolButton*>(QStringLiteral("viewer.footage.addToComp"));
        ASSERT_TRUE(addButton);
    }

    // The view goes first so any decode still running ends while the provider and session still
    // exist.
    void TearDown() override { view.reset(); }

    qv::model::Project& project() { return *session.project(); }

    Id importFootage(const QString& name, qv::model::FootageKind kind, QSize size, double duration)
    {
        qv::model::ItemFootage footage;
        footage.kind = kind;
        footage.path = QStringLiteral("/footage/") + name;
        footage.width = size.width();
        footage.height = size.height();
        footage.duration = duration;
        footage.frameRate = {25, 1};
        // Only the sound file lacks a picture stream, even though it records a size.
        footage.hasVideo = kind != qv::model::FootageKindAudio;
        footage.hasAudio = kind == qv::model::FootageKindAudio;
        return project().importFootage(footage, name);
    }

    // Drags on the trim bar as the user does, from one time to another.
    void dragBar(double from, double to)
    {
        // Drags along the bar's vertical middle, from the x of one time to the x of another.
        const double y = bar->height() / 2.0;
        drag(bar, {{bar->xOfTime(from), y}, {bar->xOfTime(to), y}});
    }

    void waitForIdle()
    {
        // Idle means no decode running and none queued; after 5 s the test fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isDecoding() && !view->isPending(); }, 5000));
    }

    // Reads from the project snapshot; returns null once the layer is gone, as after an undo.
    const qv::model::Layer* layer(Id id) const { return session.project()->snapshot().layerById(comp, id); }

    Id comp = 0;
    Id video = 0;
    Id still = 0;
    Id sound = 0;
    qv::test::FakeFootageProvider provider;
    QStringList messages;
    std::unique_ptr<qv::ui::FootageView> view;
    qv::ui::TrimBar* bar = nullptr;
    QToolButton* addButton = nullptr;
};

TEST_F(FootageViewTest, AnythingButFootageClearsTheView)
{
    const Id folder = project().newFolder(QStringLiteral("Folder"));
    const Id solid = project().newSolid(QStringLiteral("Solid"), QSize(100, 100), Qt::red);
    // Each item is neither footage nor any item at all; the video is shown first every time so
    // clearing is checked from a loaded state.
    for (const Id id : {folder, solid, comp, Id(0)}) {
        SCOPED_TRACE(testing::Message() << "item " << id);
        view->showFootage(video);
        ASSERT_TRUE(addButton->isEnabled());
        ASSERT_DOUBLE_EQ(bar->duration(), 10.0);
        view->showFootage(id);
        EXPECT_EQ(view->footageItemId(), 0);
        EXPECT_DOUBLE_EQ(bar->duration(), 0.0);
        EXPECT_FALSE(addButton->isEnabled());
        EXPECT_FALSE(view->imageView()->hasImage());
        // Waiting lets the video's decode finish before the next iteration starts another.
        waitForIdle();
    }
}

TEST_F(FootageViewTest, MarkedRangeIsAddedTrimmedAtTheCompositionTimeInOneEntry)
{
    session.selection()->setCurrentTime(comp, 10.0);
    view->showFootage(video);
    // The first drag moves the in handle from 0 to 2 s, the second the out handle from 10 to 5 s.
    dragBar(0.0, 2.0);
    dragBar(10.0, 5.0);
    ASSERT_NEAR(bar->inPoint(), 2.0, 1e-9);
    ASSERT_NEAR(bar->outPoint(), 5.0, 1e-9);

    QTest::mouseClick(addButton, Qt::LeftButton);
    ASSERT_EQ(session.selection()->layers().size(), 1);
    const Id trimmed = session.selection()->layers().first();
    ASSERT_TRUE(layer(trimmed));
    // The layer starts at 8 s so that footage time 2 s lands on the composition time 10 s; it
    // plays from 10 to 13 s, the 3 s of the marked range.
    EXPECT_NEAR(layer(trimmed)->startTime, 8.0, 1e-9);
    EXPECT_NEAR(layer(trimmed)->in, 10.0, 1e-9);
    EXPECT_NEAR(layer(trimmed)->out, 13.0, 1e-9);
    EXPECT_EQ(project().undoText(), QStringLiteral("Add Footage to Composition"));
    // One undo removes the layer, so the add was a single entry.
    ASSERT_TRUE(project().undo());
    EXPECT_FALSE(layer(trimmed));

    // The whole footage goes in untrimmed.
    dragBar(2.0, 0.0);
    dragBar(5.0, 10.0);
    const Id whole = view->addToComposition();
    ASSERT_TRUE(layer(whole));
    EXPECT_DOUBLE_EQ(layer(whole)->startTime, 10.0);
    EXPECT_DOUBLE_EQ(layer(whole)->in, 10.0);
    EXPECT_DOUBLE_EQ(layer(whole)->out, 20.0);
    waitForIdle();
}

TEST_F(FootageViewTest, OverlappingHandlesGrabTheInHandleWhichStopsAtTheOut)
{
    view->showFootage(video);
    // The out handle is moved to 5 s first so the in handle meets it.
    dragBar(10.0, 5.0);
    // Dragged past the out handle, the in handle stops on it.
    dragBar(0.0, 8.0);
    EXPECT_NEAR(bar->inPoint(), 5.0, 1e-9);
    EXPECT_NEAR(bar->outPoint(), 5.0, 1e-9);
    // Where both lie, the in handle is taken.
    dragBar(5.0, 3.0);
    EXPECT_NEAR(bar->inPoint(), 3.0, 1e-9);
    EXPECT_NEAR(bar->outPoint(), 5.0, 1e-9);
    waitForIdle();
}

TEST_F(FootageViewTest, RangesSurviveSwitchingItemsUntilCleared)
{
    view->showFootage(video);
    dragBar(0.0, 2.0);
    dragBar(10.0, 5.0);
    // The still shows its own full range, 0 to 5 s, not the video's marks.
    view->showFootage(still);
    EXPECT_DOUBLE_EQ(bar->inPoint(), 0.0);
    EXPECT_DOUBLE_EQ(bar->outPoint(), 5.0);
    view->showFootage(0);
    // Showing nothing and then the video again brings back its 2 to 5 s marks.
    view->showFootage(video);
    EXPECT_NEAR(bar->inPoint(), 2.0, 1e-9);
    EXPECT_NEAR(bar->outPoint(), 5.0, 1e-9);

    // Clearing forgets the remembered ranges, so the video comes back untrimmed, 0 to 10 s.
    view->clearFootage();
    EXPECT_EQ(view->footageItemId(), 0);
    view->showFootage(video);
    EXPECT_DOUBLE_EQ(bar->inPoint(), 0.0);
    EXPECT_DOUBLE_EQ(bar->outPoint(), 10.0);
    waitForIdle();
}

TEST_F(FootageViewTest, SoundAloneShowsNoPictureAndNoCompositionIsReported)
{
    view->showFootage(sound);
    // The placeholder text uses the item's name.
    EXPECT_EQ(view->imageView()->placeholderText(), QStringLiteral("voice.wav has no picture."));
    EXPECT_FALSE(view->imageView()->isBusy());
    EXPECT_FALSE(view->isDecoding());
    // Adding is still allowed for sound.
    EXPECT_TRUE(addButton->isEnabled());
    // Scrubbing it decodes nothing either.
    dragBar(1.0, 2.0);
    EXPECT_FALSE(view->imageView()->isBusy());
    // A sound file never asks the provider for a frame.
    EXPECT_TRUE(provider.requests().isEmpty());

    // With no active composition the add is refused, reported through the message callback, and
    // the undo history is untouched.
    session.selection()->setActiveComp(0);
    const QString lastEdit = project().undoText();
    EXPECT_EQ(view->addToComposition(), 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Open a composition first.")});
    EXPECT_EQ(project().undoText(), lastEdit);
}

// A scrub over 30 frames while every decode takes 50 ms: one decode at a time with one queued behind it, which
// takes the marker's time when it starts; the last decode is of the last time, snapped to its frame.
TEST_F(FootageViewTest, ScrubbingRunsOneDecodeAndQueuesOneEndingOnTheLastTime)
{
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    // Each decode counts itself in, raises the highest count seen, sleeps 50 ms and counts itself
    // out.
    provider.setOnFrame([&](const qv::model::Item&, double) {
        const int now = ++running;
        int most = mostRunning.load();
        // Retries until mostRunning holds at least now; a failed exchange reloads most, so a
        // larger concurrent value is never overwritten.
        while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
        }
        QThread::msleep(50);
        --running;
    });
    view->showFootage(video);
    waitForIdle();
    // The requests from showing the item are dropped so only the scrub's are counted.
    provider.clearRequests();

    const double y = bar->height() / 2.0;
    qv::test::press(bar, {bar->xOfTime(1.0), y});
    for (int frame = 1; frame <= 30; ++frame) {
        // Each move is one frame (0.04 s at 25 fps) later, plus 0.013 s so the time falls inside a
        // frame: after 10 moves it is 1.413 s, frame 35, snapped to 1.4 s.
        qv::test::moveTo(bar, {bar->xOfTime(1.0 + frame * 0.04 + 0.013), y});
        if (frame % 10 == 0) {
            // The queued decode starts when the running one ends, at the marker's time then: the press's decode and
            // one per pause so far.
            ASSERT_TRUE(view->isPending());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isPending(); }, 5000));
            // The press's decode plus one per pause so far: 2 after the first pause, 4 after the
            // third.
            ASSERT_TRUE(QTest::qWaitFor([&] { return provider.requests().size() == frame / 10 + 1; }, 5000));
            // The small epsilon keeps a time lying exactly on a frame from flooring to the frame
            // before.
            const double snapped = std::floor(bar->time() * 25 + 1e-6) / 25;
            EXPECT_NEAR(provider.requests().last().time, snapped, 1e-9);
        }
    }
    // The release is at 2.213 s, the time of the last move, so it asks for no further frame.
    qv::test::release(bar, {bar->xOfTime(2.213), y});
    waitForIdle();
    // No two decodes ever ran at once.
    EXPECT_EQ(mostRunning.load(), 1);
    EXPECT_EQ(provider.requests().size(), 4);
    EXPECT_NEAR(provider.requests().last().time, std::floor(bar->time() * 25 + 1e-6) / 25, 1e-9);
    EXPECT_FALSE(view->imageView()->isBusy());
    EXPECT_EQ(view->imageView()->image().size(), QSize(32, 18));
}

TEST_F(FootageViewTest, StillAlwaysDecodesTimeZero)
{
    view->showFootage(still);
    waitForIdle();
    // However far the bar is dragged, a still's requests are all for time 0 with no target size.
    dragBar(1.0, 3.7);
    waitForIdle();
    ASSERT_GE(provider.requests().size(), 2);
    for (const auto& request : provider.requests()) {
        EXPECT_EQ(request.itemId, still);
        EXPECT_EQ(request.time, 0.0);
        EXPECT_FALSE(request.targetSize.isValid());
    }
}

// A frame that arrives after another item was shown belongs to the old item: the new one keeps its own stand-in when
// its decode yields nothing.
TEST_F(FootageViewTest, FrameOfTheItemShownBeforeIsNotShownForTheNextOne)
{
    // Each decode takes 50 ms, and the still's yields no image.
    provider.setOnFrame([](const qv::model::Item&, double) { QThread::msleep(50); });
    provider.setNullFor(still);
    view->showFootage(video);
    ASSERT_TRUE(view->isDecoding());
    view->showFootage(still);
    // The still's decode queues behind the video's still running one.
    EXPECT_TRUE(view->isPending());
    waitForIdle();
    ASSERT_EQ(provider.requests().size(), 2);
    EXPECT_EQ(provider.requests().last().itemId, still);
    // The still's own placeholder, not the video's frame.
    EXPECT_EQ(view->imageView()->image().size(), QSize(640, 640));
    EXPECT_EQ(view->imageView()->canvasSize(), QSize(64, 64));
}

// Past the point where a clip breaks off, the view shows the renders' placeholder, never the last good frame.
TEST_F(FootageViewTest, AFrameThatCannotBeDecodedShowsThePlaceholderNotTheFrameBefore)
{
    // The fake provider fails every video frame from 4 s on.
    provider.setUndecodableFrom(video, 4.0);
    view->showFootage(video);
    waitForIdle();
    ASSERT_EQ(view->imageView()->image().size(), QSize(32, 18));

    dragBar(1.0, 6.0);
    waitForIdle();
    const QImage shown = view->imageView()->image();
    // Past the break the view shows a 640 x 360 placeholder of colour bars rather than keeping the
    // last decoded frame.
    ASSERT_EQ(shown.size(), QSize(640, 360));
    // The first two of the seven bars: grey, then yellow.
    EXPECT_EQ(QColor(shown.pixel(10, 180)).rgb(), QColor(191, 191, 191).rgb());
    EXPECT_EQ(QColor(shown.pixel(100, 180)).rgb(), QColor(191, 191, 0).rgb());

    // Back before the break, frames decode and show again.
    dragBar(6.0, 2.0);
    waitForIdle();
    EXPECT_EQ(view->imageView()->image().size(), QSize(32, 18));
}

// The decode reads the provider and the item: the view outlives it.
TEST_F(FootageViewTest, DestroyedWhileDecodingWaitsForTheDecode)
{
    std::atomic<bool> decoded{false};
    provider.setOnFrame([&](const qv::model::Item&, double) {
        QThread::msleep(50);
        decoded = true;
    });
    view->showFootage(video);
    ASSERT_TRUE(view->isDecoding());
    // Resetting the view while a decode runs blocks until that decode returns, so the flag is set
    // afterwards.
    view.reset();
    EXPECT_TRUE(decoded.load());
}

} // namespace
} // namespace footage_view_test
