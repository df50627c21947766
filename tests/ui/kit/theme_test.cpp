/*
 * Checks Theme's global state: colour roles and label colours with their valid ranges, and what
 * apply() does to the application's style sheet, palette and font while signalling the notifier.
 * Further checks cover how requested font families resolve, how style sheets are filled from role
 * placeholders and which images they point to, and how theme images are written to a folder. It
 * also confirms that kit-set label colours survive the style sheet and that updateOnChange
 * repaints. apply() changes application-wide state, so tests that switch to light apply the dark
 * theme again before returning.
 */
#include "ui/kit/panel_helpers.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_notifier.h"
#include "ui/kit/theme_p.h"
#include "support/wait_conditions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

// qobject_cast returns null if the running application is not a QApplication.
QApplication* application()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

TEST(Theme, rolesAndLabelsOutsideTheirRangesAreInvalid)
{
    // Role 63 and -1 fall outside the role range. Both give an invalid QColor, with or without a
    // named theme, and an empty role name.
    Theme::apply(application(), false);
    EXPECT_FALSE(Theme::color(Theme::Role(63)).isValid());
    EXPECT_FALSE(Theme::color(Theme::Role(-1)).isValid());
    EXPECT_FALSE(Theme::color(Theme::Role(63), true).isValid());
    EXPECT_TRUE(Theme::roleName(Theme::Role(63)).isEmpty());
    EXPECT_EQ(Theme::roleName(Theme::transparencyDark), QStringLiteral("transparencyDark"));

    const struct
    {
        int label;
        const char* name;
        bool valid;
    } labels[] = {{-1, "None", false},   {0, "None", false},       {1, "Red", true},
                  {7, "Sea Foam", true}, {16, "Dark Green", true}, {17, "None", false}};
    for (const auto& c : labels) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Theme::labelName(c.label), QString::fromUtf8(c.name));
        EXPECT_EQ(Theme::labelColor(c.label).isValid(), c.valid);
    }
    EXPECT_EQ(Theme::labelColor(1), QColor(0xb5, 0x38, 0x38));
    // Label 16 takes its colour from the labelDarkGreen role, so label colours come from roles.
    EXPECT_EQ(Theme::labelColor(16), Theme::color(Theme::labelDarkGreen));
}

TEST(Theme, colorsFollowTheAppliedThemeUnlessOneIsNamed)
{
    Theme::apply(application(), false);
    EXPECT_FALSE(Theme::isLight());
    // With no second argument, colour follows the applied theme. Passing true or false names the
    // light or dark theme explicitly.
    EXPECT_EQ(Theme::color(Theme::accent), QColor(0x3a, 0x8f, 0xd6));
    EXPECT_EQ(Theme::color(Theme::accent, true), QColor(0x1f, 0x74, 0xc4));
    // Compared as rgba so that the role's alpha counts as well as its colour.
    EXPECT_EQ(Theme::color(Theme::toastBackground).rgba(), 0xf0141414u);

    Theme::apply(application(), true);
    EXPECT_TRUE(Theme::isLight());
    EXPECT_EQ(Theme::color(Theme::window), QColor(0xf0, 0xf0, 0xf0));
    // The applied theme is light, but false asks for the dark value.
    EXPECT_EQ(Theme::color(Theme::window, false), QColor(0x2b, 0x2b, 0x2b));
    Theme::apply(application(), false);
}

TEST(Theme, applySetsFusionThePaletteAndTheInterfaceFont)
{
    // The spy is attached before apply, so the count of 1 shows that one apply emits changed
    // exactly once.
    QSignalSpy changed(Theme::notifier(), &ThemeNotifier::changed);
    Theme::apply(application(), false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(application()->styleSheet(), Theme::styleSheet(false));

    const QPalette palette = QApplication::palette();
    // Checks the Active, Disabled and Inactive groups, so apply must fill every colour group and
    // not only Active.
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), QColor(0x2b, 0x2b, 0x2b));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor(0xd6, 0xd6, 0xd6));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x6a, 0x6a, 0x6a));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor(0x6a, 0x6a, 0x6a));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), QColor(0x2c, 0x68, 0xa0));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Base), QColor(0x1f, 0x1f, 0x1f));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Segoe UI"));
}

TEST(Theme, fontsMapTheWindowsFamiliesToInstalledOnes)
{
    // The font keeps the requested family name. QFontInfo reports the family actually resolved, so
    // the mapping from Windows family names to installed families is checked through it.
    const QFont ui = Theme::uiFont();
    EXPECT_EQ(ui.family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(ui.pointSize(), 9);
    EXPECT_EQ(Theme::smallFont().pointSize(), 8);
    EXPECT_EQ(Theme::demiBoldFont().weight(), QFont::DemiBold);
    EXPECT_EQ(Theme::demiBoldFont().pointSize(), 9);
    EXPECT_EQ(QFontInfo(ui).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Consolas"))).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(Theme, styleSheetsHoldNoPlaceholderAndQuoteTheirImages)
{
    for (const bool light : {false, true}) {
        SCOPED_TRACE(light);
        const QString sheet = Theme::styleSheet(light);
        // No '@' left means every @role@ placeholder was replaced.
        EXPECT_FALSE(sheet.contains(QLatin1Char('@')));
        EXPECT_TRUE(sheet.contains(Theme::color(Theme::accent, light).name()));
        // Group 1 captures an optional opening quote and group 2 the path. Requiring group 1 to be
        // a quote makes every url() quoted, which is needed because the image folder path contains
        // a blank.
        const QRegularExpression url(QStringLiteral(R"re(url\(("?)([^)"]*)"?\))re"));
        int images = 0;
        // images is increased in the loop's increment, so it counts every url() match.
        for (auto it = url.globalMatch(sheet); it.hasNext(); ++images) {
            const QRegularExpressionMatch match = it.next();
            EXPECT_EQ(match.captured(1), QStringLiteral("\"")) << match.captured(0).toStdString();
            EXPECT_TRUE(QFileInfo::exists(match.captured(2))) << match.captured(2).toStdString();
        }
        // Each sheet must refer to exactly five images.
        EXPECT_EQ(images, 5);
    }
    // The test main's temporary folder has a blank in its name, so the images do too.
    EXPECT_TRUE(Theme::themeImageFolder().contains(QLatin1Char(' ')));
}

TEST(Theme, translucentRolesAreWrittenAlphaFirst)
{
    // Translucent roles are written as #AARRGGBB and opaque ones as #rrggbb.
    EXPECT_EQ(Theme::fillRoleColors(QStringLiteral("a{b:@toastBackground@;c:@text@;d:@textDim@}"), false),
              QStringLiteral("a{b:#f0141414;c:#d6d6d6;d:#9c9c9c}"));
    // An unknown placeholder such as @nope@ is left as it is.
    EXPECT_EQ(Theme::fillRoleColors(QStringLiteral("@toastBackground@ @nope@"), true),
              QStringLiteral("#f0323232 @nope@"));
}

TEST(Theme, themeImagesAreWrittenOncePerTheme)
{
    QSignalSpy changed(Theme::notifier(), &ThemeNotifier::changed);
    Theme::apply(application(), true);
    const QDir folder(Theme::themeImageFolder());
    // Files are named prefix-icon-role.png, plus an @2x copy at double size, and "l-" marks the
    // light theme. The list is sorted by name so it can be compared to the expected list in order.
    const QStringList images = folder.entryList({QStringLiteral("l-*.png")}, QDir::Files, QDir::Name);
    EXPECT_EQ(
        images,
        QStringList({QStringLiteral("l-check-accentText.png"), QStringLiteral("l-check-accentText@2x.png"),
                     QStringLiteral("l-check-text.png"), QStringLiteral("l-check-text@2x.png"),
                     QStringLiteral("l-chevron-down-textDim.png"), QStringLiteral("l-chevron-down-textDim@2x.png"),
                     QStringLiteral("l-chevron-up-textDim.png"), QStringLiteral("l-chevron-up-textDim@2x.png")}));
    const QImage check(folder.filePath(QStringLiteral("l-check-text.png")));
    EXPECT_EQ(check.size(), QSize(16, 16));
    EXPECT_EQ(QImage(folder.filePath(QStringLiteral("l-check-text@2x.png"))).size(), QSize(32, 32));

    // A second apply reuses the files as they are.
    const QString marked = folder.filePath(QStringLiteral("l-chevron-up-textDim.png"));
    {
        QFile file(marked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("kept");
    }
    Theme::apply(application(), true);
    QFile file(marked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
    // Even when the files already exist, the second apply still emits changed, so the total over
    // both applies is 2.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(folder.entryList({QStringLiteral("l-*.png")}, QDir::Files).size(), 8);
    Theme::apply(application(), false);
}

TEST(Theme, checkedBoxShowsItsImageFromAFolderWithBlanks)
{
    Theme::apply(application(), false);
    QCheckBox box(QStringLiteral("x"));
    box.setChecked(true);
    box.resize(box.sizeHint());
    const QImage shot = box.grab().toImage();
    const QColor accent = Theme::color(Theme::accent);
    int accentPixels = 0;
    int markPixels = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // Only the first 18 columns are scanned, which is where the indicator is expected to be.
        for (int x = 0; x < 18 && x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            accentPixels += pixel == accent;
            // The white mark over the accent background; the accent's red is low.
            markPixels += pixel.red() > 160 && pixel.green() > 160 && pixel.blue() > 160;
        }
    }
    // More than 20 exact accent pixels shows the checked background, and more than 3 bright pixels
    // shows the mark image.
    EXPECT_GT(accentPixels, 20);
    EXPECT_GT(markPixels, 3) << "the check mark image did not load";
}

// Labels given a text colour through the kit keep it under the application style sheet, which would otherwise
// paint every label in the plain text colour.
TEST(Theme, labelColoursSetThroughTheKitHoldUnderTheStyleSheet)
{
    Theme::apply(application(), false);
    for (const Theme::Role role : {Theme::error, Theme::warning, Theme::textDim, Theme::text}) {
        SCOPED_TRACE(int(role));
        // Full-block characters give many solid pixels in the text colour.
        QLabel label(QStringLiteral("\u2588\u2588\u2588\u2588"));
        // Setting error first means the second call must replace an earlier kit colour, even when
        // the new role is the same or is plain text.
        setPaletteColor(&label, QPalette::WindowText, Theme::error);
        setPaletteColor(&label, QPalette::WindowText, role);
        label.resize(label.sizeHint());
        const QImage shot = label.grab().toImage();
        const QColor wanted = Theme::color(role);
        int matching = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                matching += shot.pixelColor(x, y) == wanted;
        }
        EXPECT_GT(matching, 20);
    }
}

class PaintCounter : public QWidget
{
public:
    // Registers itself for repaint on theme change as soon as it is created. paints counts
    // paintEvent calls.
    PaintCounter() { Theme::updateOnChange(this); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(Theme, updateOnChangeRepaintsAfterASwitch)
{
    // A null widget must be accepted without effect.
    Theme::updateOnChange(nullptr);
    PaintCounter widget;
    widget.resize(40, 20);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // The first paint is awaited so that the count before the switch is settled.
    QV_WAIT_TRUE_WITHIN(widget.paints > 0, 5000);
    const int before = widget.paints;
    Theme::apply(application(), true);
    // No explicit update is called, so the only cause of the new paint is the theme switch.
    QV_WAIT_TRUE_WITHIN(widget.paints > before, 5000);
    Theme::apply(application(), false);
}

} // namespace
