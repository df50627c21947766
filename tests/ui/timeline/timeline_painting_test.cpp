/*
 * Tests the timeline's painting helpers: layer bar and edge colours in both themes, number and
 * property-value text, matte and mask names, keyframe glyph and layer icon choice, and drawing
 * checked pixel by pixel. ThemeScope sets a theme for a test and restores the application's look
 * when it leaves scope. canvas makes the transparent images those drawing tests paint into.
 * Colours come from the application-wide theme, so tests that draw or read roles open a ThemeScope
 * first. The pixmap cache is process-wide, so the cache test clears it before and after counting
 * entries.
 */
#include "ui/timeline/timeline_painting.h"

#include "model/composition.h"
#include "model/item.h"
#include "model/keyframe.h"
#include "model/layer.h"
#include "model/project_data.h"
#include "model/property_meta.h"
#include "support/project_builder.h"
#include "ui/kit/keyframe_glyphs.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPointF>
#include <QStyle>
#include <QStyleFactory>
#include <QVariant>
#include <gtest/gtest.h>

#include <cmath>

namespace timeline_painting_test {
namespace {

using namespace qv;
using ui::Timeline::pixmapCache;

// Applies a theme for one test and puts back the application's font, palette and style afterwards.
class ThemeScope
{
public:
    // The font, palette and style name are captured in the initialiser list, before the theme is
    // applied, so the destructor can put back what was there before this scope.
    explicit ThemeScope(bool light)
        : m_font(QApplication::font()), m_palette(QApplication::palette()), m_style(QApplication::style()->name())
    {
        ui::Theme::apply(nullptr, light);
    }
    ~ThemeScope()
    {
        // The dark theme is reapplied first. The saved style, palette and font are set afterwards,
        // so the saved values are what remains once the scope ends.
        ui::Theme::apply(nullptr, false);
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
        QApplication::setFont(m_font);
    }

private:
    QFont m_font;
    QPalette m_palette;
    QString m_style;
};

// The image is filled with transparent so any pixel a painter leaves untouched reads as 0u, which
// the pixel checks compare against. Setting the device pixel ratio makes painters use logical
// coordinates, so an 18 px rect covers 27 device pixels at 1.5.
QImage canvas(const QSize& size, qreal dpr)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

// The bar colour rule written out: selected v' = min(255, trunc(v x f) + 6), s' = trunc(s x 0.85).
QColor expectedBar(const QColor& base, bool selected, bool light)
{
    // Example, dark theme with v = 200 and s = 100: selected gives s' = 85 and v' = trunc(164.0) +
    // 6 = 170; unselected gives s' = 75 and v' = 124. In the light theme a selected v = 252 gives
    // min(255, 258) = 255.
    int h = 0, s = 0, v = 0;
    base.getHsv(&h, &s, &v);
    if (selected)
        return QColor::fromHsv(h, int(s * 0.85), std::min(255, int(v * (light ? 1.0 : 0.82)) + 6));
    return QColor::fromHsv(h, int(s * 0.75), int(v * (light ? 0.85 : 0.62)));
}

TEST(TimelinePainting, LayerBarsTakeTheLabelOrTheBarRoleInEitherTheme)
{
    for (bool light : {false, true}) {
        ThemeScope theme(light);
        const QColor bar = ui::Theme::color(ui::Theme::layerBar);
        const QColor red = ui::Theme::labelColor(1);
        // Label 0 and label 17 are both expected to fall back to the theme's layerBar role. Label
        // 1 is expected to take labelColor(1).
        const struct
        {
            int label;
            bool selected;
            QColor base;
        } cases[] = {{0, false, bar}, {0, true, bar}, {17, true, bar}, {1, false, red}, {1, true, red}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "light " << light << " label " << c.label << " sel " << c.selected);
            EXPECT_EQ(ui::Timeline::layerBarColor(c.label, c.selected), expectedBar(c.base, c.selected, light));
        }
        // A selected bar's edge takes the textBright role. An unselected edge is the unselected
        // bar colour darkened by darker(150).
        EXPECT_EQ(ui::Timeline::layerBarEdgeColor(1, true), ui::Theme::color(ui::Theme::textBright));
        EXPECT_EQ(ui::Timeline::layerBarEdgeColor(0, false), expectedBar(bar, false, light).darker(150));
    }
}

// A value that rounds to zero prints without a sign ("-0.04" at one decimal gives "0.0"). A value
// that rounds away from zero keeps its minus ("-0.06" gives "-0.1").
TEST(TimelinePainting, NumbersNeverShowANegativeZero)
{
    const struct
    {
        double v;
        int decimals;
        const char* text;
    } cases[] = {{-0.04, 1, "0.0"}, {0.3, 0, "0"}, {-0.06, 1, "-0.1"}, {-0.004, 2, "0.00"}, {12.345, 2, "12.35"}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::Timeline::formatNumber(c.v, c.decimals), QString::fromUtf8(c.text)) << c.v;
}

// Angles split into whole turns and a signed remainder: 390 becomes "1x" and "+30.0°", and -390
// becomes "-1x" and "-30.0°". Vec2 values give one part per axis, joined with ", " in the full
// text. The position's "px" is not expected in its text, while "%" on scale attaches only to the
// last part.
TEST(TimelinePainting, NumericValuesSplitIntoPartsWithTheUnitOnTheLast)
{
    model::PropertyMeta angle("transform.rotation", "Rotation", model::ValueTypeAngle, 0.0);
    model::PropertyMeta position("transform.position", "Position", model::ValueTypeVec2, QPointF());
    position.unit = QStringLiteral("px");
    model::PropertyMeta scale("transform.scale", "Scale", model::ValueTypeVec2, QPointF());
    scale.unit = QStringLiteral("%");
    model::PropertyMeta opacity("transform.opacity", "Opacity", model::ValueTypePercent, 100.0);
    model::PropertyMeta seconds("delay", "Delay", model::ValueTypeScalar, 0.0);
    seconds.unit = QStringLiteral("s");
    model::PropertyMeta offset("offset", "Offset", model::ValueTypeScalar, 0.0);
    // Integer wins over the three decimals, so 2.6 is expected as "3".
    offset.integer = true;
    offset.decimals = 3;

    const struct
    {
        const model::PropertyMeta* meta;
        QVariant value;
        QStringList parts;
        const char* text;
    } cases[] = {
        {&angle, 390.0, {"1x", "+30.0\u00b0"}, "1x +30.0\u00b0"},
        {&angle, -30.0, {"0x", "-30.0\u00b0"}, "0x -30.0\u00b0"},
        {&angle, -390.0, {"-1x", "-30.0\u00b0"}, "-1x -30.0\u00b0"},
        {&position, QPointF(960, 540), {"960.0", "540.0"}, "960.0, 540.0"},
        {&scale, QPointF(50, 75), {"50.0", "75.0%"}, "50.0, 75.0%"},
        {&opacity, 42.0, {"42.0%"}, "42.0%"},
        {&seconds, 1.5, {"1.5 s"}, "1.5 s"},
        {&offset, 2.6, {"3"}, "3"},
    };
    // A default snapshot and a null composition are enough here, because these value types do not
    // look up project items.
    const model::ProjectSnapshot snapshot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meta->id.toStdString() + " " + c.value.toString().toStdString());
        EXPECT_EQ(ui::Timeline::valueTextParts(*c.meta, c.value), c.parts);
        EXPECT_EQ(ui::Timeline::valueText(snapshot, nullptr, *c.meta, c.value), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(ui::Timeline::unitSuffix(seconds), QStringLiteral(" s"));
    EXPECT_EQ(ui::Timeline::unitSuffix(angle), QStringLiteral("\u00b0"));
    // Colour properties produce no numeric parts.
    EXPECT_TRUE(
        ui::Timeline::valueTextParts(model::PropertyMeta("c", "C", model::ValueTypeColor, QColor()), 1.0).isEmpty());

    // Expected steps by slider span: a span of 2 gives 0.01, 10 gives 0.1 and 20.5 gives 1. An
    // integer property steps by 1 even across a span of 1.
    model::PropertyMeta narrow("n", "N", model::ValueTypeScalar, 0.0);
    const struct
    {
        double sliderMin, sliderMax;
        bool integer;
        double step;
    } steps[] = {{0, 2, false, 0.01}, {-5, 5, false, 0.1}, {0, 20.5, false, 1}, {0, 1, true, 1}};
    for (const auto& s : steps) {
        narrow.sliderMin = s.sliderMin;
        narrow.sliderMax = s.sliderMax;
        narrow.integer = s.integer;
        EXPECT_DOUBLE_EQ(ui::Timeline::scrubStep(narrow), s.step) << s.sliderMax;
    }
}

TEST(TimelinePainting, OtherValuesShowChoicesSwitchesLayersAndEditors)
{
    // Footage item 2 is named "clip.mov". Layer 10 is a named null layer and layer 11 is an
    // unnamed footage layer on item 2, both in composition 1.
    test::ProjectBuilder builder;
    builder.addFootage(2, QStringLiteral("clip.mov"), QSize(640, 360), 5);
    model::Composition& comp = builder.addComposition(1, QStringLiteral("Main"));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeNull, 10, 0, QStringLiteral("Top")));
    builder.addLayer(1, test::makeTestLayer(model::LayerTypeFootage, 11, 2));
    const model::ProjectSnapshot snapshot = builder.snapshot();

    model::PropertyMeta choice("mode", "Mode", model::ValueTypeEnum, 0);
    choice.choiceLabels = {QStringLiteral("First"), QStringLiteral("Second")};
    const model::PropertyMeta toggle("on", "On", model::ValueTypeBool, false);
    const model::PropertyMeta layer("layer", "Layer", model::ValueTypeLayer, qint64(0));
    const model::PropertyMeta color("color", "Color", model::ValueTypeColor, QColor());
    const model::PropertyMeta path("path", "Path", model::ValueTypePath, QVariant());
    const model::PropertyMeta gradient("g", "G", model::ValueTypeGradient, QVariant());
    const model::PropertyMeta text("t", "T", model::ValueTypeText, QVariant());
    model::PropertyMeta beyond("x", "X", model::ValueTypeCustom, QVariant());
    // The value type is set one past ValueTypeCustom, so its text is expected to be empty.
    beyond.valueType = model::ValueType(model::ValueTypeCustom + 1);

    const struct
    {
        const model::PropertyMeta* meta;
        QVariant value;
        const model::Composition* comp;
        const char* text;
    } cases[] = {
        {&choice, 1, &comp, "Second"},
        {&choice, -1, &comp, ""},
        {&choice, 2, &comp, ""},
        {&toggle, true, &comp, "On"},
        {&toggle, false, &comp, "Off"},
        {&layer, qint64(11), &comp, "2. clip.mov"},
        {&layer, qint64(10), &comp, "1. Top"},
        {&layer, qint64(99), &comp, "None"},
        {&layer, qint64(0), &comp, "None"},
        {&layer, qint64(10), nullptr, "None"},
        {&color, QColor(255, 0, 0), &comp, "#ff0000"},
        {&color, QStringLiteral("#80ff0000"), &comp, "#80ff0000"},
        {&path, QVariant(), &comp, "Shape\u2026"},
        {&gradient, QVariant(), &comp, "Edit Gradient\u2026"},
        {&text, QVariant(), &comp, "Edit\u2026"},
        {&beyond, QVariant(), &comp, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::Timeline::valueText(snapshot, c.comp, *c.meta, c.value), QString::fromUtf8(c.text))
            << c.meta->id.toStdString() << " " << c.value.toString().toStdString();
}

// Track matte indices 0 to 4 and mask modes 0 to 6 have names. The short form (true) abbreviates,
// for example "A.Inv" against "Alpha Inverted Matte". Anything outside these ranges gives empty
// text.
TEST(TimelinePainting, MatteAndMaskNamesAreEmptyOutsideTheirTables)
{
    EXPECT_EQ(ui::Timeline::trackMatteName(2, true), QStringLiteral("A.Inv"));
    EXPECT_EQ(ui::Timeline::trackMatteName(2, false), QStringLiteral("Alpha Inverted Matte"));
    EXPECT_EQ(ui::Timeline::trackMatteName(0, false), QStringLiteral("No Track Matte"));
    EXPECT_EQ(ui::Timeline::trackMatteName(4, true), QStringLiteral("L.Inv"));
    EXPECT_TRUE(ui::Timeline::trackMatteName(5, true).isEmpty());
    EXPECT_TRUE(ui::Timeline::trackMatteName(-1, false).isEmpty());
    EXPECT_EQ(ui::Timeline::maskModeName(0), QStringLiteral("None"));
    EXPECT_EQ(ui::Timeline::maskModeName(6), QStringLiteral("Difference"));
    EXPECT_TRUE(ui::Timeline::maskModeName(7).isEmpty());
    EXPECT_TRUE(ui::Timeline::maskModeName(-1).isEmpty());
}

TEST(TimelinePainting, KeyGlyphsAndLayerIconsFollowTheirRules)
{
    model::Keyframe key;
    // Hold in gives glyph 3 and Bezier out gives 1. Once autoBezier is set, Bezier out is expected
    // as 2 and Linear in as 0.
    key.inInterpolation = model::InterpolationHold;
    key.outInterpolation = model::InterpolationBezier;
    EXPECT_EQ(ui::Timeline::inKeyGlyph(key), 3);
    EXPECT_EQ(ui::Timeline::outKeyGlyph(key), 1);
    key.autoBezier = true;
    key.inInterpolation = model::InterpolationLinear;
    EXPECT_EQ(ui::Timeline::inKeyGlyph(key), 0);
    EXPECT_EQ(ui::Timeline::outKeyGlyph(key), 2);

    test::ProjectBuilder builder;
    // Items 1 to 5 cover each source kind the icon rule tells apart: composition, solid, audio
    // footage, footage marked missing, and an image sequence.
    builder.addComposition(1, QStringLiteral("Pre"));
    builder.addSolid(2, QStringLiteral("Red"), QSize(10, 10));
    builder.addFootage(3, QStringLiteral("a.wav"), QSize(), 5, model::FootageKindAudio);
    builder.addFootage(4, QStringLiteral("gone.mov"), QSize(10, 10), 5).footage.missing = true;
    builder.addFootage(5, QStringLiteral("frames"), QSize(10, 10), 5, model::FootageKindSequence);
    const model::ProjectSnapshot snapshot = builder.snapshot();

    model::Layer adjustment = test::makeTestLayer(model::LayerTypeSolid, 20, 2);
    // The adjustment switch is expected to decide the icon ahead of the solid layer type.
    adjustment.switches.adjustment = true;
    const struct
    {
        model::Layer layer;
        const char* icon;
    } cases[] = {
        {adjustment, "layer-adjustment"},
        {test::makeTestLayer(model::LayerTypeText, 21), "layer-text"},
        {test::makeTestLayer(model::LayerTypeAudio, 22, 3), "footage-audio"},
        {test::makeTestLayer(model::LayerTypeFootage, 23, 1), "precomp"},
        {test::makeTestLayer(model::LayerTypeFootage, 24, 2), "solid"},
        {test::makeTestLayer(model::LayerTypeFootage, 25, 3), "footage-audio"},
        {test::makeTestLayer(model::LayerTypeFootage, 26, 4), "footage-missing"},
        {test::makeTestLayer(model::LayerTypeFootage, 27, 99), "footage-missing"},
        {test::makeTestLayer(model::LayerTypeFootage, 28, 5), "footage-sequence"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::Timeline::layerIconName(snapshot, c.layer), QString::fromUtf8(c.icon)) << c.layer.id;
}

// At 1.5 the 18 px switch is 27 device px and lands on whole device pixels: the picture equals the cached pixmap
// copied unscaled at the snapped corner.
TEST(TimelinePainting, SwitchPixmapsAreCachedPerRatioAndThemeAndBlittedOnDevicePixels)
{
    ThemeScope theme(false);
    // The cache is global and earlier tests may have filled it, so it is cleared for the exact
    // size checks below.
    ui::Timeline::clearPixmapCache();
    QImage image = canvas(QSize(60, 60), 1.5);
    {
        QPainter painter(&image);
        // Smooth transforms would resample a pixmap drawn off the device grid.
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        ui::Timeline::paintCachedLayerSwitch(&painter, QRectF(3.3, 4.7, 18, 18), ui::KeyframeGlyphs::switchVideo, true,
                                             true, false);
    }
    // The key ends with the device pixel ratio and a theme field. The later lookups show that
    // field as 0 in the dark theme and 1 in the light theme.
    const QString key = QStringLiteral("s|0|1|1|0|1.5|0");
    ASSERT_EQ(pixmapCache().size(), 1);
    ASSERT_TRUE(pixmapCache().contains(key));
    const QPixmap pixmap = pixmapCache().value(key);
    // 18 logical px × 1.5 = 27 device px.
    EXPECT_EQ(pixmap.size(), QSize(27, 27));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.5);

    // Centre (12.3, 13.7): corner qRound(3.3 x 1.5) = 5, qRound(4.7 x 1.5) = 7 device pixels.
    const QImage glyph = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Counting inked pixels makes the test fail if the glyph came out blank, since an empty pixmap
    // would otherwise match a transparent canvas.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The blit spans device columns 5 to 31 (5 + 27) and rows 7 to 33 (7 + 27). Every
            // pixel outside must stay transparent.
            const bool inside = x >= 5 && x < 32 && y >= 7 && y < 34;
            const QRgb expected = inside ? glyph.pixel(x - 5, y - 7) : 0u;
            ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y;
            inked += qAlpha(expected) > 0;
        }
    }
    EXPECT_GT(inked, 20);

    // Ratio 2 needs a new entry, 36 × 36. Repainting on the 1.5 image reuses the first entry, so
    // only two entries exist afterwards.
    QImage sharp = canvas(QSize(60, 60), 2);
    {
        QPainter painter(&sharp);
        ui::Timeline::paintCachedLayerSwitch(&painter, QRectF(0, 0, 18, 18), ui::KeyframeGlyphs::switchVideo, true,
                                             true, false);
        QPainter again(&image);
        ui::Timeline::paintCachedLayerSwitch(&again, QRectF(0, 0, 18, 18), ui::KeyframeGlyphs::switchVideo, true, true,
                                             false);
    }
    EXPECT_EQ(pixmapCache().size(), 2);
    EXPECT_EQ(pixmapCache().value(QStringLiteral("s|0|1|1|0|2|0")).size(), QSize(36, 36));

    {
        // The light theme adds a third switch entry with theme field 1. The stopwatch key encodes
        // its three flags as 1|0|1.
        ThemeScope lightTheme(true);
        QPainter painter(&sharp);
        ui::Timeline::paintCachedLayerSwitch(&painter, QRectF(0, 0, 18, 18), ui::KeyframeGlyphs::switchVideo, true,
                                             true, false);
        ui::Timeline::paintCachedStopwatch(&painter, QRectF(0, 0, 16, 16), true, false, true);
        const QColor ink(0x12, 0x34, 0x56);
        // The icon is cached at its own size of 14, not the 16 px rect, giving 28 × 28 at ratio 2.
        // The ink colour appears in the key as ARGB hex.
        ui::Timeline::paintCachedIcon(&painter, QRectF(0, 0, 16, 16), QStringLiteral("stopwatch"), ink, 14);
    }
    EXPECT_TRUE(pixmapCache().contains(QStringLiteral("s|0|1|1|0|2|1")));
    EXPECT_EQ(pixmapCache().value(QStringLiteral("w|1|0|1|2|1")).size(), QSize(32, 32));
    EXPECT_EQ(pixmapCache().value(QStringLiteral("i|stopwatch|14|2|ff123456")).size(), QSize(28, 28));
    // Five entries: two dark switches, one light switch, the stopwatch and the icon.
    EXPECT_EQ(pixmapCache().size(), 5);

    ui::Timeline::clearPixmapCache();
    EXPECT_TRUE(pixmapCache().isEmpty());
}

TEST(TimelinePainting, VectorGlyphsUseTheirRoles)
{
    ThemeScope theme(false);
    // The lambda returns a role's full ARGB value, so it compares directly with image pixels.
    const auto role = [](ui::Theme::Role r) { return ui::Theme::color(r).rgba(); };

    // A 12 px box centred in (0, 0, 20, 20): the 1 px edge runs through x = 4 and the inside is input.
    QImage box = canvas(QSize(20, 20), 1);
    {
        QPainter painter(&box);
        ui::Timeline::paintCheckBox(&painter, QRectF(0, 0, 20, 20), false, true);
    }
    EXPECT_EQ(box.pixel(4, 10), role(ui::Theme::borderLight));
    EXPECT_EQ(box.pixel(10, 10), role(ui::Theme::input));
    // Column 2 lies outside the box and must stay transparent.
    EXPECT_EQ(box.pixel(2, 10), 0u);
    {
        QPainter painter(&box);
        // The checked box is drawn over the same image, so only the mark's pixels are checked
        // next, and only their RGB is compared.
        ui::Timeline::paintCheckBox(&painter, QRectF(0, 0, 20, 20), true, true);
    }
    // The mark's middle corner sits at (box.left + 5, box.bottom - 3) = (9.5, 13.5).
    EXPECT_EQ(QColor(box.pixel(9, 13)).rgb(), ui::Theme::color(ui::Theme::accent).rgb());

    QImage drop = canvas(QSize(120, 24), 1);
    {
        QPainter painter(&drop);
        // With both flags set, the body is expected to be filled with the hover role, as the
        // top-centre pixel shows.
        ui::Timeline::paintDropDown(&painter, QRectF(0, 0, 120, 24), QStringLiteral("Normal"), true, true);
    }
    EXPECT_EQ(drop.pixel(60, 4), role(ui::Theme::hover));
    // The triangle hangs below (r.right - 7.5, r.centre.y + 0.5 - 2) = (110, 10.5) and is filled with textDim.
    EXPECT_EQ(drop.pixel(109, 11), role(ui::Theme::textDim));

    const QColor ink(Qt::red);
    QImage triangles = canvas(QSize(20, 40), 1);
    {
        QPainter painter(&triangles);
        // The triangles are stacked in one image, the second starting at y = 20, so each is
        // checked in its own half.
        ui::Timeline::paintDisclosureTriangle(&painter, QRectF(0, 0, 20, 20), true, ink);
        ui::Timeline::paintDisclosureTriangle(&painter, QRectF(0, 20, 20, 20), false, ink);
    }
    // Pointing down: wide above the centre, nothing beside the tip; pointing right: the reverse.
    EXPECT_EQ(triangles.pixel(9, 9), ink.rgba());
    EXPECT_EQ(triangles.pixel(6, 12), 0u);
    EXPECT_EQ(triangles.pixel(8, 29), ink.rgba());
    EXPECT_EQ(triangles.pixel(12, 25), 0u);
}

} // namespace
} // namespace timeline_painting_test
