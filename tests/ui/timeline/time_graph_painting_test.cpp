/*
 * Checks what the timeline's time graph paints by rendering it into an RGB32 image and comparing
 * pixels with theme colours, or with reference images drawn through QPainter using the same fonts
 * and text rectangles. The fixture builds on the shared timeline fixture's controller and sample
 * project. It sizes the widget and the controller's viewport together so the view fits the
 * composition, then edits layers, composition settings or expressions through the project before
 * each shot. The tick-step and ruler-label functions are checked directly against tables of cases.
 * A waveform subclass expands the audio layer's rows and feeds peaks through the footage manager's
 * waveformReady signal.
 */
#include "ui/timeline/time_graph.h"

#include "media/audio_reader.h"
#include "model/composition.h"
#include "model/document/project.h"
#include "model/frame_rate.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property.h"
#include "model/property_ref.h"
#include "services/footage_manager.h"
#include "support/timeline_fixture.h"
#include "ui/kit/theme.h"
#include "ui/kit/ui_state.h"
#include "ui/timeline/timeline_controller.h"
#include "ui/timeline/timeline_painting.h"
#include "ui/timeline/timeline_row.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace time_graph_painting_test {
namespace {

using namespace qv;
using model::Id;
namespace Theme = ui::Theme;
using ui::TimeGraph;
using ui::TlRow;

// The ruler band's height; row content coordinates are shifted down by it to get widget
// coordinates, and the viewport is that much shorter than the widget.
constexpr int header = TimeGraph::headerHeight;

QColor role(Theme::Role r)
{
    return Theme::color(r);
}

// The background of rows below a layer row: three parts panel to two parts row colour.
QColor childBackground()
{
    // Each channel is truncated by integer division, e.g. a panel red of 40 and a row red of 50
    // give (120 + 100) / 5 = 44.
    const QColor a = role(Theme::panel);
    const QColor b = role(Theme::timelineRow);
    return QColor((3 * a.red() + 2 * b.red()) / 5, (3 * a.green() + 2 * b.green()) / 5,
                  (3 * a.blue() + 2 * b.blue()) / 5);
}

// The first pixel of the rectangle that is not the colour, or a null point.
QPoint firstOther(const QImage& image, const QRect& r, const QColor& color)
{
    // Scans row by row, left to right, so the point returned is the topmost mismatch and, within
    // that row, the leftmost.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixel(x, y) != color.rgb())
                return {x, y};
        }
    }
    // A default QPoint is (0, 0), so a real mismatch at the image origin looks the same as no
    // mismatch.
    return {};
}

bool isPlain(const QImage& image, const QRect& r, const QColor& color)
{
    // The extra top-left check covers the case above: if firstOther returned (0, 0) because of a
    // genuine mismatch, isNull alone would wrongly report the rectangle as plain.
    return firstOther(image, r, color).isNull() && image.pixel(r.topLeft()) == color.rgb();
}

// Exact RGB comparison over the rectangle only; both images must contain it.
bool samePixels(const QImage& a, const QImage& b, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

class TimeGraphPaintingTest : public test::TimelineTest
{
protected:
    void SetUp() override
    {
        TimelineTest::SetUp();
        // If the base setup failed, the controller may be unusable, so the graph is not built.
        if (HasFatalFailure())
            return;
        graph = std::make_unique<TimeGraph>(controller.get());
        // At 1000 px the sample composition comes out at 100 px/s, which the tests below rely on,
        // e.g. 4.4 s at x 440.
        setWidth(1000);
    }

    void TearDown() override
    {
        // The graph is destroyed before the base teardown so it never outlives the controller it
        // was built on.
        graph.reset();
        TimelineTest::TearDown();
    }

    // The widget and the controller's viewport at that width; the view fits the composition.
    void setWidth(int width)
    {
        graph->resize(width, 500);
        // Only the area below the ruler band holds rows, hence the viewport height of 500 minus
        // the header.
        controller->setViewportSize(width, 500 - header);
        controller->setZoom(0.0, 0.0);
        // Scrolling to time 0 puts the composition start at x 0, so x is simply time times pixels
        // per second.
        controller->setScrollTime(0.0);
    }

    // The time graph alone: the hosted children are other widgets' business.
    QImage shot() const
    {
        QImage image(graph->size(), QImage::Format_RGB32);
        // Magenta fill makes any pixel the graph leaves unpainted stand out. The render flags omit
        // DrawChildren, so hosted widgets such as the graph editor are left out of the image.
        image.fill(Qt::magenta);
        graph->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }

    int rowOf(Id layer, const QString& path = QString(), int kind = TlRow::Layer)
    {
        // Rows are rebuilt first because an edit or expansion may have changed the row list. A
        // missing row records a failure but still returns -1.
        controller->rebuildRows();
        const int index = controller->rowIndex(layer, path, kind);
        EXPECT_NE(index, -1) << path.toStdString();
        return index;
    }

    // Content y minus the vertical scroll plus the header gives the row's top in widget
    // coordinates.
    int rowTop(int index) const { return controller->rows().at(index).y - controller->scrollY() + header; }

    bool editLayer(Id layer, const std::function<void(model::Layer&)>& fn)
    {
        // The callback always accepts the edit; the result is whatever the project returns for it.
        return project().editLayer(sample.mainComp, layer, QStringLiteral("Edit"), [&](model::Layer& l) {
            fn(l);
            return true;
        });
    }

    bool setCompSettings(const model::FrameRate& rate, double duration, double startTimecode)
    {
        model::CompSettings settings;
        settings.name = QStringLiteral("Main");
        settings.frameRate = rate;
        settings.duration = duration;
        settings.startTimecode = startTimecode;
        return project().setCompositionSettings(sample.mainComp, settings);
    }

    // The outline's size filled with a colour, then painted over as the time graph would.
    QImage reference(const QColor& fill, const std::function<void(QPainter&)>& paint) const
    {
        // Same size and format as a shot, with the UI font preset so text drawn by the callback
        // matches the graph's default unless the callback sets another font.
        QImage image(graph->size(), QImage::Format_RGB32);
        image.fill(fill);
        QPainter p(&image);
        p.setFont(Theme::uiFont());
        paint(p);
        return image;
    }

    std::unique_ptr<TimeGraph> graph;
};

TEST_F(TimeGraphPaintingTest, WithoutACompositionOnlyTheBackgroundAndAnEmptyHeaderShow)
{
    // A controller with no composition open.
    ui::TimelineController bare;
    TimeGraph empty(&bare);
    empty.resize(600, 300);
    // This image is not pre-filled, so the checks below also prove that the render covered every
    // pixel.
    QImage image(empty.size(), QImage::Format_RGB32);
    empty.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);

    // No ticks, labels, work area or current-time line anywhere.
    EXPECT_TRUE(isPlain(image, QRect(0, 0, 600, header), role(Theme::timelineRuler)));
    EXPECT_TRUE(isPlain(image, QRect(0, header, 600, 300 - header), role(Theme::timelineRow)));
}

TEST_F(TimeGraphPaintingTest, TheCurrentTimeLineStopsAtTheHeaderWhileTheGraphEditorIsOn)
{
    // On a frame (25 fps), clear of the markers at 1, 3 and 6 s and their comments.
    controller->setCurrentTime(4.4);
    // 4.4 s at 100 px/s.
    const int x = 440;
    const QColor line = role(Theme::currentTime);

    QImage image = shot();
    EXPECT_EQ(image.pixelColor(x, 30), line);
    EXPECT_EQ(image.pixelColor(x, 495), line);

    controller->setGraphEditorVisible(true);
    image = shot();
    EXPECT_EQ(image.pixelColor(x, 30), line);
    // With the graph editor on, the line still crosses the ruler band down to just above the rows
    // area.
    EXPECT_EQ(image.pixelColor(x, 51), line);
    // The rows area is left to the graph editor.
    EXPECT_TRUE(isPlain(image, QRect(0, header, 1000, 500 - header), role(Theme::timelineRow)))
        << "first other pixel at "
        << firstOther(image, QRect(0, header, 1000, 500 - header), role(Theme::timelineRow)).y();
}

TEST_F(TimeGraphPaintingTest, TickStepsFollowTheZoom)
{
    const struct
    {
        double fps;
        double pixelsPerSecond;
        int major;
        int minor;
    } cases[] = {
        // 300 frames are 100 px where 150 would be 50; a tenth of that is 10 px.
        {30, 10, 300, 30},
        // Deep zoom: single frames are 48 px; 2 frames do not divide the second at 25 fps, 5 do.
        {25, 1200, 5, 1},
        // 10 frames would reach 100 px but do not divide 25: the whole second, in fifths.
        {25, 250, 25, 5},
        // 10 frames are 90 px; single frames still get 9 px.
        {30, 270, 10, 1},
        // 24 frames are 100 px; quarters of them 25 px, as tenths and fifths do not divide 24.
        {24000.0 / 1001.0, 100, 24, 6},
        // Nothing reaches 84 px: the widest step, an hour, and no minor ticks since even halves are under 6 px.
        {30, 0.001, 108000, 108000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps at " << c.pixelsPerSecond << " px/s");
        // Steps are counted in frames, with the frame duration passed alongside the rate; the pair
        // holds the major step first and the minor step second.
        const QPair<int, int> steps = TimeGraph::tickSteps(c.fps, 1.0 / c.fps, c.pixelsPerSecond);
        EXPECT_EQ(steps.first, c.major);
        EXPECT_EQ(steps.second, c.minor);
    }
}

TEST_F(TimeGraphPaintingTest, TickStepsDivideTheSecondOrSpanWholeSeconds)
{
    const double rates[] = {24000.0 / 1001.0, 24, 25, 30000.0 / 1001.0, 30, 50, 60};
    const double zooms[] = {0.5, 6, 40, 100, 250, 420, 700, 1500, 4000};
    for (const double rate : rates) {
        // Labels and divisibility use the rounded rate, so 23.976 counts as 24 and 29.97 as 30.
        const int fps = int(std::lround(rate));
        for (const double pixelsPerSecond : zooms) {
            SCOPED_TRACE(testing::Message() << rate << " fps at " << pixelsPerSecond << " px/s");
            const auto [major, minor] = TimeGraph::tickSteps(rate, 1.0 / rate, pixelsPerSecond);
            const double frameWidth = pixelsPerSecond / rate;
            ASSERT_GT(major, 0);
            ASSERT_GT(minor, 0);
            EXPECT_EQ(major % minor, 0);
            // Labels need 84 px between them. For example, at 25 fps and 250 px/s a frame is 10
            // px; 1 frame is 10 px and 5 frames are 50 px, so 25 frames (250 px) is the shortest
            // divisor of the second that fits.
            EXPECT_GE(major * frameWidth, 84.0);
            if (major <= fps) {
                EXPECT_EQ(fps % major, 0) << major;
                // No shorter step that divides the second would keep the labels apart.
                for (int d = 1; d < major; ++d)
                    EXPECT_FALSE(fps % d == 0 && d * frameWidth >= 84.0) << d;
                // Every second is labelled, and the frame labels run upwards within it.
                QStringList labels;
                // Because the major step divides the second here, stepping from frame 0 lands
                // exactly on frame 2 × fps, e.g. 0, 5, …, 50 at 25 fps with a step of 5.
                for (qint64 frame = 0; frame <= 2 * fps; frame += major)
                    labels << TimeGraph::rulerLabel(frame, fps, true);
                EXPECT_TRUE(labels.contains(QStringLiteral("01s"))) << labels.join(u' ').toStdString();
                EXPECT_EQ(labels.last(), QStringLiteral("02s"));
            } else {
                EXPECT_EQ(major % fps, 0) << major;
                // Steps longer than a second are only used when a whole second is too narrow to
                // hold a label.
                EXPECT_LT(fps * frameWidth, 84.0);
            }
        }
    }
}

TEST_F(TimeGraphPaintingTest, RulerAtTwentyFiveFramesLabelsWholeSecondsAndFollowsTheStartTimecode)
{
    const QColor ruler = role(Theme::timelineRuler);
    const struct
    {
        double startTimecode;
        QList<QPair<int, const char*>> labels;
        QList<int> unlabelled;
    } cases[] = {
        // 250 px/s: ten frames would be 100 px, but the labels fall on the second, ticks every fifth of it.
        {0.0, {{0, "00s"}, {250, "01s"}, {500, "02s"}, {750, "03s"}}, {100, 200, 300}},
        // Frame 0 shows as 13: the second's label sits 12 frames in.
        {0.52, {{120, "01s"}, {370, "02s"}}, {0, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startTimecode);
        // Four seconds across 1000 px give the 250 px/s checked next.
        ASSERT_TRUE(setCompSettings({25, 1}, 4.0, c.startTimecode));
        setWidth(1000);
        ASSERT_DOUBLE_EQ(controller->pixelsPerSecond(), 250.0);
        // 3.98 s × 250 px/s puts the current-time line at x 995, clear of every probed column.
        controller->setCurrentTime(3.98);
        const QImage image = shot();
        for (const auto& [x, text] : c.labels) {
            SCOPED_TRACE(text);
            // A major tick is a text-dim column from y 10 to y 21.
            EXPECT_TRUE(isPlain(image, QRect(x, 10, 1, 12), role(Theme::textDim)));
            const QRect r(x + 4, 0, 80, 10);
            const QImage expected = reference(ruler, [&](QPainter& p) {
                p.setFont(Theme::smallFont());
                p.setPen(role(Theme::text));
                // The label sits 4 px right of its tick in a 14 px tall box. Only the top 10 rows
                // of that box are compared.
                p.drawText(QRect(x + 4, 0, 80, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           QString::fromLatin1(text));
            });
            EXPECT_TRUE(samePixels(image, expected, r));
        }
        // No major tick there, so no label either.
        for (const int x : c.unlabelled) {
            SCOPED_TRACE(x);
            // Minor ticks start lower down (at y 17 in the next test), so ruler colour at y 12
            // means there is no major tick here.
            EXPECT_EQ(image.pixel(x, 12), ruler.rgb());
        }
    }
}

TEST_F(TimeGraphPaintingTest, RulerLabelsInTimecodeAndInFrames)
{
    const struct
    {
        qint64 frame;
        int fps;
        bool timecode;
        const char* text;
    } cases[] = {
        {0, 30, true, "00s"},        {300, 30, true, "10s"},        {1800, 30, true, "1:00s"},
        {18300, 30, true, "10:10s"}, {7, 30, true, "07f"},          {30 * 3723, 30, true, "1:02:03"},
        {25, 25, false, "00025"},    {123456, 25, false, "123456"},
    };
    // In timecode mode, 1800 frames at 30 fps is 60 s, giving "1:00s". 30 × 3723 frames is 1 h 2
    // min 3 s, giving "1:02:03". Frame 7 is not on a second, so it shows as frames, "07f". Frames
    // mode pads to five digits, "00025", and longer counts print in full.
    for (const auto& c : cases)
        EXPECT_EQ(TimeGraph::rulerLabel(c.frame, c.fps, c.timecode), QString::fromLatin1(c.text)) << c.frame;
}

TEST_F(TimeGraphPaintingTest, RulerDrawsTicksAndLabelsAtThirtyFramesAndTenPixelsPerSecond)
{
    // Two minutes over 1200 pixels: 10 px/s at fit.
    ASSERT_TRUE(setCompSettings({30, 1}, 120.0, 0.0));
    // 120 s across 1200 px gives 10 px/s: majors every 300 frames (10 s, 100 px) and minors every
    // 30 frames (1 s, 10 px).
    setWidth(1200);
    ASSERT_DOUBLE_EQ(controller->pixelsPerSecond(), 10.0);
    controller->setCurrentTime(119.0);
    const QImage image = shot();
    const QColor ruler = role(Theme::timelineRuler);
    QColor minor = role(Theme::textDim);
    minor.setAlpha(130);
    // The minor tick colour is text-dim at alpha 130 blended over the ruler. Painting one pixel of
    // it onto a ruler-filled reference yields the exact blended RGB to expect.
    const QImage blended = reference(ruler, [&](QPainter& p) { p.fillRect(0, 0, 1, 1, minor); });

    // Major ticks every 100 px, minor ones every 10 px.
    for (const int x : {0, 100, 600}) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(isPlain(image, QRect(x, 10, 1, 12), role(Theme::textDim)));
    }
    for (const int x : {10, 50, 590}) {
        SCOPED_TRACE(x);
        // A minor tick leaves y 16 untouched and fills y 17 to y 21.
        EXPECT_EQ(image.pixel(x, 16), ruler.rgb());
        EXPECT_TRUE(isPlain(image, QRect(x, 17, 1, 5), blended.pixelColor(0, 0)));
    }
    // Between ticks, x 5 to 9 holds only ruler colour.
    EXPECT_TRUE(isPlain(image, QRect(5, 17, 5, 5), ruler));

    const struct
    {
        int x;
        const char* text;
    } labels[] = {{0, "00s"}, {100, "10s"}, {600, "1:00s"}};
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text);
        const QRect r(label.x + 4, 0, 80, 10);
        const QImage expected = reference(ruler, [&](QPainter& p) {
            p.setFont(Theme::smallFont());
            p.setPen(role(Theme::text));
            p.drawText(QRect(label.x + 4, 0, 80, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromLatin1(label.text));
        });
        EXPECT_FALSE(isPlain(image, r, ruler));
        EXPECT_TRUE(samePixels(image, expected, r));
    }
}

TEST_F(TimeGraphPaintingTest, FramesLabelsCountFromTheStartTimecode)
{
    ASSERT_TRUE(setCompSettings({25, 1}, 10.0, 1.0));
    // Switches the ruler to frame counts instead of timecode.
    uiState.setShowTimecode(false);
    // 9 s is x 900 at 100 px/s, away from the label at x 4.
    controller->setCurrentTime(9.0);
    const QImage image = shot();
    const QRect r(4, 0, 80, 10);
    const QImage expected = reference(role(Theme::timelineRuler), [&](QPainter& p) {
        p.setFont(Theme::smallFont());
        p.setPen(role(Theme::text));
        // A start timecode of 1 s at 25 fps makes the first frame read 25.
        p.drawText(QRect(4, 0, 80, 14), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("00025"));
    });
    EXPECT_TRUE(samePixels(image, expected, r));
}

TEST_F(TimeGraphPaintingTest, InAndOutOnOnePixelStillGiveATwoPixelBar)
{
    // 100 px/s: both ends round to x 300.
    ASSERT_TRUE(editLayer(sample.plainLayer, [](model::Layer& l) {
        l.in = 3.0;
        // 3.004 s is 300.4 px, which rounds to 300, the same pixel as the in point.
        l.out = 3.004;
        // With markers cleared, nothing else is drawn in the row.
        l.markers.clear();
    }));
    controller->setCurrentTime(9.0);
    const int top = rowTop(rowOf(sample.plainLayer));
    const QImage image = shot();
    // The row's background is sampled at x 700, well past the layer's bar.
    const QColor background = image.pixelColor(700, top + 10);
    EXPECT_EQ(image.pixelColor(299, top + 10), background);
    EXPECT_NE(image.pixelColor(300, top + 10), background);
    EXPECT_NE(image.pixelColor(301, top + 10), background);
    EXPECT_EQ(image.pixelColor(302, top + 10), background);
}

TEST_F(TimeGraphPaintingTest, TheSourceExtentIsHatchedOnlyForTrimmedTimedSources)
{
    // 100 px/s; each layer plays from 0.5 s to 1.5 s of its source, starting at 0.
    const struct
    {
        const char* name;
        Id layer;
        bool remap;
        bool hatched;
    } cases[] = {
        {"footage", sample.footageLayer, false, true},
        {"time-remapped footage", sample.footageLayer, true, false},
        {"still", sample.plainLayer, false, false},
    };
    controller->setCurrentTime(9.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(editLayer(c.layer, [&](model::Layer& l) {
            l.startTime = 0.0;
            l.in = 0.5;
            l.out = 1.5;
            // With stretch at 100, source and composition time run 1:1, so the bar spans x 50 to
            // 150.
            l.stretch = 100.0;
            l.timeRemapEnabled = c.remap;
            l.markers.clear();
        }));
        const int top = rowTop(rowOf(c.layer));
        const QImage image = shot();
        const QColor background = image.pixelColor(700, top + 6);
        // Left and right of the bar (50 to 150), inside the 2-second clip.
        EXPECT_EQ(image.pixelColor(20, top + 6) != background, c.hatched);
        EXPECT_EQ(image.pixelColor(180, top + 6) != background, c.hatched);
        // x 250 is past the clip's 2 s source, so it is never hatched.
        EXPECT_EQ(image.pixelColor(250, top + 6), background);
    }
}

class TimeGraphWaveformTest : public TimeGraphPaintingTest
{
protected:
    void SetUp() override
    {
        TimeGraphPaintingTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both the layer and its "audio" group must be expanded before the waveform row exists.
        controller->setExpanded(sample.audioLayer, QString(), true, false);
        controller->setExpanded(sample.audioLayer, QStringLiteral("audio"), true, false);
        // Keeps the current-time line at x 900, away from the waveform probes.
        controller->setCurrentTime(9.0);
    }

    int waveformTop() { return rowTop(rowOf(sample.audioLayer, QStringLiteral("audio.waveform"), TlRow::Waveform)); }
};

TEST_F(TimeGraphWaveformTest, ASourceWithoutSoundReadsNoWaveform)
{
    ASSERT_TRUE(editLayer(sample.audioLayer, [&](model::Layer& l) { l.source = sample.solidItem; }));
    const int top = waveformTop();
    const QImage image = shot();
    // Only the top 45 rows of the 46 px text box are compared.
    const QRect text(8, top, 200, 45);
    const QImage expected = reference(childBackground(), [&](QPainter& p) {
        p.setPen(role(Theme::textDisabled));
        p.drawText(QRect(8, top, 1000 - 8, 46), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("No waveform"));
    });
    EXPECT_FALSE(isPlain(image, text, childBackground()));
    EXPECT_TRUE(samePixels(image, expected, text));
}

TEST_F(TimeGraphWaveformTest, BeforeThePeaksArriveTheBandShowsACentreLine)
{
    // tone.wav lasts 1 s: the band runs to x 100.
    const int top = waveformTop();
    const QImage image = shot();
    const QColor background = childBackground();
    // The centre line sits at top + 23 in text-dim. Rows from top + 10 to top + 22 share a band
    // fill that differs from the row background.
    EXPECT_EQ(image.pixelColor(50, top + 23), role(Theme::textDim));
    EXPECT_EQ(image.pixelColor(50, top + 22), image.pixelColor(50, top + 10));
    EXPECT_NE(image.pixelColor(50, top + 10), background);
    // Row top + 1 is still background, a margin above the band.
    EXPECT_EQ(image.pixelColor(50, top + 1), background);
    // x 150 lies past the band, which ends at x 100.
    EXPECT_EQ(image.pixelColor(150, top + 23), background);
}

// Needs the time graph's reaction to waveformReady, which stores the peaks with their rate.
TEST_F(TimeGraphWaveformTest, PeaksAreReadAtTheProjectsSampleRate)
{
    model::ProjectSettings settings = project().snapshot()->settings;
    settings.sampleRate = 44100;
    ASSERT_TRUE(project().setProjectSettings(settings));
    // Layer time 10 s falls at 0.5 s of composition time, x 50.
    ASSERT_TRUE(editLayer(sample.audioLayer, [](model::Layer& l) {
        // A start time of -9.5 s maps composition time 0.5 s to layer time 10 s, i.e. x 50.
        l.startTime = -9.5;
        l.in = 0.0;
        l.out = 1.0;
        l.stretch = 100.0;
    }));
    const int top = waveformTop();
    shot(); // the first paint asks for the peaks

    // 44100 / 512 buckets per second: bucket 861 holds 10 s; at the fixed 48 kHz rate it would be 9.18 s.
    QList<media::AudioPeak> peaks(2000);
    peaks[861] = {-1.0f, 1.0f};
    services::FootageManager* footage = controller->footageManager();
    ASSERT_NE(footage, nullptr);
    // Delivers the peaks the way the footage manager would once read, with 512 samples per bucket.
    emit footage->waveformReady(sample.audioItem, 512, peaks);

    const QImage image = shot();
    const QColor quiet = image.pixelColor(40, top + 10);
    EXPECT_EQ(image.pixelColor(60, top + 10), quiet);
    // Only around x 50 does the band reach from top + 10 down to top + 36. At x 40 and x 60 the
    // quiet peaks leave the same colour.
    EXPECT_NE(image.pixelColor(50, top + 10), quiet);
    EXPECT_NE(image.pixelColor(50, top + 36), quiet);
    // Silence draws one pixel at the centre.
    EXPECT_NE(image.pixelColor(40, top + 23), quiet);
}

TEST_F(TimeGraphPaintingTest, SummaryKeysCloserThanOneAndAHalfPixelsDrawOneDot)
{
    // 100 px/s; position and opacity are both keyed at 1 s and 4 s.
    const struct
    {
        double second;
        bool merged;
    } cases[] = {{1.012, true}, {1.03, false}};
    const QString opacity = QStringLiteral("transform.opacity");
    controller->setCurrentTime(9.0);
    const int top = rowTop(rowOf(sample.plainLayer));
    // Covers the key dots around 1 s (x 100) on the layer row.
    const QRect around(90, top + 5, 30, 13);
    // The baseline shot, where both properties' keys at 1 s draw as one dot.
    const QImage single = shot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        ASSERT_TRUE(editLayer(sample.plainLayer, [&](model::Layer& l) {
            QList<model::Keyframe> keys = l.property(opacity)->keyframes;
            // Moving the opacity key to 1.012 s puts it 1.2 px from the position key, so the dots
            // still merge. At 1.03 s the gap is 3 px and a second dot appears.
            keys[0].t = c.second;
            l.property(opacity)->setKeyframes(keys);
        }));
        EXPECT_EQ(samePixels(shot(), single, around), c.merged);
    }
}

TEST_F(TimeGraphPaintingTest, ExpressionsShowOnOneLineInTheStateColour)
{
    const model::PropertyRef ref{sample.mainComp, sample.expressionLayer, sample.expressionPath};
    ASSERT_TRUE(project().setExpression(ref, QStringLiteral("var a = 1;\n[480, 270]")));
    controller->setExpanded(sample.expressionLayer, QString(), true, false);
    controller->setExpanded(sample.expressionLayer, QStringLiteral("transform"), true, false);
    controller->setCurrentTime(9.0);

    const struct
    {
        const char* error;
        Theme::Role pen;
    } cases[] = {{"", Theme::text}, {"ReferenceError: b is not defined", Theme::warning}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // An empty error string clears the error state; the case table expects the plain text
        // colour then and the warning colour otherwise.
        project().setExpressionError(ref, QString::fromLatin1(c.error));
        const int top = rowTop(rowOf(sample.expressionLayer, sample.expressionPath, TlRow::Expression));
        const QRect text(8, top, 400, 21);
        const QImage expected = reference(childBackground(), [&](QPainter& p) {
            // The expected text uses a fixed-pitch font at the UI font's point size.
            QFont font(QStringLiteral("Consolas"));
            font.setStyleHint(QFont::Monospace);
            font.setFixedPitch(true);
            font.setPointSizeF(Theme::uiFont().pointSizeF());
            p.setFont(font);
            p.setPen(role(c.pen));
            // The newline in the expression is shown as two spaces so the expression fits on one
            // line.
            p.drawText(QRect(8, top, 1000 - 16, 22), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       QStringLiteral("var a = 1;  [480, 270]"));
        });
        const QImage image = shot();
        EXPECT_FALSE(isPlain(image, text, childBackground()));
        EXPECT_TRUE(samePixels(image, expected, text));
    }
}

} // namespace
} // namespace time_graph_painting_test
