/*
 * Checks histogram counting and the widget that plots it. computeHistogram is compared with a slow
 * reference that converts the whole picture to straight RGBA and samples every step-th pixel of
 * every step-th row, across many pixel formats and sizes. The widget tests feed it such counts.
 * They check its clipping flags, the fill of its clipping indicators, the cached plot image and
 * when it is redrawn, and the indicator presses and J key that toggle the clipping overlays.
 */
#include "ui/kit/histogram_data.h"
#include "ui/kit/histogram_widget.h"
#include "ui/kit/theme.h"

#include "support/widget_input.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;
using namespace qv::test;

// Counts as the levels are meant: the whole picture converted by Qt to straight RGBA, then sampled.
HistogramData referenceHistogram(const QImage& image, int step)
{
    HistogramData data;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // A step of zero or less samples every pixel, as the step cases expect of computeHistogram.
    const int s = std::max(step, 1);
    for (int y = 0; y < rgba.height(); y += s) {
        const uchar* line = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); x += s) {
            // RGBA8888 stores bytes in R, G, B, A order on every platform, so p[0] to p[3] are
            // red, green, blue and alpha.
            const uchar* p = line + x * 4;
            // Every sample counts in alpha and sampleCount; a fully transparent one stops there,
            // adding no colour, luma or opaque count.
            ++data.alpha[p[3]];
            ++data.sampleCount;
            if (p[3] == 0)
                continue;
            ++data.red[p[0]];
            ++data.green[p[1]];
            ++data.blue[p[2]];
            // The weights add up to 256, so the shift keeps luma within 0 to 255: white gives 256
            // × 255 >> 8 = 255.
            ++data.luma[(54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8];
            ++data.opaqueCount;
        }
    }
    return data;
}

// Gradients in every channel with alpha running through all levels, transparent pixels included.
QImage gradientPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba((x * 7) & 255, (y * 3) & 255, (x + y) & 255, (x * 13 + y * 5) & 255));
    }
    return image;
}

QImage filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_ARGB32)
{
    // For a premultiplied format the colour passed must already be premultiplied, as the callers
    // do with qPremultiply.
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

TEST(ComputeHistogram, samplesEveryStepthPixelOfEveryStepthRow)
{
    const struct
    {
        int width, height, step;
        quint64 samples;
    } cases[] = {{10, 10, 3, 16}, {10, 10, 1, 100}, {10, 10, 0, 100},           {10, 10, -4, 100},
                 {7, 5, 2, 12},   {1, 1, 12, 1},    {3840, 2160, 12, 320 * 180}};
    // Samples are ceil(width / step) × ceil(height / step): 10×10 at step 3 gives 4 × 4 = 16, 7×5
    // at step 2 gives 4 × 3 = 12, and 3840×2160 at step 12 gives 320 × 180; steps of 0 or below
    // count all 100.
    for (const auto& c : cases) {
        const HistogramData data = computeHistogram(filled(c.width, c.height, qRgba(1, 2, 3, 4)), c.step);
        EXPECT_EQ(data.sampleCount, c.samples) << c.width << "x" << c.height << " step " << c.step;
        // Every pixel has alpha 4, so that bin holds every sample.
        EXPECT_EQ(data.alpha[4], c.samples);
    }
    // A null picture yields the same as default-constructed data.
    EXPECT_EQ(computeHistogram(QImage(), 1), HistogramData());

    // Sampling starts at (0, 0): only the marked corner of each 3x3 block is seen.
    QImage grid = filled(9, 9, qRgba(0, 0, 0, 255));
    for (int y = 0; y < 9; y += 3) {
        for (int x = 0; x < 9; x += 3)
            grid.setPixel(x, y, qRgba(255, 255, 255, 255));
    }
    // At step 3 only pixels at multiples of 3 are read, which are exactly the nine white ones, so
    // no black pixel is counted.
    const HistogramData sampled = computeHistogram(grid, 3);
    EXPECT_EQ(sampled.red[255], 9u);
    EXPECT_EQ(sampled.red[0], 0u);
}

TEST(ComputeHistogram, countsStraightLevelsAndLuma)
{
    HistogramData data = computeHistogram(filled(4, 5, qRgba(200, 100, 50, 255)), 1);
    EXPECT_EQ(data.red[200], 20u);
    EXPECT_EQ(data.green[100], 20u);
    EXPECT_EQ(data.blue[50], 20u);
    EXPECT_EQ(data.luma[(54 * 200 + 183 * 100 + 19 * 50) >> 8], 20u);
    // 54 × 200 + 183 × 100 + 19 × 50 = 30050, and 30050 >> 8 = 117.
    EXPECT_EQ(data.luma[117], 20u);
    EXPECT_EQ(data.opaqueCount, 20u);

    // Premultiplied pictures count their straight levels.
    data =
        computeHistogram(filled(2, 2, qPremultiply(qRgba(200, 100, 50, 128)), QImage::Format_ARGB32_Premultiplied), 1);
    EXPECT_EQ(data.alpha[128], 4u);
    // Compared with the reference rather than with 200, 100 and 50, because premultiplying at
    // alpha 128 rounds the colour and unpremultiplying need not give the same levels back.
    EXPECT_EQ(data,
              referenceHistogram(
                  filled(2, 2, qRgba(200, 100, 50, 128)).convertToFormat(QImage::Format_ARGB32_Premultiplied), 1));

    // Fully transparent: only alpha[0] and the sample count, whatever the colour bytes hold.
    data = computeHistogram(filled(6, 6, qRgba(255, 80, 0, 0)), 1);
    HistogramData expected;
    expected.alpha[0] = 36;
    expected.sampleCount = 36;
    EXPECT_EQ(data, expected);
}

// Formats read in place and formats converted row by row give what converting the whole picture gives, also for a
// picture wider than Qt's conversion buffer and for one big enough to be counted in several parts at once.
TEST(ComputeHistogram, everyFormatCountsAsItsStraightConversion)
{
    const QImage::Format formats[] = {QImage::Format_ARGB32,
                                      QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB32,
                                      QImage::Format_RGBA8888,
                                      QImage::Format_RGBA8888_Premultiplied,
                                      QImage::Format_RGBX8888,
                                      QImage::Format_RGB888,
                                      QImage::Format_RGB16,
                                      QImage::Format_Grayscale8,
                                      QImage::Format_Indexed8,
                                      QImage::Format_Mono,
                                      QImage::Format_RGBA64_Premultiplied,
                                      QImage::Format_A2BGR30_Premultiplied,
                                      QImage::Format_Alpha8};
    // Every listed format, from 16-bit and palette to one-bit and alpha-only, must equal the
    // reference exactly, so a format read in place has to reproduce Qt's own conversion, rounding
    // included.
    for (const QImage& source : {gradientPicture(97, 300), gradientPicture(2100, 24)}) {
        for (QImage::Format format : formats) {
            const QImage image = source.convertToFormat(format);
            for (int step : {1, 3, 12}) {
                const HistogramData data = computeHistogram(image, step);
                EXPECT_EQ(data, referenceHistogram(image, step))
                    << source.width() << " wide, format " << int(format) << " step " << step;
            }
        }
    }
    // At 1100 × 1000 and step 1 there are 1.1 million samples.
    const QImage big = gradientPicture(1100, 1000);
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage image = big.convertToFormat(format);
        EXPECT_EQ(computeHistogram(image, 1), referenceHistogram(image, 1)) << "format " << int(format);
    }
}

struct HistogramWidgetTest : ::testing::Test
{
    HistogramWidgetTest()
    {
        // Sized to its hint, so the indicator and plot rectangles used below are those of the hint
        // size.
        widget.resize(widget.sizeHint());
        // Each toggle of the overlays is recorded, in order, as a pair of shadows and highlights
        // states.
        QObject::connect(&widget, &HistogramWidget::clippingOverlayToggled, [this](bool shadows, bool highlights) {
            toggles.append({shadows, highlights});
        });
    }
    HistogramWidget widget;
    QList<std::pair<bool, bool>> toggles;
};

TEST_F(HistogramWidgetTest, clippingNeedsMoreThanAFiftiethOfAPercent)
{
    // 20000 opaque pixels: 10 black ones are exactly 0.05 %.
    const struct
    {
        int black;
        int shadows;
    } cases[] = {{10, 0}, {11, 7}};
    // The limit is strict: 10 black pixels sit on it and set no flag, while 11 pass it and set
    // shadow flags.
    for (const auto& c : cases) {
        QImage picture = filled(200, 100, qRgba(128, 128, 128, 255));
        for (int i = 0; i < c.black; ++i)
            picture.setPixel(i, 0, qRgba(0, 0, 0, 255));
        widget.setHistogram(computeHistogram(picture, 1));
        EXPECT_EQ(widget.shadowsClipping(), c.shadows) << c.black << " black pixels";
        // A grey at 128 is far from 255, so no highlight flag is expected in either case.
        EXPECT_EQ(widget.highlightsClipping(), 0);
    }

    // Transparent pixels do not count towards the limit, nor as clipped.
    QImage picture = filled(200, 100, qRgba(0, 0, 0, 0));
    picture.setPixel(0, 0, qRgba(0, 255, 0, 255));
    // The one opaque pixel is the whole opaque count, so its zero red and blue clip the shadows
    // and its full green clips the highlights.
    widget.setHistogram(computeHistogram(picture, 1));
    EXPECT_EQ(widget.shadowsClipping(), HistogramWidget::clipRed | HistogramWidget::clipBlue);
    EXPECT_EQ(widget.highlightsClipping(), HistogramWidget::clipGreen);

    // With no opaque pixel at all, both masks stay empty.
    widget.setHistogram(computeHistogram(filled(50, 50, qRgba(0, 0, 0, 0)), 1));
    EXPECT_EQ(widget.shadowsClipping(), 0);
    EXPECT_EQ(widget.highlightsClipping(), 0);
}

TEST_F(HistogramWidgetTest, indicatorsFillWithTheClippedChannelsAdded)
{
    const QColor accentText = Theme::color(Theme::accentText);
    const struct
    {
        QRgb colour;
        QColor fill;
    } cases[] = {{qRgb(255, 255, 40), QColor(255, 251, 136)}, {qRgb(255, 255, 255), accentText}};
    // In the first case only red and green are at 255; in the second all three are, and the fill
    // is the theme's accent text colour.
    for (const auto& c : cases) {
        widget.setHistogram(computeHistogram(filled(40, 40, c.colour), 1));
        const QImage shot = widget.grab().toImage();
        const QRect highlights = widget.highlightsIndicatorRect();
        // Inside the highlights triangle (top edge and right edge), and the empty shadows triangle.
        EXPECT_EQ(shot.pixelColor(highlights.right() - 3, highlights.top() + 3), c.fill);
        const QRect shadows = widget.shadowsIndicatorRect();
        // Nothing is at level 0, so the shadows indicator must not carry the highlight fill.
        EXPECT_NE(shot.pixelColor(shadows.left() + 3, shadows.top() + 3), c.fill);
    }
}

TEST_F(HistogramWidgetTest, transparentPictureShowsOnlyTheBackground)
{
    widget.setHistogram(computeHistogram(filled(30, 30, qRgba(255, 255, 255, 0)), 1));
    // Grabbing paints the widget, which builds the cached plot read next.
    widget.grab();
    const QImage plot = widget.cachedPlot();
    // The plot is kept in device pixels: its logical size times the pixel ratio.
    ASSERT_EQ(plot.size(), widget.plotRect().size() * widget.devicePixelRatioF());
    const QColor background = Theme::color(Theme::histogramBackground);
    for (int y = 0; y < plot.height(); y += 7) {
        for (int x = 0; x < plot.width(); x += 7)
            ASSERT_EQ(plot.pixelColor(x, y), background) << x << "," << y;
    }
}

TEST_F(HistogramWidgetTest, plotIsDrawnOnceUntilDataOrSizeChanges)
{
    // A grey picture stacks red, green and blue at one level, where they add up towards white.
    widget.setHistogram(computeHistogram(filled(64, 64, qRgb(128, 128, 128)), 1));
    widget.grab();
    const QImage first = widget.cachedPlot();
    const QColor background = Theme::color(Theme::histogramBackground);
    // Level 128 of 255 maps to this x, and three pixels above the bottom lies inside that level's
    // bar.
    const QColor peak = first.pixelColor(first.width() * 128 / 255, first.height() - 3);
    EXPECT_GT(peak.red(), background.red() + 60);
    EXPECT_GT(peak.green(), background.green() + 60);
    EXPECT_GT(peak.blue(), background.blue() + 60);
    // Two pixels in from the left, near level 0, there are no counts, so only background shows.
    EXPECT_EQ(first.pixelColor(2, first.height() / 2), background);

    widget.grab();
    // An unchanged widget reuses its plot: the same cache key means the same image.
    EXPECT_EQ(widget.cachedPlot().cacheKey(), first.cacheKey());

    // Setting identical data still drops the cache, so the next paint draws a new plot.
    widget.setHistogram(widget.histogram());
    widget.grab();
    const qint64 afterData = widget.cachedPlot().cacheKey();
    EXPECT_NE(afterData, first.cacheKey());

    widget.resize(widget.width() + 30, widget.height());
    widget.grab();
    EXPECT_NE(widget.cachedPlot().cacheKey(), afterData);
    // After the resize the plot is redrawn at the new plot width.
    EXPECT_EQ(widget.cachedPlot().width(), widget.plotRect().width());

    // Drawn at the device's resolution.
    QImage sharp(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    widget.render(&sharp);
    // Rendering into a ratio-2 image redraws the plot at twice the logical size.
    EXPECT_EQ(widget.cachedPlot().size(), widget.plotRect().size() * 2);
}

TEST_F(HistogramWidgetTest, indicatorsAndJToggleTheOverlays)
{
    const QRect shadows = widget.shadowsIndicatorRect();
    const QRect highlights = widget.highlightsIndicatorRect();
    EXPECT_EQ(shadows, QRect(6, 6, 13, 13));
    EXPECT_EQ(highlights.topRight(), QPoint(widget.plotRect().right() - 2, 6));

    press(&widget, shadows.center());
    EXPECT_TRUE(widget.shadowsOverlay());
    // Within 3 px of the square counts; further out does not.
    press(&widget, QPointF(highlights.right() + 3.5, highlights.bottom() + 3.5));
    press(&widget, QPointF(highlights.left() - 5, highlights.center().y()));
    press(&widget, widget.plotRect().center());
    // Only the shadows press and the near miss by the highlights square toggled; the press 5 px
    // left of that square and the one in the plot centre did nothing.
    EXPECT_EQ(toggles, (QList<std::pair<bool, bool>>{{true, false}, {true, true}}));

    // J: either on turns both off; both off turns both on.
    const struct
    {
        bool shadows, highlights, after;
    } cases[] = {{true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        // Presses on the indicator centres bring the overlays to the case's starting state before
        // J is pressed.
        if (widget.shadowsOverlay() != c.shadows)
            press(&widget, shadows.center());
        if (widget.highlightsOverlay() != c.highlights)
            press(&widget, highlights.center());
        // Cleared so only the signal from J is checked.
        toggles.clear();
        QTest::keyClick(&widget, Qt::Key_J);
        EXPECT_EQ(widget.shadowsOverlay(), c.after);
        EXPECT_EQ(widget.highlightsOverlay(), c.after);
        // J emits exactly one signal, carrying the new state of both overlays.
        EXPECT_EQ(toggles, (QList<std::pair<bool, bool>>{{c.after, c.after}}));
    }

    // The flag is kept for owners; nothing else changes.
    widget.setReadoutVisible(false);
    EXPECT_FALSE(widget.isReadoutVisible());
    // Hiding the readout leaves the size hint at 280 × 104.
    EXPECT_EQ(widget.sizeHint(), QSize(280, 104));
}

} // namespace
