/*
 * Exercises the keyframe glyph painters by drawing onto transparent images at several device pixel
 * ratios and reading pixels back to check size, shape, colour, pixel snapping and painter-state
 * restoration. The canvas, sameColour and strongestInk helpers build the target and compare
 * painted ink against Theme colours with a small tolerance. One test switches the application
 * theme, then puts back the saved style, palette and font so that later tests see the original
 * state. A compile-time concept fixes the argument order of paintKeyNavigator.
 */
#include "ui/kit/keyframe_glyphs.h"

#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qv::ui;
namespace Glyphs = qv::ui::KeyframeGlyphs;

// Sizes the image in device pixels but sets the ratio so that painters work in logical units; for
// example, 30×40 at 1.5 gives 45×60. The transparent fill makes every untouched pixel alpha 0, and
// the tests rely on that.
QImage canvas(int logicalWidth, int logicalHeight, qreal dpr)
{
    QImage image(int(std::lround(logicalWidth * dpr)), int(std::lround(logicalHeight * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// Compares each channel, alpha included, within the tolerance, which absorbs rounding from
// premultiplied storage and antialiasing.
bool sameColour(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// The most opaque pixel of the image, unpremultiplied: the ink a glyph was painted with.
QColor strongestInk(const QImage& image)
{
    // Starts at alpha 0, so a blank image returns transparent. Because the comparison is strict,
    // the first pixel in row order wins among pixels of equal alpha.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    return best;
}

TEST(KeyframeGlyphs, pixmapIsTheGlyphSizePlusAMarginInDevicePixels)
{
    // The expected sides match (ceil(size) + 2) × dpr, rounded up. For size 10.2, ceil gives 11,
    // plus 2 gives 13, which is 26 at dpr 2. For size 11, 13 × 1.5 = 19.5, which gives 20.
    const struct
    {
        qreal dpr;
        double size;
        int pixels;
    } cases[] = {{1.0, 11, 13}, {1.5, 11, 20}, {2.0, 11, 26}, {2.0, 10.2, 26}, {1.0, 9, 11}};
    for (const auto& c : cases) {
        const QPixmap pixmap = Glyphs::keyframePixmap(0, 0, false, c.dpr, c.size);
        EXPECT_EQ(pixmap.size(), QSize(c.pixels, c.pixels)) << c.dpr << " " << c.size;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), c.dpr);
    }
}

// Each half follows its own kind; the outline is one shape around both.
TEST(KeyframeGlyphs, halvesTakeTheShapeOfTheirInterpolation)
{
    constexpr double size = 41;
    // For size 41 this is 19.75, the half-size less a stroke allowance. The fx and fy offsets are
    // fractions of this radius measured from the centre.
    constexpr double r = (size - 1.5) * 0.5;
    const struct
    {
        int in;
        int out;
        double fx;
        double fy;
        bool filled;
    } cases[] = {
        {0, 0, 0.6, -0.6, false}, {0, 0, 0.6, 0.0, true},   {0, 0, -0.6, 0.0, true},  {3, 3, 0.6, -0.6, true},
        {3, 3, -0.6, 0.6, true},  {3, 3, 0.96, 0.0, false}, {2, 2, 0.6, -0.6, true},  {2, 2, -0.6, 0.6, true},
        {2, 2, 0.8, -0.8, false}, {1, 3, -0.6, 0.0, false}, {1, 3, -0.6, -0.8, true}, {1, 3, 0.6, 0.0, true},
        {0, 7, 0.5, 0.0, false},  {0, 7, -0.5, 0.0, true},
    };
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        // Only checks that rendering works at this ratio; each case below renders its own pixmap.
        const QImage image = Glyphs::keyframePixmap(0, 0, false, dpr, size).toImage();
        ASSERT_FALSE(image.isNull());
        for (const auto& c : cases) {
            const QImage glyph = Glyphs::keyframePixmap(c.in, c.out, false, dpr, size).toImage();
            // The 1 px margin on each side puts the centre at (41 + 2) / 2 = 21.5 logical. So
            // (0.6, −0.6) lands on (33.35, 9.65), which truncates to device pixel (33, 9) at dpr
            // 1.
            const double centre = (std::ceil(size) + 2) / 2;
            const QPoint at(int((centre + c.fx * r) * dpr), int((centre + c.fy * r) * dpr));
            const QColor pixel = glyph.pixelColor(at);
            // With no explicit colour and no selection, filled points must carry the plain
            // keyframe colour. Empty points must have alpha exactly 0, so the outline must not
            // reach them either.
            if (c.filled)
                EXPECT_TRUE(sameColour(pixel, Theme::color(Theme::keyframe)))
                    << c.in << "/" << c.out << " at " << c.fx << "," << c.fy << " dpr " << dpr << ": "
                    << pixel.name(QColor::HexArgb).toStdString();
            else
                EXPECT_EQ(pixel.alpha(), 0) << c.in << "/" << c.out << " at " << c.fx << "," << c.fy << " dpr " << dpr;
        }
    }
}

TEST(KeyframeGlyphs, selectionAndFillChooseTheColour)
{
    // At dpr 2, the glyph centres 10, 30 and 50 land on device columns 20, 60 and 100 of row 20.
    QImage image = canvas(60, 20, 2.0);
    QPainter painter(&image);
    Glyphs::paintKeyframe(&painter, QPointF(10, 10), 0, 0, true, 15, QColor(Qt::red));
    Glyphs::paintKeyframe(&painter, QPointF(30, 10), 0, 0, false, 15, QColor(Qt::red));
    Glyphs::paintKeyframe(&painter, QPointF(50, 10), 0, 0, false, 15, QColor());
    painter.end();
    // Selection overrides the explicit red, red is used when the glyph is unselected, and an
    // invalid QColor falls back to the theme keyframe colour.
    EXPECT_TRUE(sameColour(image.pixelColor(20, 20), Theme::color(Theme::keyframeSelected)));
    EXPECT_TRUE(sameColour(image.pixelColor(60, 20), QColor(Qt::red)));
    EXPECT_TRUE(sameColour(image.pixelColor(100, 20), Theme::color(Theme::keyframe)));
}

TEST(KeyframeGlyphs, currentTimeLineIsWholeDevicePixelsWide)
{
    const struct
    {
        qreal dpr;
        int pixels;
    } cases[] = {{1.0, 1}, {1.5, 2}, {2.0, 2}};
    for (const auto& c : cases) {
        // The fractional positions check that the line is snapped to whole device pixels rather
        // than smeared across partly covered columns. Every covered pixel must be full currentTime
        // ink.
        for (const double x : {10.0, 10.3, 10.75}) {
            QImage image = canvas(30, 40, c.dpr);
            QPainter painter(&image);
            Glyphs::paintCurrentTime(&painter, x, 0, 40);
            painter.end();
            // Well below the head.
            const int row = int(30 * c.dpr);
            int covered = 0;
            for (int px = 0; px < image.width(); ++px) {
                const QColor pixel = image.pixelColor(px, row);
                if (pixel.alpha() == 0)
                    continue;
                ++covered;
                EXPECT_TRUE(sameColour(pixel, Theme::color(Theme::currentTime)));
            }
            EXPECT_EQ(covered, c.pixels) << "dpr " << c.dpr << " x " << x;
            // The head is 11 px wide at the top.
            int head = 0;
            for (int px = 0; px < image.width(); ++px)
                head += image.pixelColor(px, int(1 * c.dpr)).alpha() > 128;
            EXPECT_NEAR(head, 11 * c.dpr, 2) << "dpr " << c.dpr;
        }
    }
}

TEST(KeyframeGlyphs, markerIsFilledPentagonAboveItsTip)
{
    QImage image = canvas(40, 20, 1.0);
    QPainter painter(&image);
    Glyphs::paintMarker(&painter, QPointF(10, 15), QColor(Qt::green));
    Glyphs::paintMarker(&painter, QPointF(30, 15), QColor());
    painter.end();
    // Seven pixels above the tip, inside the body. The invalid colour on the second marker falls
    // back to the theme marker colour.
    EXPECT_TRUE(sameColour(image.pixelColor(10, 8), QColor(Qt::green)));
    EXPECT_TRUE(sameColour(image.pixelColor(30, 8), Theme::color(Theme::marker)));
    // Nothing below the tip or beyond its 9-px width.
    EXPECT_EQ(image.pixelColor(10, 17).alpha(), 0);
    // Six pixels right of centre is beyond half of the 9 px width.
    EXPECT_EQ(image.pixelColor(16, 8).alpha(), 0);
}

TEST(KeyframeGlyphs, navigatorPartsAreCentredAndAtMost14PixelsWide)
{
    const QRectF wide(0, 0, 100, 20);
    // Three 14 px parts span 42 px, so they start at (100 − 42) / 2 = 29, then 43 and 57. Indices
    // outside 0..2 give an empty rectangle.
    EXPECT_EQ(Glyphs::navigatorPartRect(wide, 0), QRectF(29, 0, 14, 20));
    EXPECT_EQ(Glyphs::navigatorPartRect(wide, 1), QRectF(43, 0, 14, 20));
    EXPECT_EQ(Glyphs::navigatorPartRect(wide, 2), QRectF(57, 0, 14, 20));
    EXPECT_TRUE(Glyphs::navigatorPartRect(wide, -1).isEmpty());
    EXPECT_TRUE(Glyphs::navigatorPartRect(wide, 3).isEmpty());
    // When three 14 px parts don't fit, they shrink: a 30 px rectangle gives 30 / 3 = 10 each.
    EXPECT_DOUBLE_EQ(Glyphs::navigatorPartRect(QRectF(10, 0, 30, 20), 0).width(), 10);

    const struct
    {
        QPointF point;
        int part;
    } cases[] = {{{10, 10}, -1}, {{30, 10}, 0}, {{50, 10}, 1}, {{70, 10}, 2}, {{90, 10}, -1}, {{50, 25}, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Glyphs::navigatorPartAt(wide, c.point), c.part) << c.point.x() << "," << c.point.y();
}

// Swapping the hovered part and the enabled flag must not compile.
template <typename Hovered, typename Enabled>
concept NavigatorCall = requires(QPainter* painter, Hovered hovered, Enabled enabled)
{
    // The concept holds only if this exact call compiles with the given types.
    Glyphs::paintKeyNavigator(painter, QRectF(), true, false, true, hovered, enabled);
};
static_assert(NavigatorCall<int, bool>);
// This holds only if the call rejects a bool for the hovered part or an int for the enabled flag.
// Ordinary implicit conversions would let both orders compile.
static_assert(!NavigatorCall<bool, int>);

TEST(KeyframeGlyphs, navigatorColoursFollowStateAndHover)
{
    // A 42 px width gives three 14 px parts, so (7, 8) is the centre of the previous part and (21,
    // 8) is the centre of the diamond.
    const QRectF rect(0, 0, 42, 16);
    const struct
    {
        bool hasPrevious;
        bool onKeyframe;
        int hovered;
        bool enabled;
        Theme::Role previous;
        Theme::Role diamond;
    } cases[] = {
        {true, true, -1, true, Theme::text, Theme::keyframeSelected},
        {true, false, 0, true, Theme::textBright, Theme::textDim},
        {false, true, 0, true, Theme::textDisabled, Theme::keyframeSelected},
        {true, true, 0, false, Theme::textDisabled, Theme::textDisabled},
    };
    for (const auto& c : cases) {
        QImage image = canvas(42, 16, 1.0);
        QPainter painter(&image);
        Glyphs::paintKeyNavigator(&painter, rect, c.hasPrevious, c.onKeyframe, true, c.hovered, c.enabled);
        painter.end();
        EXPECT_TRUE(sameColour(image.pixelColor(7, 8), Theme::color(c.previous)))
            << image.pixelColor(7, 8).name().toStdString();
        if (c.onKeyframe)
            EXPECT_TRUE(sameColour(image.pixelColor(21, 8), Theme::color(c.diamond)));
        else
            EXPECT_EQ(image.pixelColor(21, 8).alpha(), 0);
    }
}

TEST(KeyframeGlyphs, layerSwitchInkFollowsGlyphAndEnabledState)
{
    const struct
    {
        Glyphs::SwitchGlyph glyph;
        bool enabled;
        Theme::Role ink;
    } cases[] = {
        {Glyphs::switchVideo, true, Theme::text},         {Glyphs::switchSolo, true, Theme::accent},
        {Glyphs::switchLock, true, Theme::warning},       {Glyphs::switchSolo, false, Theme::textDisabled},
        {Glyphs::switchLock, false, Theme::textDisabled}, {Glyphs::switch3d, false, Theme::textDisabled},
    };
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        for (const auto& c : cases) {
            QImage image = canvas(20, 20, dpr);
            QPainter painter(&image);
            // The arguments after the glyph are on, enabled and hovered.
            Glyphs::paintLayerSwitch(&painter, QRectF(0, 0, 20, 20), c.glyph, true, c.enabled, false);
            painter.end();
            // Antialiased edges are partly transparent, so the most opaque pixel is taken as the
            // ink colour.
            const QColor ink = strongestInk(image);
            EXPECT_TRUE(sameColour(ink, Theme::color(c.ink)))
                << int(c.glyph) << " dpr " << dpr << ": " << ink.name(QColor::HexArgb).toStdString();
        }
    }

    // Off: an empty square that stands off a timeline row in both themes.
    const QFont font = QApplication::font();
    const QPalette palette = QApplication::palette();
    const QString style = QApplication::style()->name();
    for (const bool light : {false, true}) {
        Theme::apply(nullptr, light);
        const QColor row = Theme::color(Theme::timelineRow);
        // Uses an opaque image filled with the row colour, so the off switch is judged against a
        // real timeline background.
        QImage off(20, 20, QImage::Format_ARGB32_Premultiplied);
        off.fill(row);
        QPainter onRow(&off);
        Glyphs::paintLayerSwitch(&onRow, QRectF(0, 0, 20, 20), Glyphs::switchVideo, false, true, false);
        onRow.end();
        // The centre must stay the row colour (an empty square), while some pixel along row 10
        // must differ in lightness by at least 30.
        EXPECT_EQ(off.pixelColor(10, 10), row) << "light " << light;
        int contrast = 0;
        for (int x = 0; x < 20; ++x)
            contrast = std::max(contrast, std::abs(off.pixelColor(x, 10).lightness() - row.lightness()));
        EXPECT_GE(contrast, 30) << "light " << light;
    }
    // Restoring after this final apply means the saved style, palette and font override whatever
    // apply set.
    Theme::apply(nullptr, false);
    QApplication::setStyle(QStyleFactory::create(style));
    QApplication::setPalette(palette);
    QApplication::setFont(font);

    // Hovered and enabled: a hover box behind it.
    QImage hovered = canvas(20, 20, 1.0);
    QPainter painter(&hovered);
    Glyphs::paintLayerSwitch(&painter, QRectF(0, 0, 20, 20), Glyphs::switchVideo, false, true, true);
    painter.end();
    // The hover box must show through the centre of the off glyph.
    EXPECT_TRUE(sameColour(hovered.pixelColor(10, 10), Theme::color(Theme::hover)));
}

TEST(KeyframeGlyphs, switchNamesTooltipsAndIcons)
{
    EXPECT_EQ(Glyphs::switchName(Glyphs::SwitchGlyph(4)), QStringLiteral("Shy"));
    EXPECT_EQ(Glyphs::switchToolTip(Glyphs::SwitchGlyph(11)), QStringLiteral("3D Layer"));
    EXPECT_EQ(Glyphs::switchToolTip(Glyphs::switchCollapse),
              QStringLiteral("Collapse Transformations / Continuously Rasterize"));
    // Values just past either end of the range 0..11 must give empty strings, not text belonging
    // to another switch.
    for (const int outside : {12, -1}) {
        EXPECT_TRUE(Glyphs::switchIconName(Glyphs::SwitchGlyph(outside)).isEmpty());
        EXPECT_TRUE(Glyphs::switchName(Glyphs::SwitchGlyph(outside)).isEmpty());
        EXPECT_TRUE(Glyphs::switchToolTip(Glyphs::SwitchGlyph(outside)).isEmpty());
    }
    for (int glyph = 0; glyph < 12; ++glyph)
        EXPECT_TRUE(Theme::hasIcon(Glyphs::switchIconName(Glyphs::SwitchGlyph(glyph)))) << glyph;
}

TEST(KeyframeGlyphs, paintersLeaveThePainterAsTheyFoundIt)
{
    QImage image = canvas(100, 40, 1.5);
    QPainter painter(&image);
    // A fractional translation, a thick pen and a brush give a non-default state that each painter
    // must put back, at a fractional ratio of 1.5.
    painter.translate(3.25, 1.5);
    painter.setPen(QPen(Qt::magenta, 3));
    painter.setBrush(Qt::cyan);
    const QTransform transform = painter.worldTransform();
    const QPainter::RenderHints hints = painter.renderHints();

    Glyphs::paintKeyframe(&painter, QPointF(10, 10), 1, 2, true, 11, QColor());
    Glyphs::paintCurrentTime(&painter, 20, 0, 30);
    Glyphs::paintMarker(&painter, QPointF(30, 20), QColor());
    Glyphs::paintKeyNavigator(&painter, QRectF(40, 0, 42, 16), true, true, true, 1, true);
    Glyphs::paintStopwatch(&painter, QRectF(0, 20, 16, 16), true, true, false);
    Glyphs::paintLayerSwitch(&painter, QRectF(20, 20, 16, 16), Glyphs::switchSolo, true, true, true);
    Glyphs::paintLayerSwitch(&painter, QRectF(40, 20, 16, 16), Glyphs::switchSolo, false, true, false);

    EXPECT_EQ(painter.worldTransform(), transform);
    EXPECT_EQ(painter.renderHints(), hints);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::magenta));
    EXPECT_EQ(painter.pen().widthF(), 3);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::cyan));
}

TEST(KeyframeGlyphs, snappingLandsOnDevicePixelCentresUnderTranslation)
{
    for (const qreal dpr : {1.0, 1.5, 2.0}) {
        QImage image = canvas(10, 10, dpr);
        QPainter painter(&image);
        painter.translate(0.3, 1.7);
        const QPointF snapped = Glyphs::snapToPixelCenter(&painter, QPointF(4.1, 2.9));
        const double deviceX = (snapped.x() + 0.3) * dpr;
        const double deviceY = (snapped.y() + 1.7) * dpr;
        EXPECT_NEAR(deviceX - std::floor(deviceX), 0.5, 1e-9) << dpr;
        EXPECT_NEAR(deviceY - std::floor(deviceY), 0.5, 1e-9) << dpr;
        EXPECT_LE(std::abs(snapped.x() - 4.1), 1 / dpr);
        EXPECT_LE(std::abs(snapped.y() - 2.9), 1 / dpr);
    }
}

} // namespace
