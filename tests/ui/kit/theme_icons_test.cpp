/*
 * Checks the icon set kept by Theme: each of the 144 names below must be a valid 20×20 drawing
 * coloured only through currentColor, render some fully opaque pixels, and differ from every other
 * icon in both source text and rendered picture. Unknown names give null results and a single
 * warning. Pixmaps are cached by device-pixel size, and the whole cache is dropped once a miss
 * finds it past its limit. paintIcon recolours and keeps the drawing square. Icons from
 * Theme::icon take their colour from mode, state and theme. The tests share Theme's caches and
 * applied theme, so several clear the caches or reapply the dark theme before returning.
 */
#include "ui/kit/theme.h"
#include "ui/kit/theme_icons.h"
#include "ui/kit/theme_icons_p.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

// The names live in a function-local static, so every test reads the same list, built once. Adding
// an icon means appending its name here and raising each 144 below, which the count, uniqueness
// and resource checks all compare against.
const QStringList& allIconNames()
{
    // Each literal piece ends in a blank, so names at the joins stay apart. A missing blank would
    // fuse two names into one and break the 144 count.
    static const QStringList names =
        QStringLiteral(
            "align-bottom align-center-h align-center-v align-left align-right align-top chain chain-off channels "
            "check "
            "chevron-down chevron-left chevron-right chevron-up close comp copy crop distribute-h distribute-v "
            "duplicate "
            "easy-ease effect effect-preset export exposure expression eye eye-off eyedropper filter first-frame "
            "flip-h "
            "flip-v folder folder-open footage-audio footage-missing footage-sequence footage-still footage-video "
            "fullscreen graph-editor grid guides import info keyframe keyframe-next keyframe-prev last-frame "
            "layer-adjustment layer-camera layer-light layer-null layer-shape layer-text link lock loop marker mask "
            "mask-add mask-intersect mask-subtract minus more mute next-frame parent paste pause pick-whip play plus "
            "precomp precompose prev-frame ram-preview redo region-of-interest render render-queue reset resolution "
            "rotate-left rotate-right rulers safe-areas save search settings show-snapshot snapshot solid sort-asc "
            "sort-desc split star stop stopwatch stopwatch-on switch-3d switch-adjustment switch-audio switch-collapse "
            "switch-effects switch-frame-blend switch-lock switch-motion-blur switch-quality switch-shy switch-solo "
            "switch-video sync tag target tasks tool-add-vertex tool-convert-vertex tool-delete-vertex tool-ellipse "
            "tool-hand tool-pan-behind tool-pen tool-polygon tool-rectangle tool-rotate tool-rounded-rect "
            "tool-selection "
            "tool-star tool-text tool-text-vertical tool-zoom transparency-grid trash undo unlink unlock warning "
            "zoom-100 "
            "zoom-fit zoom-in zoom-out")
            .split(QLatin1Char(' '));
    return names;
}

// Returns the highest alpha of any pixel, or 0 for an empty or fully transparent image. The tests
// use it to tell whether anything was drawn, and 255 whether some pixel was fully covered.
int maxAlpha(const QImage& image)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qAlpha(image.pixel(x, y)));
    }
    return best;
}

// Messages written through Qt's warning channel while the object lives.
class WarningCatcher
{
public:
    // The list is cleared before the handler goes in, so each catcher starts empty. The lambda
    // captures nothing so it converts to a plain function pointer, which is why the messages sit
    // in a static and not in a member. Only warnings are kept, and messages of other types are not
    // passed on.
    WarningCatcher()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtWarningMsg)
                s_messages.append(message);
        });
    }
    // Puts back whatever handler was installed before, so output after the test is handled as it
    // was before.
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

// Each icon is first looked up by name, then its SVG source is checked as text, and last it is
// rendered.
TEST(ThemeIcons, everyIconIsAThemedTwentyPixelLineDrawing)
{
    // ASSERT rather than EXPECT so that a changed list stops the test before the per-icon loop
    // reports misleading counts.
    ASSERT_EQ(allIconNames().size(), 144);
    // Captures the value after fill, stroke, stop-color or color, written either as an attribute
    // (=, optional quote) or as a style property (:), up to a quote, semicolon or blank. For
    // example fill="none" yields none and style="stroke:currentColor;" yields currentColor.
    // "stroke-width" does not match, because "stroke" must be followed by = or :.
    const QRegularExpression paint(QStringLiteral(R"re((?:fill|stroke|stop-color|color)\s*[=:]\s*"?([^";\s]+))re"));
    // Only the attribute form of stroke-width is checked here.
    const QRegularExpression strokeWidth(QStringLiteral(R"re(stroke-width\s*=\s*"([^"]*)")re"));
    // The two sets turn duplicate sources or identical rendered pixels into a size below 144.
    QSet<QByteArray> sources;
    QSet<QByteArray> pictures;
    for (const QString& name : allIconNames()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Theme::hasIcon(name));
        const QByteArray source = Theme::iconSource(name);
        QSvgRenderer renderer(source);
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 20, 20));
        const QString text = QString::fromUtf8(source);
        EXPECT_TRUE(text.contains(QLatin1String("currentColor")));
        EXPECT_FALSE(text.contains(QLatin1Char('#')));
        // Every paint value must be currentColor or none, so recolouring an icon changes all of
        // its visible paint.
        for (auto it = paint.globalMatch(text); it.hasNext();) {
            const QString value = it.next().captured(1);
            EXPECT_TRUE(value == QLatin1String("currentColor") || value == QLatin1String("none"))
                << value.toStdString();
        }
        // An icon with no stroke-width attribute passes this loop.
        for (auto it = strokeWidth.globalMatch(text); it.hasNext();)
            EXPECT_EQ(it.next().captured(1), QStringLiteral("1.5"));
        EXPECT_TRUE(text.contains(QLatin1String("stroke-linecap=\"round\"")));

        // Drawn at 20×20 with a ratio of 1.0, so each picture has the same size and format and the
        // byte hashes below are comparable.
        const QImage image = Theme::renderIconPixmap(name, QSize(20, 20), 1.0, Qt::black).toImage();
        EXPECT_EQ(maxAlpha(image), 255);
        sources.insert(source);
        // fromRawData wraps the image's own bytes for hashing without making a copy.
        pictures.insert(QCryptographicHash::hash(
            QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
            QCryptographicHash::Sha1));
    }
    EXPECT_EQ(sources.size(), 144);
    EXPECT_EQ(pictures.size(), 144) << "two icons draw the same picture";

    int embedded = 0;
    // QDirIterator without the Subdirectories flag counts only entries directly in the resource
    // folder. A count of 144 means the folder holds exactly as many entries as the list has names.
    for (QDirIterator it(QStringLiteral(":/fy/icons")); it.hasNext(); it.next())
        ++embedded;
    EXPECT_EQ(embedded, 144);
}

// Four lookups of the same unknown name follow, yet exactly one warning is expected, so each
// missing name is reported once.
TEST(ThemeIcons, aMissingIconIsNullAndReportedOnce)
{
    WarningCatcher warnings;
    // hasIcon is a quiet query. The single expected warning comes from the later lookups.
    EXPECT_FALSE(Theme::hasIcon(QStringLiteral("nope")));
    EXPECT_TRUE(Theme::icon(QStringLiteral("nope")).isNull());
    EXPECT_TRUE(Theme::icon(QStringLiteral("nope")).isNull());
    EXPECT_TRUE(Theme::iconPixmap(QStringLiteral("nope"), 16, 1.0, Qt::red).isNull());
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Theme::paintIcon(&painter, QRectF(0, 0, 8, 8), QStringLiteral("nope"), Qt::red);
    painter.end();
    // A missing icon paints nothing, so the image stays fully transparent.
    EXPECT_EQ(maxAlpha(image), 0);
    EXPECT_EQ(warnings.messages(), QStringList{QStringLiteral("Icons: no icon named 'nope'")});
}

TEST(ThemeIcons, pixmapsAreCachedByDevicePixels)
{
    // Starts from an empty cache so that the size checks below count only this test's entries.
    Theme::clearIconCaches();
    const QColor ink(0x12, 0x34, 0x56);
    // 16 logical pixels at a ratio of 2.0 give a 32×32 pixmap that carries ratio 2.
    const QPixmap retina = Theme::iconPixmap(QStringLiteral("play"), 16, 2.0, ink);
    EXPECT_EQ(retina.size(), QSize(32, 32));
    EXPECT_EQ(retina.devicePixelRatio(), 2.0);
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 1);
    // 32 at 1.0 is the same 32×32 in device pixels. The cache stays at one entry, so entries are
    // keyed by device size and not by logical size and ratio. The ratio is still set for each
    // request.
    const QPixmap plain = Theme::iconPixmap(QStringLiteral("play"), 32, 1.0, ink);
    EXPECT_EQ(plain.devicePixelRatio(), 1.0);
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 1);
    EXPECT_EQ(plain.toImage(), retina.toImage().convertToFormat(plain.toImage().format()));

    // A size of 0 is raised to a 1×1 pixmap instead of giving null.
    const QPixmap tiny = Theme::iconPixmap(QStringLiteral("play"), 0, 1.0, ink);
    EXPECT_EQ(tiny.size(), QSize(1, 1));
    // 16 × 1.5 = 24. On the next line, 5 × 1.5 = 7.5 comes out as 8.
    EXPECT_EQ(Theme::iconPixmap(QStringLiteral("play"), 16, 1.5, ink).size(), QSize(24, 24));
    EXPECT_EQ(Theme::iconPixmap(QStringLiteral("play"), 5, 1.5, ink).size(), QSize(8, 8));
    // Unlike iconPixmap, renderIconPixmap gives null for an empty or zero-width size.
    EXPECT_TRUE(Theme::renderIconPixmap(QStringLiteral("play"), QSize(), 1.0, ink).isNull());
    EXPECT_TRUE(Theme::renderIconPixmap(QStringLiteral("play"), QSize(0, 16), 1.0, ink).isNull());
    // renderIconPixmap takes its size in device pixels: 40×20 at ratio 2 stays 40×20 pixels and
    // only the ratio is set.
    const QPixmap wide = Theme::renderIconPixmap(QStringLiteral("play"), QSize(40, 20), 2.0, ink);
    EXPECT_EQ(wide.size(), QSize(40, 20));
    EXPECT_EQ(wide.devicePixelRatio(), 2.0);
}

TEST(ThemeIcons, thePixmapCacheIsDroppedWholePastItsLimit)
{
    // Sizes 1 + i % 50 by 1 + i / 50 are distinct for each i (i = 0 → 1×1, 49 → 50×1, 50 → 1×2),
    // so every call is a fresh cache key.
    const auto fill = [](int entries) {
        Theme::clearIconCaches();
        for (int i = 0; i < entries; ++i)
            Theme::renderIconPixmap(QStringLiteral("dot"), QSize(1 + i % 50, 1 + i / 50), 1.0, Qt::white);
    };
    // "dot" is no icon: nothing is cached for it.
    fill(10);
    // Unknown names produce no cached pixmap at all.
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 0);

    const auto fillPlay = [](int entries) {
        Theme::clearIconCaches();
        for (int i = 0; i < entries; ++i)
            Theme::renderIconPixmap(QStringLiteral("plus"), QSize(1 + i % 50, 1 + i / 50), 1.0, Qt::white);
    };
    // limit + 1 entries give 2001, so iconPixmapCacheLimit is 2000 and the cache may hold one
    // entry past its limit.
    fillPlay(Theme::iconPixmapCacheLimit + 1);
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 2001);
    // A miss that finds the cache already past its limit drops every entry and keeps only the new
    // pixmap.
    Theme::renderIconPixmap(QStringLiteral("minus"), QSize(8, 8), 1.0, Qt::white);
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 1);

    // At exactly the limit, a miss still adds without dropping anything, which brings the size to
    // 2001.
    fillPlay(Theme::iconPixmapCacheLimit);
    Theme::renderIconPixmap(QStringLiteral("minus"), QSize(8, 8), 1.0, Qt::white);
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 2001);
    // A hit adds nothing and drops nothing.
    Theme::renderIconPixmap(QStringLiteral("minus"), QSize(8, 8), 1.0, Qt::white);
    EXPECT_EQ(Theme::iconPixmapCacheSize(), 2001);
    // Clears the 2001 pixmaps so they do not carry over into later tests.
    Theme::clearIconCaches();
}

TEST(ThemeIcons, paintIconRecoloursAndTakesAlphaAsOpacity)
{
    const auto paint = [](const QColor& color) {
        // Format_ARGB32 is not premultiplied, so pixelColor returns the drawn colour channels
        // unscaled by alpha.
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Theme::paintIcon(&painter, QRectF(0, 0, 40, 40), QStringLiteral("solid"), color);
        return image;
    };
    // Alternating colours go through the recoloured drawings kept per colour.
    for (const QColor& color : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::red)}) {
        const QImage image = paint(color);
        // Exact equality means the centre of "solid" is fully covered with the requested colour.
        EXPECT_EQ(image.pixelColor(20, 20), color);
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "centred without distortion";
    }
    // With alpha 128 the centre keeps green 200 and alpha about 128, within ±2 for rounding.
    const QImage half = paint(QColor(0, 200, 0, 128));
    EXPECT_NEAR(half.pixelColor(20, 20).alpha(), 128, 2);
    EXPECT_NEAR(half.pixelColor(20, 20).green(), 200, 2);
    QImage line(20, 20, QImage::Format_ARGB32);
    line.fill(Qt::transparent);
    QPainter linePainter(&line);
    // "minus" is a stroked line. Its strongest pixel stays near 128, so the colour's alpha limits
    // line icons as well as filled ones.
    Theme::paintIcon(&linePainter, QRectF(0, 0, 20, 20), QStringLiteral("minus"), QColor(0, 0, 0, 128));
    linePainter.end();
    EXPECT_NEAR(maxAlpha(line), 128, 2);

    // A wide rectangle keeps the drawing square and centred.
    QImage wide(80, 20, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    QPainter painter(&wide);
    Theme::paintIcon(&painter, QRectF(0, 0, 80, 20), QStringLiteral("solid"), Qt::black);
    painter.end();
    EXPECT_EQ(wide.pixelColor(40, 10).alpha(), 255);
    EXPECT_EQ(wide.pixelColor(20, 10).alpha(), 0);
    EXPECT_EQ(wide.pixelColor(60, 10).alpha(), 0);
}

TEST(ThemeIcons, themedIconsTakeTheirColourFromModeStateAndTheme)
{
    // Starts in the dark theme. The icon is created here and is then painted under both themes
    // below.
    Theme::apply(qobject_cast<QApplication*>(QCoreApplication::instance()), false);
    const QIcon solid = Theme::icon(QStringLiteral("solid"));
    ASSERT_FALSE(solid.isNull());
    EXPECT_EQ(solid.name(), QStringLiteral("solid"));
    // A 24×24 request is given in full, so the icon is not limited to fixed stored sizes.
    EXPECT_EQ(solid.actualSize(QSize(24, 24)), QSize(24, 24));
    // Each mode and state maps to a role: Disabled ignores the state, Selected is always accent,
    // and On turns Normal and Active into accent.
    const struct
    {
        QIcon::Mode mode;
        QIcon::State state;
        Theme::Role role;
    } cases[] = {
        {QIcon::Normal, QIcon::Off, Theme::text},           {QIcon::Normal, QIcon::On, Theme::accent},
        {QIcon::Active, QIcon::Off, Theme::textBright},     {QIcon::Active, QIcon::On, Theme::accent},
        {QIcon::Disabled, QIcon::Off, Theme::textDisabled}, {QIcon::Disabled, QIcon::On, Theme::textDisabled},
        {QIcon::Selected, QIcon::Off, Theme::accent},       {QIcon::Selected, QIcon::On, Theme::accent},
    };
    // The same QIcon, made under the dark theme, must follow whichever theme is applied when each
    // pixmap is requested.
    for (const bool light : {false, true}) {
        Theme::apply(qobject_cast<QApplication*>(QCoreApplication::instance()), light);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << light << " " << c.mode << " " << c.state);
            const QPixmap pixmap = solid.pixmap(QSize(16, 16), c.mode, c.state);
            EXPECT_EQ(pixmap.toImage().pixelColor(8, 8), Theme::color(c.role));
        }
    }
    // Drawn straight through the engine, as item views and tool buttons do.
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // QIcon::paint is a separate path from pixmap(), and in the On state it must also give accent.
    solid.paint(&painter, QRect(0, 0, 20, 20), Qt::AlignCenter, QIcon::Normal, QIcon::On);
    painter.end();
    EXPECT_EQ(image.pixelColor(10, 10), Theme::color(Theme::accent));
    // Leaves the dark theme applied for later tests.
    Theme::apply(qobject_cast<QApplication*>(QCoreApplication::instance()), false);
}

TEST(ThemeIcons, theApplicationIconIsAFullColourSquare)
{
    const QIcon icon = Theme::appIcon();
    // The application icon holds nine sizes, one of them 256×256.
    EXPECT_EQ(icon.availableSizes().size(), 9);
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
    // 32 logical pixels at ratio 2.0 give a 64×64 pixmap.
    const QPixmap pixmap = Theme::appPixmap(32, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(64, 64));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    const QImage image = pixmap.toImage();
    QSet<QRgb> hues;
    // Samples every fourth pixel and keeps opaque ones with saturation above 60 (of 255), which
    // leaves out greys. Their hues go into 30-degree bins, so two or more bins means at least two
    // distinct hues.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.hsvSaturation() > 60)
                hues.insert(pixel.hsvHue() / 30);
        }
    }
    EXPECT_GE(hues.size(), 2);
    // As with iconPixmap, a size of 0 becomes 1×1.
    EXPECT_EQ(Theme::appPixmap(0, 1.0).size(), QSize(1, 1));
}

} // namespace
