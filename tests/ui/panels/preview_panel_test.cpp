/*
 * Tests the preview panel against a real session and its preview engine: options kept in
 * QSettings, frame stepping, the playback options built from the widgets, play and audio preview,
 * enabling the controls, memory purges, and menu entries. PreviewPanelTest builds the panel only
 * through makePanel, after a test has prepared the settings or an active composition, and finds
 * its widgets by object name. Playback options are read from the panel when play starts; the
 * engine keeps them until the next play. Purges report what they freed as status messages, which
 * the base fixture collects in recorded.statuses.
 */
#include "ui/panels/preview_panel.h"

#include "model/composition.h"
#include "model/document/project.h"
#include "model/document/project_items.h"
#include "model/document/selection.h"
#include "model/item.h"
#include "services/footage_manager.h"
#include "services/footage_provider_impl.h"
#include "services/footage_provider_impl_p.h"
#include "services/null_audio_output.h"
#include "services/preview_engine.h"
#include "services/preview_playback.h"
#include "support/media_fixtures.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"
#include "ui/kit/text_formats.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeySequence>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using qv::model::Id;
using qv::services::PlaybackOptions;
using qv::ui::PreviewPanel;

// Object names of the five transport buttons, which must all be enabled or disabled together.
const char* const transportNames[] = {"previewFirstFrame", "previewPreviousFrame", "previewPlay", "previewNextFrame",
                                      "previewLastFrame"};

class PreviewPanelTest : public qv::test::UiSessionTest
{
protected:
    PreviewPanelTest()
    {
        // Set in the constructor, so every engine playback in these tests outputs audio through
        // NullAudioOutput.
        engine()->setAudioOutputFactory([] { return std::make_unique<qv::services::NullAudioOutput>(); });
    }

    void TearDown() override
    {
        // Stops playback before the panel is destroyed, since several tests leave the engine
        // playing.
        engine()->stop();
        panel.reset();
    }

    // Builds, sizes and shows the panel, then waits until it is exposed so clicks and key events
    // reach it.
    void makePanel()
    {
        panel = std::make_unique<PreviewPanel>(&host);
        panel->setContext(context);
        panel->widget()->resize(320, 420);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    // A small active composition, so that playback renders quickly.
    Id addActiveComp(qv::model::FrameRate rate = {30, 1}, double duration = 10.0)
    {
        qv::model::CompSettings settings;
        settings.size = QSize(64, 36);
        settings.frameRate = rate;
        settings.duration = duration;
        // 64 x 36 keeps each rendered frame small; duration and rate set how many frames stepping
        // can reach.
        const Id comp = session.project()->newComposition(settings, 0);
        session.selection()->setActiveComp(comp);
        return comp;
    }

    template <typename T> T* find(const char* name) const
    {
        // Returns null if no child has that name or it is not a T; callers dereference the result
        // directly.
        return panel->widget()->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
    // Icon theme name of the play button, "play" or "stop" depending on playback state.
    QString playIcon() const { return find<QToolButton>("previewPlay")->icon().name(); }

    qv::services::PreviewEngine* engine() { return session.previewEngine(); }
    double currentTime(Id comp) const { return session.selection()->currentTime(comp); }

    QObject host;
    std::unique_ptr<PreviewPanel> panel;
};

// Each case stores one option under previewPanel/, opens a panel and checks the clamped value it
// shows. The stored file must be byte for byte the same after the panel is destroyed, so loading
// writes nothing.
TEST_F(PreviewPanelTest, StoredOptionsReadBackClampedAndLoadingWritesNothing)
{
    const struct
    {
        const char* key;
        QVariant stored;
        const char* widget;
        QString shown;
    } cases[] = {
        {"frameRate", 25, "previewFrameRate", QStringLiteral("5 fps")},
        {"frameRate", -3, "previewFrameRate", QStringLiteral("Auto (composition)")},
        {"frameRate", 9, "previewFrameRate", QStringLiteral("10 fps")},
        {"playFrom", 7, "previewPlayFrom", QStringLiteral("Start Of Range")},
        {"range", 1, "previewRange", QStringLiteral("Work Area Extended By Current Time")},
        {"range", QStringLiteral("junk"), "previewRange", QStringLiteral("Work Area")},
        {"resolution", 99, "previewResolution", QStringLiteral("Quarter")},
        {"skip", 99, "previewSkip", QStringLiteral("30")},
        {"skip", -4, "previewSkip", QStringLiteral("0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        {
            // Scoped so this QSettings is destroyed, and its values written to the file, before
            // the file is read.
            QSettings settings;
            settings.clear();
            settings.setValue(QStringLiteral("previewPanel/") + QLatin1String(c.key), c.stored);
        }
        const QString iniPath = QSettings().fileName();
        QFile before(iniPath);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray stored = before.readAll();

        makePanel();
        if (auto* combo = find<QComboBox>(c.widget))
            EXPECT_EQ(combo->currentText(), c.shown);
        else
            EXPECT_EQ(find<QSpinBox>(c.widget)->text(), c.shown);
        // Nothing else stored: the defaults.
        EXPECT_TRUE(find<QToolButton>("previewLoop")->isChecked());
        EXPECT_FALSE(find<QToolButton>("previewMute")->isChecked());
        EXPECT_FALSE(find<QCheckBox>("previewCacheBeforePlayback")->isChecked());
        panel.reset();

        QFile after(iniPath);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), stored);
    }
}

// No keys are written when the panel is built; the first user change writes all eight options at
// once.
TEST_F(PreviewPanelTest, OneChangeWritesAllEightOptions)
{
    makePanel();
    QSettings settings;
    settings.beginGroup(QStringLiteral("previewPanel"));
    EXPECT_TRUE(settings.childKeys().isEmpty());

    QComboBox* frameRate = find<QComboBox>("previewFrameRate");
    frameRate->setFocus();
    // Key down moves the frame rate from "Auto (composition)" to "Half", stored as index 1.
    QTest::keyClick(frameRate, Qt::Key_Down);
    ASSERT_EQ(frameRate->currentText(), QStringLiteral("Half"));

    settings.sync();
    QStringList keys = settings.childKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("cacheBeforePlayback"), QStringLiteral("frameRate"),
                                 QStringLiteral("loop"), QStringLiteral("mute"), QStringLiteral("playFrom"),
                                 QStringLiteral("range"), QStringLiteral("resolution"), QStringLiteral("skip")}));
    EXPECT_EQ(settings.value(QStringLiteral("frameRate")).toInt(), 1);
    EXPECT_TRUE(settings.value(QStringLiteral("loop")).toBool());

    // The next panel shows what this one stored.
    click("previewMute");
    panel.reset();
    makePanel();
    EXPECT_EQ(find<QComboBox>("previewFrameRate")->currentText(), QStringLiteral("Half"));
    EXPECT_TRUE(find<QToolButton>("previewMute")->isChecked());
}

// At 30000/1001 fps a 10-second composition ends in frame 299, since 10 / (1001/30000) is about
// 299.7. Stepping never leaves frames 0..299.
TEST_F(PreviewPanelTest, FrameSteppingStaysWithinTheFirstAndLastFrame)
{
    const Id comp = addActiveComp({30000, 1001}, 10.0);
    makePanel();
    // Start time of frame 299, the last whole frame.
    const double lastFrame = 299.0 * 1001.0 / 30000.0;
    const struct
    {
        double from;
        const char* button;
        double to;
    } cases[] = {
        {0.0, "previewLastFrame", lastFrame},
        {lastFrame, "previewNextFrame", lastFrame},
        {lastFrame, "previewPreviousFrame", 298.0 * 1001.0 / 30000.0},
        {0.0, "previewPreviousFrame", 0.0},
        {0.0, "previewNextFrame", 1001.0 / 30000.0},
        // A time stored a hair below a frame still counts as that frame.
        {1001.0 / 30000.0 - 1e-9, "previewNextFrame", 2.0 * 1001.0 / 30000.0},
        // Between frames: the frame shown, then one on.
        {5.0, "previewNextFrame", 150.0 * 1001.0 / 30000.0},
        {7.5, "previewFirstFrame", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + std::to_string(c.from));
        session.selection()->setCurrentTime(comp, c.from);
        click(c.button);
        EXPECT_DOUBLE_EQ(currentTime(comp), c.to);
    }

    // Less than one frame long: everything lands on 0.
    const Id brief = addActiveComp({30, 1}, 0.02);
    for (const char* button : {"previewLastFrame", "previewNextFrame", "previewPreviousFrame"}) {
        SCOPED_TRACE(button);
        session.selection()->setCurrentTime(brief, 0.01);
        click(button);
        EXPECT_EQ(currentTime(brief), 0.0);
    }
}

// With a work area of 2..6 s, "Work Area Extended By Current Time" uses the work area only while
// the current time is inside it, from 2 up to but not including 6; otherwise it uses the entire
// duration.
TEST_F(PreviewPanelTest, RequestFollowsTheOptionsShown)
{
    const Id comp = addActiveComp();
    ASSERT_TRUE(session.project()->setWorkArea(comp, 2.0, 6.0));
    makePanel();
    QComboBox* range = find<QComboBox>("previewRange");
    QComboBox* frameRate = find<QComboBox>("previewFrameRate");

    const struct
    {
        QString range;
        double time;
        int expected;
    } ranges[] = {
        {QStringLiteral("Work Area Extended By Current Time"), 1.0, qv::services::PlaybackRangeEntireDuration},
        {QStringLiteral("Work Area Extended By Current Time"), 2.0, qv::services::PlaybackRangeWorkArea},
        {QStringLiteral("Work Area Extended By Current Time"), 5.9, qv::services::PlaybackRangeWorkArea},
        {QStringLiteral("Work Area Extended By Current Time"), 6.0, qv::services::PlaybackRangeEntireDuration},
        {QStringLiteral("Work Area"), 8.0, qv::services::PlaybackRangeWorkArea},
        {QStringLiteral("Entire Duration"), 4.0, qv::services::PlaybackRangeEntireDuration},
        {QStringLiteral("Around Current Time"), 4.0, qv::services::PlaybackRangeAroundCurrentTime},
    };
    for (const auto& c : ranges) {
        SCOPED_TRACE(c.range.toStdString() + " at " + std::to_string(c.time));
        range->setCurrentText(c.range);
        session.selection()->setCurrentTime(comp, c.time);
        const PlaybackOptions options = panel->playbackOptions();
        EXPECT_EQ(options.range, c.expected);
        EXPECT_EQ(options.compId, comp);
        EXPECT_EQ(options.time, c.time);
        // The span used for "Around Current Time" is 2 s in every case.
        EXPECT_DOUBLE_EQ(options.aroundSeconds, 2.0);
    }

    const struct
    {
        QString item;
        int mode;
        double fps;
    } rates[] = {
        {QStringLiteral("Auto (composition)"), qv::services::PlaybackRateComposition, 15.0},
        {QStringLiteral("Half"), qv::services::PlaybackRateHalf, 15.0},
        {QStringLiteral("24 fps"), qv::services::PlaybackRateCustom, 24.0},
        {QStringLiteral("5 fps"), qv::services::PlaybackRateCustom, 5.0},
    };
    // Each frame rate item maps to a rate mode plus a frames-per-second value; a fixed rate such
    // as "24 fps" reports it as custom.
    for (const auto& c : rates) {
        SCOPED_TRACE(c.item.toStdString());
        frameRate->setCurrentText(c.item);
        ASSERT_EQ(frameRate->currentText(), c.item);
        EXPECT_EQ(panel->playbackOptions().rateMode, c.mode);
        EXPECT_EQ(panel->playbackOptions().customFps, c.fps);
    }

    find<QComboBox>("previewPlayFrom")->setCurrentText(QStringLiteral("Start Of Range"));
    find<QSpinBox>("previewSkip")->setValue(3);
    find<QComboBox>("previewResolution")->setCurrentText(QStringLiteral("Third"));
    click("previewLoop");
    click("previewMute");
    click("previewCacheBeforePlayback");
    const PlaybackOptions options = panel->playbackOptions();
    EXPECT_FALSE(options.fromCurrentTime);
    EXPECT_EQ(options.skip, 3);
    // "Third" gives resolution 3.
    EXPECT_EQ(options.resolution, 3);
    EXPECT_FALSE(options.loop);
    EXPECT_TRUE(options.mute);
    EXPECT_TRUE(options.cacheBeforePlayback);
    // The panel leaves the target size invalid and the client id 0 in its request.
    EXPECT_FALSE(options.targetSize.isValid());
    EXPECT_EQ(options.clientId, 0u);
}

// Play uses the options shown when it is pressed. Changes made while playing reach the engine only
// on the next play, whether through the button or playAction.
TEST_F(PreviewPanelTest, PlayButtonAsksTheEngineAndOptionsWaitForTheNextPlay)
{
    const Id comp = addActiveComp();
    makePanel();
    find<QSpinBox>("previewSkip")->setValue(2);
    EXPECT_EQ(playIcon(), QStringLiteral("play"));

    click("previewPlay");
    EXPECT_TRUE(engine()->isPlaying());
    EXPECT_EQ(engine()->playbackOptions().compId, comp);
    // Waits because the icon is updated after the click returns, not during it.
    QV_WAIT_EQ(playIcon(), QStringLiteral("stop"));

    // A running playback keeps the options it started with.
    find<QSpinBox>("previewSkip")->setValue(5);
    click("previewLoop");
    EXPECT_EQ(engine()->playbackOptions().skip, 2);
    EXPECT_TRUE(engine()->playbackOptions().loop);

    click("previewPlay");
    EXPECT_FALSE(engine()->isPlaying());
    QV_WAIT_EQ(playIcon(), QStringLiteral("play"));

    panel->playAction()->trigger();
    EXPECT_TRUE(engine()->isPlaying());
    EXPECT_EQ(engine()->playbackOptions().skip, 5);
    EXPECT_FALSE(engine()->playbackOptions().loop);
    panel->playAction()->trigger();
    EXPECT_FALSE(engine()->isPlaying());
}

// Audio preview starts from the current time with sound. It turns mute and caching off and reports
// resolution 4 even though Full is shown; range, rate, skip and loop are taken from the panel.
TEST_F(PreviewPanelTest, AudioPreviewPlaysWithSoundFromTheCurrentTimeAndStopsLikePlay)
{
    const Id comp = addActiveComp();
    session.selection()->setCurrentTime(comp, 4.0);
    makePanel();
    find<QComboBox>("previewPlayFrom")->setCurrentText(QStringLiteral("Start Of Range"));
    find<QComboBox>("previewRange")->setCurrentText(QStringLiteral("Entire Duration"));
    find<QComboBox>("previewFrameRate")->setCurrentText(QStringLiteral("12 fps"));
    find<QComboBox>("previewResolution")->setCurrentText(QStringLiteral("Full"));
    find<QSpinBox>("previewSkip")->setValue(1);
    click("previewMute");
    click("previewCacheBeforePlayback");
    click("previewLoop");

    panel->audioPreviewAction()->trigger();
    ASSERT_TRUE(engine()->isPlaying());
    const PlaybackOptions options = engine()->playbackOptions();
    EXPECT_FALSE(options.mute);
    EXPECT_FALSE(options.cacheBeforePlayback);
    EXPECT_EQ(options.resolution, 4);
    EXPECT_TRUE(options.fromCurrentTime);
    EXPECT_EQ(options.time, 4.0);
    // The rest as shown.
    EXPECT_EQ(options.range, qv::services::PlaybackRangeEntireDuration);
    EXPECT_EQ(options.rateMode, qv::services::PlaybackRateCustom);
    EXPECT_EQ(options.customFps, 12.0);
    EXPECT_EQ(options.skip, 1);
    EXPECT_FALSE(options.loop);
    // The panel itself still shows its own options.
    EXPECT_TRUE(find<QToolButton>("previewMute")->isChecked());

    panel->audioPreviewAction()->trigger();
    EXPECT_FALSE(engine()->isPlaying());
}

// Transport buttons and the play and audio preview actions are enabled only while an active
// composition exists. Option widgets and purges stay enabled throughout.
TEST_F(PreviewPanelTest, TransportNeedsAnActiveCompositionOptionsAndPurgesDoNot)
{
    makePanel();
    const auto expectTransport = [this](bool enabled) {
        for (const char* name : transportNames)
            EXPECT_EQ(find<QToolButton>(name)->isEnabled(), enabled) << name;
        EXPECT_EQ(panel->playAction()->isEnabled(), enabled);
        EXPECT_EQ(panel->audioPreviewAction()->isEnabled(), enabled);
        for (const char* name :
             {"previewLoop", "previewMute", "previewRange", "previewPlayFrom", "previewFrameRate", "previewSkip",
              "previewResolution", "previewCacheBeforePlayback", "previewPurgeAll", "previewPurgeCache"})
            EXPECT_TRUE(find<QWidget>(name)->isEnabled()) << name;
        EXPECT_TRUE(panel->purgeAllAction()->isEnabled());
        EXPECT_TRUE(panel->purgeImageCacheAction()->isEnabled());
    };
    expectTransport(false);
    // Disabled buttons and actions do nothing; the play shortcut neither.
    panel->playAction()->trigger();
    EXPECT_FALSE(engine()->isPlaying());

    const Id comp = addActiveComp();
    expectTransport(true);
    // Deleting the active composition must disable the transport again.
    session.project()->deleteItems({comp}, true);
    ASSERT_EQ(session.project()->snapshot().compositionById(comp), nullptr);
    expectTransport(false);

    // A panel without a session does nothing and reports nothing freed.
    PreviewPanel loose;
    EXPECT_FALSE(loose.playAction()->isEnabled());
    loose.togglePlayback();
    loose.stepFrame(1);
    EXPECT_EQ(loose.purgeAllMemory(), 0);
    EXPECT_EQ(loose.playbackOptions().compId, 0);
    EXPECT_TRUE(recorded.statuses.isEmpty());
}

// Four purges run here: purge all from its button, purgeImageCache called directly, then the image
// cache and all memory actions. Each adds one status, so four in all.
TEST_F(PreviewPanelTest, PurgesReportWhatTheyFreed)
{
    makePanel();
    click("previewPurgeAll");
    // With nothing cached yet, purge all still reports, with 0 KB freed.
    EXPECT_EQ(recorded.statuses, QStringList{QStringLiteral("Purged all memory: 0 KB freed")});

    // Something cached: a played frame of a composition.
    const Id comp = addActiveComp();
    find<QComboBox>("previewResolution")->setCurrentText(QStringLiteral("Full"));
    click("previewPlay");
    // Plays at full resolution until the engine's cache holds some bytes, waiting up to 15 s, then
    // stops playback so the purge has nothing in use.
    ASSERT_TRUE(QTest::qWaitFor([this] { return engine()->cacheStats().bytesUsed > 0; }, 15000));
    click("previewPlay");
    ASSERT_FALSE(engine()->isPlaying());
    const qint64 freed = panel->purgeImageCache();
    EXPECT_GT(freed, 0);
    EXPECT_EQ(recorded.statuses.last(),
              QStringLiteral("Purged the image cache: %1 freed").arg(qv::ui::formatByteSize(freed)));
    // Purging the image cache must leave the composition itself in the project.
    EXPECT_NE(session.project()->snapshot().compositionById(comp), nullptr);

    // A decoded clip keeps its reader: the image cache purge leaves it, purging all memory lets it go.
    qv::model::Item clip;
    clip.id = 900;
    clip.type = qv::model::ItemTypeFootage;
    clip.footage.kind = qv::model::FootageKindVideo;
    clip.footage.path = environment.root() + QStringLiteral("/clip.mp4");
    clip.footage.width = 64;
    clip.footage.height = 48;
    clip.footage.frameRate = {30, 1};
    clip.footage.hasVideo = true;
    ASSERT_TRUE(qv::test::writeVideo(clip.footage.path, {}));
    qv::services::FootageProviderImpl* provider = session.footageManager()->provider();
    EXPECT_FALSE(provider->frame(clip, 0.0, QSize(64, 48), nullptr).isNull());
    // Decoding one frame leaves one idle reader for the file in the provider.
    ASSERT_EQ(qv::services::detail::idleReaders(*provider, clip.footage.path), 1);
    panel->purgeImageCacheAction()->trigger();
    // The image cache purge keeps the idle reader; only purging all memory releases it.
    EXPECT_EQ(qv::services::detail::idleReaders(*provider, clip.footage.path), 1);
    panel->purgeAllAction()->trigger();
    EXPECT_EQ(qv::services::detail::idleReaders(*provider, clip.footage.path), 0);
    EXPECT_TRUE(recorded.statuses.last().startsWith(QStringLiteral("Purged all memory: ")));
    EXPECT_EQ(recorded.statuses.size(), 4);
}

TEST_F(PreviewPanelTest, MenuItemsAndShortcuts)
{
    makePanel();
    EXPECT_EQ(panel->id(), QStringLiteral("preview"));
    EXPECT_EQ(panel->defaultArea(), int(Qt::RightDockWidgetArea));
    const QList<qv::ui::PanelMenuItem> items = panel->menuItems();
    const struct
    {
        const char* menu;
        const char* submenu;
        const char* action;
        const char* text;
        QKeySequence shortcut;
    } expected[] = {
        {"Composition", "Preview", "panels.playPreview", "Play Current Preview",
         QKeySequence(Qt::KeypadModifier | Qt::Key_0)},
        {"Composition", "Preview", "panels.audioPreview", "Audio Preview",
         QKeySequence(Qt::KeypadModifier | Qt::Key_Period)},
        {"Edit", "Purge", "panels.purgeAllMemory", "All Memory", QKeySequence()},
        {"Edit", "Purge", "panels.purgeImageCache", "Image Cache", QKeySequence()},
    };
    // Exactly four entries in this order, each owned by the panel: two under Composition > Preview
    // with keypad shortcuts, two under Edit > Purge without shortcuts.
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].action);
        EXPECT_EQ(items[i].menu, QLatin1String(expected[i].menu));
        EXPECT_EQ(items[i].submenu, QLatin1String(expected[i].submenu));
        ASSERT_NE(items[i].action, nullptr);
        EXPECT_EQ(items[i].action->objectName(), QLatin1String(expected[i].action));
        EXPECT_EQ(items[i].action->text(), QLatin1String(expected[i].text));
        EXPECT_EQ(items[i].action->shortcut(), expected[i].shortcut);
        EXPECT_EQ(items[i].action->parent(), panel.get());
    }

    QComboBox* frameRate = find<QComboBox>("previewFrameRate");
    // The frame rate list has 11 items, item 2 being "60 fps". Its item data is a double, while
    // resolution item data is an int.
    ASSERT_EQ(frameRate->count(), 11);
    EXPECT_EQ(frameRate->itemText(2), QStringLiteral("60 fps"));
    EXPECT_EQ(frameRate->itemData(1).typeId(), QMetaType::Double);
    EXPECT_EQ(find<QComboBox>("previewResolution")->itemData(4).typeId(), QMetaType::Int);
    for (const char* name : transportNames)
        EXPECT_EQ(find<QToolButton>(name)->size(), QSize(30, 26)) << name;
}

} // namespace
