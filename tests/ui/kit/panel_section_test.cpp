/*
 * Tests PanelSection and its header. The covered behaviour is: toggling by mouse and keys, Alt
 * asking for solo, a reset glyph that needs a double-click or a key, names built from the title, a
 * switch that reports only user clicks, title dimming, content replacement, header widget
 * placement and context menu forwarding. The helpers support pixel and event checks: distance
 * compares colours, doubleClick sends a full double-click sequence, and titleInk samples the
 * rendered title.
 */
#include "ui/kit/panel_section.h"
#include "ui/kit/theme.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qv::ui;

int distance(const QColor& a, const QColor& b)
{
    // Sum of absolute RGB differences, ignoring alpha; 0 means equal channels.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// What a pointer sends for a double-click: press, release, double-click, release.
void doubleClick(QWidget* widget, QPoint pos)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

// The title's ink: the pixel of the title box farthest from the header background.
QColor titleInk(PanelSectionHeader* header)
{
    // Renders the header off-screen so its pixels can be sampled.
    const QImage image = header->grab().toImage();
    const QColor background = Theme::color(Theme::panelHeader);
    QColor ink = background;
    // Scans x 24 to 99 and y 2 to 19. Starting from the background, a pixel replaces ink only when
    // it is strictly farther away, so a header with no drawn text returns the background.
    for (int y = 2; y < 20; ++y) {
        for (int x = 24; x < 100; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (distance(c, background) > distance(ink, background))
                ink = c;
        }
    }
    return ink;
}

TEST(PanelSection, HeaderClicksAndKeysToggleTheSection)
{
    PanelSection section(QStringLiteral("Blur"));
    section.resize(240, 100);
    auto* content = new QLabel(QStringLiteral("content"));
    section.setContent(content);
    section.show();
    QSignalSpy toggled(&section, &PanelSection::toggled);
    QSignalSpy solo(&section, &PanelSection::soloRequested);
    PanelSectionHeader* header = section.header();

    // A double-click is one toggle, not two.
    doubleClick(header, QPoint(50, 12));
    EXPECT_TRUE(section.isCollapsed());
    EXPECT_TRUE(content->isHidden());
    ASSERT_EQ(toggled.size(), 1);
    // The argument is the open state, so false means collapsed.
    EXPECT_FALSE(toggled.at(0).at(0).toBool());

    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_FALSE(section.isCollapsed());
    EXPECT_FALSE(content->isHidden());

    // A press that leaves the header before its release does nothing.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(50, 12));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_FALSE(section.isCollapsed());

    // Left collapses and Right expands. The second Left hits an already collapsed section and does
    // not count. The five toggles are: double-click, click, Left, Right, Space.
    QTest::keyClick(header, Qt::Key_Left);
    EXPECT_TRUE(section.isCollapsed());
    QTest::keyClick(header, Qt::Key_Left);
    QTest::keyClick(header, Qt::Key_Right);
    EXPECT_FALSE(section.isCollapsed());
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_TRUE(section.isCollapsed());
    EXPECT_EQ(toggled.size(), 5);

    // Alt asks the column for solo instead of toggling.
    QTest::keyClick(header, Qt::Key_Return, Qt::AltModifier);
    QTest::mouseClick(header, Qt::LeftButton, Qt::AltModifier, QPoint(50, 12));
    EXPECT_EQ(solo.size(), 2);
    EXPECT_EQ(toggled.size(), 5);
}

TEST(PanelSection, ResetGlyphWantsADoubleClickOrAKey)
{
    PanelSection section(QStringLiteral("Levels"));
    section.setResetVisible(true);
    section.resize(240, 24);
    section.show();
    QSignalSpy reset(&section, &PanelSection::resetRequested);
    QAbstractButton* glyph = section.resetGlyph();
    ASSERT_TRUE(glyph->isVisible());

    // A single click is not enough to request a reset.
    QTest::mouseClick(glyph, Qt::LeftButton);
    EXPECT_TRUE(reset.isEmpty());
    doubleClick(glyph, glyph->rect().center());
    EXPECT_EQ(reset.size(), 1);
    // Space on the glyph also requests a reset.
    QTest::keyClick(glyph, Qt::Key_Space);
    EXPECT_EQ(reset.size(), 2);
}

TEST(PanelSection, TitleNamesTheGlyphAsPlainText)
{
    PanelSection section(QStringLiteral("<b>Glow</b>"));
    // The accessible names take the title verbatim, while the tooltip escapes it as &lt;b&gt;, so
    // the markup is shown as text.
    EXPECT_EQ(section.header()->accessibleName(), QStringLiteral("<b>Glow</b>"));
    EXPECT_EQ(section.resetGlyph()->accessibleName(), QStringLiteral("Reset <b>Glow</b>"));
    EXPECT_TRUE(section.resetGlyph()->toolTip().contains(QStringLiteral("&lt;b&gt;Glow")));
    // setTitle also renames the glyph.
    section.setTitle(QStringLiteral("Glow 2"));
    EXPECT_EQ(section.title(), QStringLiteral("Glow 2"));
    EXPECT_EQ(section.resetGlyph()->accessibleName(), QStringLiteral("Reset Glow 2"));
}

TEST(PanelSection, OnlyTheUsersSwitchClickReportsTheEnabledState)
{
    PanelSection section(QStringLiteral("Tint"));
    section.setSwitchVisible(true);
    section.resize(240, 24);
    section.show();
    QSignalSpy enabled(&section, &PanelSection::enabledChanged);
    EXPECT_TRUE(section.isSectionEnabled());

    // Setting the state from code emits nothing.
    section.setSectionEnabled(false);
    EXPECT_FALSE(section.isSectionEnabled());
    EXPECT_TRUE(enabled.isEmpty());

    // A user click turns the switch on and emits true once.
    QTest::mouseClick(section.enableSwitch(), Qt::LeftButton);
    EXPECT_TRUE(section.isSectionEnabled());
    ASSERT_EQ(enabled.size(), 1);
    EXPECT_TRUE(enabled.at(0).at(0).toBool());
}

TEST(PanelSection, TitleIsDimmedOnlyByAVisibleSwitchThatIsOff)
{
    const struct
    {
        bool switchVisible;
        bool enabled;
        bool dimmed;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        // A row of wide W glyphs gives the scan box plenty of ink.
        PanelSection section(QStringLiteral("WWWWWWWW"));
        section.setSwitchVisible(c.switchVisible);
        section.setSectionEnabled(c.enabled);
        section.resize(240, 24);
        section.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QColor ink = titleInk(section.header());
        const int toText = distance(ink, Theme::color(Theme::text));
        const int toDisabled = distance(ink, Theme::color(Theme::textDisabled));
        // Dimmed means the ink is closer to textDisabled than to text; only a visible switch that
        // is off dims the title.
        EXPECT_EQ(toDisabled < toText, c.dimmed) << "switch " << c.switchVisible << " enabled " << c.enabled;
    }
}

TEST(PanelSection, ContentAndHeaderWidgets)
{
    PanelSection section(QStringLiteral("Curves"));
    QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
    section.setContent(first);
    EXPECT_EQ(first->parentWidget(), &section);
    // Collapsed before the replacement, so the new content must start hidden.
    section.setCollapsed(true);

    // A replaced content is deleted; a new one stays hidden while the section is collapsed.
    auto* second = new QLabel(QStringLiteral("second"));
    section.setContent(second);
    // The replaced content was deleted.
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->isHidden());
    section.setCollapsed(false);
    EXPECT_FALSE(second->isHidden());
    // Setting the same content again keeps it rather than deleting it.
    section.setContent(second);
    EXPECT_EQ(section.content(), second);

    section.setSwitchVisible(true);
    auto* early = new QLabel(QStringLiteral("early"));
    auto* late = new QLabel(QStringLiteral("late"));
    section.addHeaderWidget(early);
    section.addHeaderWidget(late);
    // A null header widget is ignored.
    section.addHeaderWidget(nullptr);
    EXPECT_EQ(early->parentWidget(), section.header());
    section.resize(300, 100);
    section.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Each later header widget sits left of the earlier ones, and all of them sit left of the
    // switch.
    EXPECT_LT(late->geometry().right(), early->geometry().left());
    EXPECT_LT(early->geometry().right(), section.enableSwitch()->geometry().left());

    QSignalSpy menu(&section, &PanelSection::headerContextMenuRequested);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(110, 210));
    QCoreApplication::sendEvent(section.header(), &event);
    ASSERT_EQ(menu.size(), 1);
    // The signal carries the global position (110, 210), not the local (10, 10).
    EXPECT_EQ(menu.at(0).at(0).toPoint(), QPoint(110, 210));
}

} // namespace
