// The info panel: the pointer readout bound to the window's viewer info hub, the layer and composition texts in
// frames and timecode, and the playback and cache lines.
#include "ui/panels/info_panel.h"

#include "model/composition.h"
#include "model/document/layer_placement.h"
#include "model/document/project.h"
#include "model/document/selection.h"
#include "model/timecode.h"
#include "services/preview_playback.h"
#include "support/ui_fixtures.h"
#include "support/wait_conditions.h"

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace info_panel_test {

// Stands in for the viewer's hub: the panel knows it only by its name and its signals' signatures.
class PixelSource : public QObject
{
    Q_OBJECT

public:
    // Every instance takes the hub's object name when it is built, so the first hub and any
    // replacement made later both answer the panel's lookup.
    explicit PixelSource(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("viewerInfoHub")); }

    // These helpers emit the hub's signals directly, and each test reads the labels right after,
    // with no turn of the event loop, so the labels must change within the emit itself.
    void setPixel(QPointF position, const QColor& color, bool inside) { emit pixelChanged(position, color, inside); }
    void clearPixel() { emit pixelCleared(); }

signals:
    void somethingElse(int value);
    void pixelChanged(QPointF position, QColor color, bool insidePicture);
    void pixelCleared();
};

namespace {

using qv::model::Id;
using qv::ui::InfoPanel;

// The placeholder texts shown when no pixel is known: before the first signal, after pixelCleared,
// and (for the position) when a point lies outside the picture.
const QString emDashColor = QStringLiteral("R \u2014   G \u2014   B \u2014   A \u2014");
const QString emDashPosition = QStringLiteral("X \u2014   Y \u2014");

class InfoPanelTest : public qv::test::UiSessionTest
{
protected:
    void SetUp() override
    {
        UiSessionTest::SetUp();
        // The panel searches this widget's descendants for the hub, so every PixelSource in these
        // tests is parented, directly or through another object, under host.
        context.host = &host;
    }

    // Binds the panel to the fixture's context and waits until its window is exposed; an ASSERT
    // failure here only returns from makePanel, so the calling test carries on.
    void makePanel()
    {
        panel = std::make_unique<InfoPanel>();
        panel->setContext(context);
        panel->widget()->resize(300, 260);
        panel->widget()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->widget()));
    }

    // Creates a 640 x 360 composition named Main and makes it the active one, which the layer line
    // describes while no layer is selected; startTimecode shifts the timecode texts.
    Id addComp(double startTimecode = 0.0)
    {
        qv::model::CompSettings settings;
        settings.name = QStringLiteral("Main");
        settings.size = QSize(640, 360);
        settings.startTimecode = startTimecode;
        const Id comp = session.project()->newComposition(settings, 0);
        session.selection()->setActiveComp(comp);
        return comp;
    }

    // Adds a 10 x 10 red solid and sets its in and out points in seconds; EXPECT is used because
    // ASSERT cannot appear in a function that returns a value.
    Id addSolid(Id comp, const QString& name, double in, double out)
    {
        const Id layer =
            session.project()->addSolidLayer(comp, name, QSize(10, 10), Qt::red, qv::model::LayerPlacement());
        EXPECT_TRUE(session.project()->setLayerInPoint(comp, layer, in));
        EXPECT_TRUE(session.project()->setLayerOutPoint(comp, layer, out));
        return layer;
    }

    // Reads a label by object name from anywhere in the panel's widget tree.
    QString text(const char* name) const
    {
        return panel->widget()->findChild<QLabel*>(QString::fromLatin1(name))->text();
    }

    QWidget host;
    std::unique_ptr<InfoPanel> panel;
};

TEST_F(InfoPanelTest, PointerReadoutFollowsTheHubAndClearsToDashes)
{
    // Deeper than a direct child: the panel searches the whole host.
    QObject dock(&host);
    // The hub exists before makePanel, so the panel binds it as soon as the context is set, and
    // the readout still starts as dashes.
    auto* hub = new PixelSource(&dock);
    makePanel();
    EXPECT_EQ(text("infoColor"), emDashColor);

    // The position keeps one decimal (7 is shown as 7.0), and the colour lists all four channels,
    // alpha included.
    hub->setPixel(QPointF(10.5, 7), QColor(255, 128, 0, 255), true);
    EXPECT_EQ(text("infoColor"), QStringLiteral("R 255   G 128   B 0   A 255"));
    EXPECT_EQ(text("infoPosition"), QStringLiteral("X 10.5   Y 7.0"));

    hub->clearPixel();
    EXPECT_EQ(text("infoColor"), emDashColor);
    EXPECT_EQ(text("infoPosition"), emDashPosition);

    // Outside the picture there is no colour: the readout is empty again.
    hub->setPixel(QPointF(3, 4), QColor(1, 2, 3), true);
    // A point outside the picture that follows one inside still sends the position back to dashes.
    hub->setPixel(QPointF(-5, 4), QColor(), false);
    EXPECT_EQ(text("infoPosition"), emDashPosition);
}

TEST_F(InfoPanelTest, ADestroyedHubIsReplacedByTheTimer)
{
    auto* first = new PixelSource(&host);
    makePanel();
    first->setPixel(QPointF(1, 2), QColor(1, 1, 1), true);
    EXPECT_EQ(text("infoColor"), QStringLiteral("R 1   G 1   B 1   A 255"));
    // Deleting the bound hub leaves the panel without a source; the replacement carries the same
    // object name but starts out unconnected.
    delete first;
    auto* next = new PixelSource(&host);
    // Only the refresh timer binds a hub made after the panel connected.
    const auto published = [&] {
        next->setPixel(QPointF(1, 2), QColor(9, 8, 7), true);
        return text("infoColor") == QStringLiteral("R 9   G 8   B 7   A 255");
    };
    // The condition emits anew on each check, so it holds on the first check after the timer has
    // bound the new hub; the wait allows 3000 ms.
    EXPECT_FALSE(published());
    QV_WAIT_TRUE_WITHIN(published(), 3000);
}

TEST_F(InfoPanelTest, LayerTextsInFramesAndTimecode)
{
    // At 30 fps Back runs from 1 s to 3 s: 60 frames long, in at frame 30 and out at frame 90; the
    // frame counts ignore the 3600 s start.
    const Id comp = addComp(3600.0);
    const Id back = addSolid(comp, QStringLiteral("Back"), 1.0, 3.0);
    const Id front = addSolid(comp, QStringLiteral("Front"), 0.0, 2.0);
    uiState.setShowTimecode(false);
    makePanel();

    // With no layer selected the line describes the active composition; addComp sets no rate, so
    // the 30 fps comes from the settings' default.
    EXPECT_EQ(text("infoLayer"), QStringLiteral("Main\n640 x 360, 30 fps"));

    session.selection()->setLayers({back});
    EXPECT_EQ(text("infoLayer"), QStringLiteral("Back\nDuration 60\nIn 30   Out 90"));

    session.selection()->setLayers({back, front});
    // With two layers selected only the first is described, and the count of the others follows
    // its name.
    EXPECT_EQ(text("infoLayer"), QStringLiteral("Back  (+1 more)\nDuration 60\nIn 30   Out 90"));

    uiState.setShowTimecode(true);
    const qv::model::FrameRate rate{30, 1};
    // In timecode the duration gets no offset, while in and out are shifted by the composition's
    // 3600 s start.
    EXPECT_EQ(text("infoLayer"), QStringLiteral("Back  (+1 more)\nDuration %1\nIn %2   Out %3")
                                     .arg(qv::model::formatTimecode(2.0, rate, 0.0),
                                          qv::model::formatTimecode(1.0, rate, 3600.0),
                                          qv::model::formatTimecode(3.0, rate, 3600.0)));
    // Back's in point, 1 s after a 3600 s start, reads as the plain timecode of 3601 s.
    EXPECT_TRUE(text("infoLayer").contains(qv::model::formatTimecode(3601.0, rate)));
}

TEST_F(InfoPanelTest, WithoutCompositionOrSessionNoLayerIsShown)
{
    makePanel();
    EXPECT_EQ(text("infoLayer"), QStringLiteral("No layer selected"));
    EXPECT_EQ(text("infoPlayback"), QStringLiteral("Preview stopped"));
    // Only the frame count that ends the cache text's first line is checked, so the rest of that
    // line may vary.
    EXPECT_EQ(text("infoCache").section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(", "), -1),
              QStringLiteral("0 frames"));

    // A panel never given a context still names no layer, but it leaves the playback and cache
    // lines empty.
    InfoPanel loose;
    EXPECT_EQ(loose.widget()->findChild<QLabel*>(QStringLiteral("infoLayer"))->text(),
              QStringLiteral("No layer selected"));
    EXPECT_TRUE(loose.widget()->findChild<QLabel*>(QStringLiteral("infoPlayback"))->text().isEmpty());
    EXPECT_TRUE(loose.widget()->findChild<QLabel*>(QStringLiteral("infoCache"))->text().isEmpty());
}

TEST(InfoPanelPlaybackTest, PlaybackLineFromStateAndRates)
{
    struct Case
    {
        bool playing;
        int state;
        double compFps;
        double fps;
        const char* expected;
    };
    // Stopped and caching ignore the rates. Measuring 29.97 against 30 counts as real time and
    // prints one decimal, while 20 against 30 does not and prints the target with two. A
    // composition rate of 0 leaves the measured rate shown as real time.
    const Case cases[] = {
        {false, qv::services::PlaybackStopped, 30.0, 0.0, "Preview stopped"},
        {true, qv::services::PlaybackCaching, 30.0, 0.0, "Caching frames\u2026"},
        {true, qv::services::PlaybackPlaying, 30.0, 29.97, "Playing 30.0 fps (real time)"},
        {true, qv::services::PlaybackPlaying, 30.0, 20.0, "Playing 20.0 of 30.00 fps (not real time)"},
        {true, qv::services::PlaybackPlaying, 0.0, 12.0, "Playing 12.0 fps (real time)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InfoPanel::playbackText(c.playing, c.state, c.compFps, c.fps), QString::fromUtf8(c.expected));
}

} // namespace
} // namespace info_panel_test

#include "info_panel_test.moc"
